/*
 * Carries one output frame from its source pictures to a single result, and finds the settings and
 * the instruction that frame is drawn by. The ways of finishing a composition request meet in
 * complete, which lets the first caller through and hands its result to the completion; the filter
 * request guards its own end with a flag of the same kind. A finished composition request has
 * dropped its sources, so a compositor must fetch its pictures before finishing. Failures travel
 * as a sentence beside a null image.
 */
#include "Cadrion/media/VideoComposition.h"

#include "Cadrion/media/FrameConverter.h"

#include <algorithm>
#include <cmath>

namespace brisma {

VideoCompositionRequest::VideoCompositionRequest(MediaTime time, VideoCompositionInstructionPtr instruction,
                                                 std::map<int, QImage> sources, QSize renderSize,
                                                 Completion completion, std::map<int, DrawnSourcePtr> drawn)
    : time_(time), instruction_(std::move(instruction)), sources_(std::move(sources)), drawn_(std::move(drawn)),
      renderSize_(renderSize), completion_(std::move(completion)) {}

// Ids come in ascending order, as the map keeps them. Tracks with a null picture are left out, and
// after complete has run the list is empty.
std::vector<int> VideoCompositionRequest::sourceTrackIDs() const {
    std::vector<int> ids;
    for (const auto& [id, image] : sources_)
        if (!image.isNull()) ids.push_back(id);
    return ids;
}

QImage VideoCompositionRequest::sourceFrame(int trackID) const {
    const auto it = sources_.find(trackID);
    return it == sources_.end() ? QImage() : it->second;
}

DrawnSourcePtr VideoCompositionRequest::sourceDrawn(int trackID) const {
    const auto it = drawn_.find(trackID);
    return it == drawn_.end() ? nullptr : it->second;
}

QImage VideoCompositionRequest::newOutputBuffer() const {
    if (renderSize_.isEmpty()) return {};
    return PaddedImage::make(renderSize_);
}

namespace {

// A part may fill the frame but not exceed it in either direction: for a 1920x1080 frame, 1920x200
// gets a buffer while 200x1100 gets a null image.
QImage partBuffer(QSize size, QSize renderSize) {
    if (size.isEmpty() || size.width() > renderSize.width() || size.height() > renderSize.height()) return {};
    return PaddedImage::make(size);
}

} // namespace

VideoCompositionRequest::Result VideoCompositionRequest::resultOf(Outcome outcome, QImage image,
                                                                  QString error) {
    Result result;
    result.outcome = outcome;
    result.image = std::move(image);
    result.error = std::move(error);
    return result;
}

QImage VideoCompositionRequest::newPartBuffer(QSize size) const {
    return partBuffer(size, renderSize_);
}

void VideoCompositionRequest::complete(Result result) {
    // The exchange tests and claims in one step, so of two threads finishing at the same moment
    // exactly one reaches the completion.
    if (finished_.exchange(true)) return;
    // The sources are no longer needed; let their memory go before the reader gets round to it.
    sources_.clear();
    drawn_.clear();
    if (completion_) completion_(std::move(result));
}

void VideoCompositionRequest::finish(QImage composed) {
    // A null picture, such as newOutputBuffer gives when out of memory, turns into a failure here,
    // so a caller may pass its buffer on without testing it.
    if (composed.isNull()) {
        finishWithError(QStringLiteral("This frame couldn't be drawn."));
        return;
    }
    complete(resultOf(Outcome::Composed, std::move(composed)));
}

void VideoCompositionRequest::finishPart(QImage part, QPoint at, QImage still) {
    // Measured before the part is moved away. In a 1920x1080 frame a 200x100 part at (1720, 980)
    // ends exactly in the corner and fits; at (1722, 980) it would pass the right edge and fail
    // the request.
    const QRect place(at, part.size());
    if (!takesParts_ || part.isNull() || still.size() != renderSize_ || !onWholeChromaBlocks(place) ||
        !QRect(QPoint(0, 0), renderSize_).contains(place)) {
        finishWithError({});
        return;
    }
    Result result = resultOf(Outcome::Composed, std::move(part));
    result.still = std::move(still);
    result.at = at;
    complete(std::move(result));
}

void VideoCompositionRequest::finishWithError(const QString& message) {
    complete(resultOf(Outcome::Failed, {},
                      message.isEmpty() ? QStringLiteral("This frame couldn't be drawn.") : message));
}

void VideoCompositionRequest::finishCancelled() {
    complete(resultOf(Outcome::Cancelled));
}

VideoCompositionFilterRequest::VideoCompositionFilterRequest(QImage source, MediaTime time, QSize renderSize,
                                                             Completion completion,
                                                             PartCompletion partCompletion)
    : source_(std::move(source)), time_(time), renderSize_(renderSize), completion_(std::move(completion)),
      partCompletion_(std::move(partCompletion)) {}

QImage VideoCompositionFilterRequest::newPartBuffer(QSize size) const {
    return partBuffer(size, renderSize_);
}

void VideoCompositionFilterRequest::finishPart(QImage part, QPoint at, QImage still) {
    // Tested before finished_ is claimed: after the claim, finishWithError would return at once
    // and nobody would hear of the failure. The part's place and the still's size go on unchecked,
    // so the part completion has to judge them.
    if (!partCompletion_) {
        finishWithError({});
        return;
    }
    if (finished_.exchange(true)) return;
    partCompletion_(std::move(part), at, std::move(still));
}

void VideoCompositionFilterRequest::finish(QImage image) {
    if (finished_.exchange(true)) return;
    // Must be read before the image is moved into the completion.
    const QString error = image.isNull() ? QStringLiteral("This frame couldn't be drawn.") : QString();
    if (completion_) completion_(std::move(image), error);
}

void VideoCompositionFilterRequest::finishWithError(const QString& message) {
    if (finished_.exchange(true)) return;
    if (completion_)
        completion_(QImage(), message.isEmpty() ? QStringLiteral("This frame couldn't be drawn.") : message);
}

VideoComposition VideoComposition::withFilterHandler(const Composition& composition,
                                                     VideoCompositionFilterHandler handler) {
    VideoComposition video;
    video.filterHandler = std::move(handler);
    // Defaults from the first picture, as a player would show it; callers usually set both.
    const auto tracks = composition.tracks(MediaType::Video);
    if (!tracks.empty()) {
        // The first segment with media decides; gaps before it are skipped and later clips don't
        // change the defaults.
        for (const CompositionSegment& s : tracks.front()->segments()) {
            if (s.isEmpty()) continue;
            if (const AssetTrack* source = s.asset->track(s.sourceTrackID)) {
                // The bounding box of the turned picture gives the upright size: 1920x1080 under a
                // quarter turn becomes 1080x1920.
                video.renderSize = tracks.front()
                                       ->preferredTransform()
                                       .mapRect(QRectF(QPointF(0, 0), QSizeF(source->naturalSize)))
                                       .size()
                                       .toSize();
                // The duration is 600 / (rate * 600) seconds, which keeps fractional rates close:
                // 29.97 gives 600/17982. Without a rate the default of 1/30 stays.
                if (source->nominalFrameRate > 0)
                    video.frameDuration =
                        MediaTime(600, int32_t(std::lround(source->nominalFrameRate * 600)));
            }
            break;
        }
    }
    return video;
}

VideoCompositionInstructionPtr VideoComposition::instructionAt(const MediaTime& t) const {
    VideoCompositionInstructionPtr best;
    for (const auto& instruction : instructions) {
        if (!instruction) continue;
        if (instruction->timeRange.contains(t)) return instruction;
        // Remembers the latest start seen so far, whatever the order of the list. With stretches
        // of 0 to 2 s and 5 to 8 s, t = 3 s gets the first one; a t before every start gets null.
        if (instruction->timeRange.start <= t &&
            (!best || best->timeRange.start < instruction->timeRange.start))
            best = instruction;
    }
    return best;
}

QString VideoComposition::validate() const {
    if (renderSize.isEmpty()) return QStringLiteral("The video has no picture size.");
    if (!frameDuration.isValid() || frameDuration <= MediaTime::zero())
        return QStringLiteral("The video has no frame rate.");
    // The filter form wins when both are set, and needs no compositor.
    if (isFilterForm()) return {};
    if (!customCompositor) return QStringLiteral("The video has no way to draw its frames.");
    return {};
}

} // namespace brisma
