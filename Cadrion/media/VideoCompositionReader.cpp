/*
 * Reads a composition's video as finished pictures, in timeline order or one at a time. submit
 * decodes the source pictures on the caller's thread, wraps them in a request and gives it to the
 * compositor; the request's completion files the result under a key, and wait picks it up there.
 * next keeps several requests in flight and hands them out oldest first, however they finish. The
 * filter form runs through the same path, with a compositor that calls the handler on a thread
 * pool. Only Results and the cancelled flag are guarded for use across threads; decoders and queue
 * belong to the calling thread.
 */
#include "Cadrion/media/VideoCompositionReader.h"

#include "Cadrion/media/FrameConverter.h"
#include "Cadrion/media/RecentFrames.h"
#include "Cadrion/media/VideoDecoder.h"

#include <QThreadPool>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>

namespace brisma {

namespace {

using Result = VideoCompositionRequest::Result;

// Results arrive on the compositor's threads; the reader waits for them here. Shared with the
// completions, so a late completion after the reader is gone finds live memory.
struct Results {
    // Guards both done and outstanding, which change together when a request completes.
    std::mutex mutex;
    std::condition_variable changed;
    // Keys from 0 up are frames of the sequence; negative ones are single frames asked for through
    // frameAt.
    std::map<int64_t, Result> done;
    // Requests submitted whose completion has not run yet; drain waits for this to reach 0.
    int64_t outstanding = 0;
};

// The filter form as a compositor: the handler runs on a pool of its own, one request per worker.
class FilterFormCompositor final : public VideoCompositor {
public:
    FilterFormCompositor(VideoCompositionFilterHandler handler, int trackID, int threads)
        : handler_(std::move(handler)), trackID_(trackID) {
        pool_.setMaxThreadCount(std::max(1, threads));
    }
    // Queued work reaches handler_, trackID_ and generation_ through this, so it has to end before
    // the members go.
    ~FilterFormCompositor() override { pool_.waitForDone(); }

    void startRequest(VideoCompositionRequestPtr request) override {
        // Noted at submission and compared when a worker picks the request up. A request queued
        // under generation 3 finishes as cancelled if a cancel has raised the count to 4 by then;
        // one whose handler is already running is drawn to its end.
        const uint64_t generation = generation_.load();
        pool_.start([this, request, generation] {
            if (generation != generation_.load()) {
                request->finishCancelled();
                return;
            }
            VideoCompositionFilterRequest::PartCompletion part;
            // Left empty when the request takes no parts, which is what makes the filter's own
            // takesParts answer false.
            if (request->takesParts())
                part = [request](QImage image, QPoint at, QImage still) {
                    request->finishPart(std::move(image), at, std::move(still));
                };
            // Lives on the worker's stack, so the handler must not hold on to it after returning.
            // The completions own the request through their shared pointer.
            VideoCompositionFilterRequest filter(
                request->sourceFrame(trackID_), request->compositionTime(), request->renderSize(),
                [request](QImage image, QString error) {
                    if (image.isNull())
                        request->finishWithError(error);
                    else
                        request->finish(std::move(image));
                },
                std::move(part));
            filter.setSourceDrawn(request->sourceDrawn(trackID_));
            handler_(filter);
            if (!request->isFinished())
                request->finishWithError({}); // a handler that forgot to finish must not stall the reader
        });
    }
    // Touches only the counter, so it returns without waiting; the queued requests are still
    // finished, by the workers that reach them.
    void cancelAllPendingRequests() override { ++generation_; }

private:
    VideoCompositionFilterHandler handler_;
    int trackID_;
    std::atomic<uint64_t> generation_{0};
    QThreadPool pool_;
};

// The whole timeline, for requests of the filter form.
class WholeTimeline final : public VideoCompositionInstruction {};

} // namespace

struct VideoCompositionReader::Impl {
    Composition composition;
    VideoComposition video;
    VideoCompositionReaderOptions options;
    std::shared_ptr<VideoCompositor> compositor;
    std::shared_ptr<Results> results = std::make_shared<Results>();
    QString error;
    MediaTime duration;
    // Frames in the sequence; stays 0 when validation fails.
    int64_t count = 0;
    int64_t nextToSubmit = 0;
    // Counts down from -1, so a single frame's key can't meet a sequence index.
    int64_t nextSpecial = -1;
    // Indices submitted by next and not yet handed out, oldest first.
    std::deque<int64_t> inFlight;
    std::atomic<bool> cancelled{false};
    int filterTrackID = 0;
    VideoCompositionInstructionPtr wholeTimeline = std::make_shared<WholeTimeline>();

    struct Source {
        int compositionTrackID = 0;
        QString path;
        int sourceTrackID = 0;
        std::unique_ptr<VideoDecoder> decoder; // null when it could not be opened
        uint64_t lastUse = 0;
    };
    // At most four, failed openings included; useClock and lastUse tell which one was needed
    // longest ago.
    std::vector<Source> sources;
    uint64_t useClock = 0;
    std::unique_ptr<RecentFrames> recent; // null when none are kept
    // While decoders are open, a picture the kept ones let go serves the next decoded one of its size.
    std::optional<PaddedImage::Reuse> reuse;

    // Multiplies instead of adding up durations, so no rounding gathers along the timeline: index
    // 45 at 1/30 is exactly 45/30, or 1.5 s.
    MediaTime timeOf(int64_t index) const {
        return MediaTime(index * video.frameDuration.value(), video.frameDuration.timescale());
    }

    // The pointer stays good only until a later call evicts that source or closeDecoders clears
    // the list, so use it before asking for another.
    VideoDecoder* decoderFor(const CompositionTrack& track, const CompositionSegment& segment) {
        ++useClock;
        // The composition track is part of the match, so two tracks showing the same file get a
        // decoder each and don't pull one reading position back and forth.
        for (Source& s : sources)
            if (s.compositionTrackID == track.trackID() && s.path == segment.asset->path() &&
                s.sourceTrackID == segment.sourceTrackID) {
                s.lastUse = useClock;
                return s.decoder.get();
            }
        // A few decoders per reader: clips alternate between a handful of files.
        if (sources.size() >= 4) {
            // Evicting before opening keeps the fifth file from being open beside the other four.
            auto oldest =
                std::min_element(sources.begin(), sources.end(),
                                 [](const Source& a, const Source& b) { return a.lastUse < b.lastUse; });
            sources.erase(oldest);
        }
        if (recent && !reuse) reuse.emplace();
        VideoDecoderOptions decoderOptions;
        decoderOptions.threads = options.decoderThreads;
        decoderOptions.maximumSize = options.sourceMaximumSize;
        // The filter form hands over upright pictures; a compositor gets them as coded and turns them itself.
        if (video.isFilterForm()) decoderOptions.transform = track.preferredTransform();
        Source s;
        s.compositionTrackID = track.trackID();
        s.path = segment.asset->path();
        s.sourceTrackID = segment.sourceTrackID;
        // A failed opening is stored too, as a null decoder, so the file isn't tried again for
        // every frame while its entry lasts.
        s.decoder = VideoDecoder::open(segment.asset, segment.sourceTrackID, decoderOptions);
        s.lastUse = useClock;
        sources.push_back(std::move(s));
        return sources.back().decoder.get();
    }

    // Pictures converted at the size they are drawn: only upright ones, and none that are kept (a kept
    // picture's description would be lost).
    DrawnSourcePtr drawnSourceFor(const CompositionTrack& track, const CompositionSegment& segment,
                                  const MediaTime& t) const {
        // A size limit on sources also rules this out, as the picture would then have two sizes to
        // follow.
        if (!video.drawnSource || recent || !options.sourceMaximumSize.isEmpty()) return nullptr;
        const AssetTrack* source = segment.asset->track(segment.sourceTrackID);
        if (!source || !source->preferredTransform.isIdentity() ||
            (video.isFilterForm() && !track.preferredTransform().isIdentity()))
            return nullptr;
        return video.drawnSource(source->naturalSize, t);
    }

    QImage sourceFrame(const CompositionTrack& track, const MediaTime& t, VideoDecoder::Seek seek,
                       DrawnSourcePtr* drawn = nullptr) {
        // A gap, or a time outside the track's segments, gives a null picture, which the
        // compositor sees as a track showing nothing.
        const CompositionSegment* segment = track.segmentAt(t);
        if (!segment || segment->isEmpty()) return {};
        VideoDecoder* decoder = decoderFor(track, *segment);
        if (!decoder) return {};
        const MediaTime at = segment->sourceTime(t);
        // Kept pictures are told apart by file and track: one file can feed two tracks.
        const QString key = segment->asset->path() + u'#' + QString::number(segment->sourceTrackID);
        // The lookup uses the time in the source file, not on the timeline, so clips that repeat a
        // stretch of a file share its kept pictures.
        if (recent)
            if (QImage kept = recent->find(key, at); !kept.isNull()) return kept;
        // Set before every decode, null included, so the description for one time or segment
        // doesn't stay in force for the next.
        decoder->setDrawn(drawnSourceFor(track, *segment, t));
        const auto frame = decoder->frameAt(at, seek);
        if (!frame) return {};
        // Kept for the frame's whole span, not just the time asked for: a frame starting at 1 s
        // and lasting 1/30 s also answers a request for 1.02 s.
        if (recent) recent->keep(key, frame->time, frame->time + frame->duration, frame->image);
        if (drawn) *drawn = frame->drawn;
        return frame->image;
    }

    // A frame outside the sequence stops its seeks at the frame; the sequence reads on.
    void submit(int64_t key, const MediaTime& t, VideoDecoder::Seek seek = VideoDecoder::Seek::ReadOn) {
        {
            // Counted before the request exists, because a compositor may finish it inside
            // startRequest. The lock is let go first for the same reason: the completion takes it
            // again on the same thread.
            std::lock_guard lock(results->mutex);
            ++results->outstanding;
        }
        VideoCompositionInstructionPtr instruction;
        std::map<int, QImage> frames;
        std::map<int, DrawnSourcePtr> drawn;
        if (video.isFilterForm()) {
            instruction = wholeTimeline;
            if (const CompositionTrack* track = composition.track(filterTrackID))
                frames[filterTrackID] = sourceFrame(*track, t, seek, &drawn[filterTrackID]);
        } else {
            instruction = video.instructionAt(t);
            if (instruction) {
                std::vector<int> ids = instruction->requiredSourceTrackIDs;
                // An instruction that names no tracks gets every video track of the composition.
                if (ids.empty())
                    for (const CompositionTrack* track : composition.tracks(MediaType::Video))
                        ids.push_back(track->trackID());
                for (int id : ids)
                    if (const CompositionTrack* track = composition.track(id);
                        track && track->mediaType() == MediaType::Video)
                        frames[id] = sourceFrame(*track, t, seek, &drawn[id]);
            }
        }
        auto shared = results;
        // The completion captures the shared Results and the key but not this, so it may run after
        // the reader has gone.
        auto request = std::make_shared<VideoCompositionRequest>(
            t, instruction, std::move(frames), video.renderSize, [shared, key](Result result) {
                std::lock_guard lock(shared->mutex);
                shared->done[key] = std::move(result);
                --shared->outstanding;
                shared->changed.notify_all();
            },
            std::move(drawn));
        // No instruction is in force before the first one starts. Failing through the request
        // still files a result under the key; returning without one would leave wait blocked for
        // good.
        if (!instruction || !compositor) {
            request->finishWithError({});
            return;
        }
        // Must come before startRequest, after which other threads may be reading the request.
        request->setTakesParts(options.framesAsParts);
        compositor->startRequest(request);
    }

    // Has no time limit, so the key must have been submitted and its result not yet taken. Erasing
    // the entry keeps done from growing with the length of the video.
    Result wait(int64_t key) {
        std::unique_lock lock(results->mutex);
        results->changed.wait(lock, [&] { return results->done.count(key) > 0; });
        Result result = std::move(results->done[key]);
        results->done.erase(key);
        return result;
    }

    void drain() {
        // Cancelling first turns queued drawing into quick cancelled results, which shortens the
        // wait below.
        if (compositor && !inFlight.empty()) compositor->cancelAllPendingRequests();
        std::unique_lock lock(results->mutex);
        // A compositor finishes every request it took, composed or cancelled; wait for those in flight
        // (bounded, so a compositor that loses one cannot hang the caller).
        results->changed.wait_for(lock, std::chrono::seconds(10), [&] { return results->outstanding == 0; });
        // Results nobody will collect are dropped, so that a sequence restarted by seek doesn't
        // find an old picture under the same index.
        for (int64_t key : inFlight)
            results->done.erase(key);
        inFlight.clear();
    }
};

VideoCompositionReader::VideoCompositionReader(Composition composition, VideoComposition video,
                                               const VideoCompositionReaderOptions& options)
    : d(std::make_unique<Impl>()) {
    d->composition = std::move(composition);
    d->video = std::move(video);
    d->options = options;
    // At least one, or next would submit nothing and report the end at once.
    d->options.framesInFlight = std::max(1, options.framesInFlight);
    if (options.keptSourceBytes > 0) d->recent = std::make_unique<RecentFrames>(options.keptSourceBytes);
    d->error = d->video.validate();
    d->duration = d->composition.duration();
    if (d->error.isEmpty()) {
        const MediaTime fd = d->video.frameDuration;
        // ceil(duration / frameDuration), exactly.
        const __int128 num = __int128(d->duration.value()) * fd.timescale();
        const __int128 den = __int128(d->duration.timescale()) * fd.value();
        // Adding den - 1 rounds up, so a last partial frame is counted: 1001/100 s at 1/30 gives
        // num 30030 and den 100, and (30030 + 99) / 100 is 301. The 128-bit products leave room
        // for large values and timescales.
        d->count = den > 0 && num > 0 ? int64_t((num + den - 1) / den) : 0;
        if (d->video.isFilterForm()) {
            const auto tracks = d->composition.tracks(MediaType::Video);
            d->filterTrackID = tracks.empty() ? 0 : tracks.front()->trackID();
            // One worker for each frame in flight, so no submitted frame of the sequence has to
            // queue behind another for a thread.
            d->compositor = std::make_shared<FilterFormCompositor>(d->video.filterHandler, d->filterTrackID,
                                                                   d->options.framesInFlight);
        } else {
            // validate has made sure the factory is set, but it may still return null.
            d->compositor = d->video.customCompositor();
            if (!d->compositor) d->error = QStringLiteral("The video has no way to draw its frames.");
        }
    }
}

// Setting the flag and draining come before the members are destroyed, so the compositor is
// normally idle when it goes.
VideoCompositionReader::~VideoCompositionReader() {
    d->cancelled = true;
    d->drain();
}

QString VideoCompositionReader::error() const {
    return d->error;
}

int64_t VideoCompositionReader::frameCount() const {
    return d->count;
}

MediaTime VideoCompositionReader::frameTime(int64_t index) const {
    return d->timeOf(index);
}

MediaTime VideoCompositionReader::duration() const {
    return d->duration;
}

// Also revives a cancelled reader. Draining comes first, since frames in flight belong to the old
// position.
void VideoCompositionReader::seek(const MediaTime& t) {
    d->drain();
    d->cancelled = false;
    int64_t index = 0;
    const MediaTime fd = d->video.frameDuration;
    if (t.isValid() && t > MediaTime::zero() && fd.value() > 0) {
        const __int128 num = __int128(t.value()) * fd.timescale();
        const __int128 den = __int128(t.timescale()) * fd.value();
        // Rounds down to the frame on screen at t: 51/50 s at 1/30 gives 1530 / 50, so index 30,
        // which starts at 1 s. An invalid or negative time starts from 0.
        index = int64_t(num / den);
    }
    // A time past the end lands on count itself, where next has nothing to submit and returns
    // nothing.
    d->nextToSubmit = std::clamp<int64_t>(index, 0, std::max<int64_t>(0, d->count));
}

namespace {

// A failure shows as a null image with a sentence in error, a cancelled frame as the flag alone.
ComposedFrame composedOf(const MediaTime& t, VideoCompositionRequest::Result result) {
    ComposedFrame frame;
    frame.time = t;
    frame.image = std::move(result.image);
    frame.error = std::move(result.error);
    frame.cancelled = result.outcome == VideoCompositionRequest::Outcome::Cancelled;
    frame.still = std::move(result.still);
    frame.at = result.at;
    return frame;
}

} // namespace

std::optional<ComposedFrame> VideoCompositionReader::next() {
    if (!d->error.isEmpty() || d->cancelled) return std::nullopt;
    // Tops the queue up, then waits for the head only. With three in flight the first call submits
    // 0, 1 and 2 and returns 0; the second submits 3 and returns 1. The flag is tested every round
    // because decoding in submit takes time and a cancel may arrive meanwhile.
    while (int(d->inFlight.size()) < d->options.framesInFlight && d->nextToSubmit < d->count &&
           !d->cancelled) {
        const int64_t index = d->nextToSubmit++;
        d->inFlight.push_back(index);
        d->submit(index, d->timeOf(index));
    }
    // A cancel that comes while this call submits still lets it wait for the head: that request finishes
    // as cancelled, which the caller is told, instead of the answer depending on who got there first.
    if (d->inFlight.empty()) return std::nullopt;
    const int64_t index = d->inFlight.front();
    d->inFlight.pop_front();
    return composedOf(d->timeOf(index), d->wait(index));
}

ComposedFrame VideoCompositionReader::frameAt(const MediaTime& t) {
    ComposedFrame frame;
    frame.time = t;
    if (!d->error.isEmpty()) {
        frame.error = d->error;
        return frame;
    }
    // Leaves nextToSubmit and inFlight alone, so a single frame can be fetched between calls to
    // next without losing its place. The cancelled flag isn't consulted here.
    const int64_t key = d->nextSpecial--;
    d->submit(key, t, VideoDecoder::Seek::StopAtFrame);
    return composedOf(t, d->wait(key));
}

bool VideoCompositionReader::prepareToReadOn(const std::function<bool()>& interrupted) {
    // The first decoder to answer false ends the loop, and those after it are left as they were.
    // Sources that failed to open are skipped.
    for (Impl::Source& s : d->sources)
        if (s.decoder && !s.decoder->prepareToReadOn(interrupted)) return false;
    return true;
}

void VideoCompositionReader::closeDecoders() {
    // Kept pictures stay; the next frame that needs a source opens its decoder again through
    // decoderFor.
    d->sources.clear();
    d->reuse.reset();
}

int VideoCompositionReader::openDecoderCount() const {
    // Files that couldn't be opened hold an entry in sources but aren't counted.
    return int(std::count_if(d->sources.begin(), d->sources.end(),
                             [](const Impl::Source& s) { return s.decoder != nullptr; }));
}

int64_t VideoCompositionReader::keptBytes() const {
    return d->recent ? d->recent->bytes() : 0;
}

void VideoCompositionReader::cancel() {
    // The flag goes up first, so that next stops submitting before the pending requests are
    // cancelled. Those requests stay in inFlight until seek or the destructor drains them, and
    // next returns nothing more until a seek.
    d->cancelled = true;
    if (d->compositor) d->compositor->cancelAllPendingRequests();
}

bool VideoCompositionReader::isCancelled() const {
    return d->cancelled;
}

} // namespace brisma
