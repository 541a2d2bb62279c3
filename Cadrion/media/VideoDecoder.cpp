#include "Cadrion/media/VideoDecoder.h"

#include "Cadrion/media/AvSupport.h"
#include "Cadrion/media/DisposablePictures.h"
#include "Cadrion/media/FrameConverter.h"

#include <QFileInfo>
#include <algorithm>
#include <cmath>
#include <vector>

namespace brisma {

namespace {

// Decoding far ahead is slower than seeking to the key frame before the target.
const MediaTime kSeekAhead(3, 1);

// No picture comes more than this many pictures after, in decoding order, pictures shown after it (the
// largest picture buffer H.264 and HEVC allow): once that many later pictures have been read, every
// picture up to a time is in.
constexpr int kMostReordered = 16;

struct Decoded {
    av::FramePtr frame;
    MediaTime time;
};

} // namespace

struct VideoDecoder::Impl {
    AssetPtr asset;
    AssetTrack track;
    av::FormatPtr format;
    av::CodecPtr codec;
    AVStream* stream = nullptr;
    av::PacketPtr packet = av::makePacket();
    MediaTime origin;
    MediaTime nominal; // one frame at the nominal rate
    bool demuxEnded = false;
    bool decoderEnded = false;
    QString error;

    std::optional<Decoded> current;
    std::optional<Decoded> pending;
    bool currentDelivered = false;
    MediaTime validFrom = MediaTime::invalid(); // current stands for every t from here on (after a seek)
    MediaTime lastTime = MediaTime::invalid();

    // Catching up to a time (after a seek, or past frames a fast clip never shows) decodes only what the
    // frame wanted rests on: a picture nothing refers to is skipped once a later one at or before the time
    // wanted has gone to the decoder.
    DisposablePictures disposable;
    MediaTime catchUpTo = MediaTime::invalid();
    MediaTime latestSent = MediaTime::invalid(); // the latest picture time sent, at or before catchUpTo

    // An exact seek stops the decoder at its frame (drained: no picture past it but the next frame, in
    // `pending` when it was cheap to have, is decoded), so reading on further decodes from the key frame
    // again, at the latest when a later frame is asked for.
    bool drained = false;
    MediaTime drainedNext = MediaTime::invalid(); // when the frame after `current` starts; invalid: at the end
    MediaTime drainedAfterNext = MediaTime::invalid(); // the same for `pending`

    QImage cachedImage; // the converted picture of `current`
    DrawnSourcePtr cachedDrawn; // how it was converted at the size it is drawn; null: at its own
    DrawnSourcePtr drawn;       // how the next ones are
    bool drawsAtOwnSize = false; // never at the size drawn: turned, scaled, or a frame could not be
    std::unique_ptr<FrameConverter> converter;
    QSize outputSize;

    MediaTime timeOf(const AVFrame& frame) {
        const int64_t ts =
            frame.best_effort_timestamp != AV_NOPTS_VALUE ? frame.best_effort_timestamp : frame.pts;
        MediaTime t = av::toMediaTime(ts, stream->time_base);
        t = t.isValid() ? t - origin : (lastTime.isValid() ? lastTime + nominal : MediaTime::zero());
        lastTime = t;
        return t;
    }

    std::optional<Decoded> decodeOne() {
        av::FramePtr frame = av::makeFrame();
        while (!decoderEnded) {
            const int rc = avcodec_receive_frame(codec.get(), frame.get());
            if (rc == 0) {
                const MediaTime t = timeOf(*frame);
                return Decoded{std::move(frame), t};
            }
            if (rc == AVERROR_EOF) {
                decoderEnded = true;
                break;
            }
            if (rc != AVERROR(EAGAIN)) {
                error = QStringLiteral("The movie could not be decoded (%1).").arg(av::errorString(rc));
                decoderEnded = true;
                break;
            }
            if (demuxEnded) {
                decoderEnded = true;
                break;
            }
            // Feed the decoder one packet of our stream.
            for (;;) {
                const int read = av_read_frame(format.get(), packet.get());
                if (read < 0) {
                    demuxEnded = true;
                    avcodec_send_packet(codec.get(), nullptr);
                    break;
                }
                if (packet->stream_index != stream->index || skippable(*packet)) {
                    av_packet_unref(packet.get());
                    continue;
                }
                const int sent = avcodec_send_packet(codec.get(), packet.get());
                av_packet_unref(packet.get());
                if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_INVALIDDATA) {
                    error = QStringLiteral("The movie could not be decoded (%1).").arg(av::errorString(sent));
                    decoderEnded = true;
                }
                break;
            }
        }
        return std::nullopt;
    }

    bool skippable(const AVPacket& p) {
        if (!catchUpTo.isValid() || p.pts == AV_NOPTS_VALUE) return false;
        const MediaTime t = av::toMediaTime(p.pts, stream->time_base) - origin;
        if (!t.isValid() || t > catchUpTo) return false;
        if (latestSent.isValid() && t < latestSent && latestSent <= catchUpTo &&
            disposable.isDisposable(p.data, size_t(p.size))) {
            return true;
        }
        if (!latestSent.isValid() || t > latestSent) latestSent = t;
        return false;
    }

    // Back to the key frame at or before t, with nothing decoded.
    void rewind(const MediaTime& t) {
        const MediaTime target = MediaTime::max(t, MediaTime::zero()) + origin;
        const int64_t ts = av::fromMediaTime(target, stream->time_base);
        if (av_seek_frame(format.get(), stream->index, ts, AVSEEK_FLAG_BACKWARD) < 0)
            av_seek_frame(format.get(), stream->index,
                          stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0,
                          AVSEEK_FLAG_BACKWARD | AVSEEK_FLAG_ANY);
        avcodec_flush_buffers(codec.get());
        demuxEnded = decoderEnded = false;
        current.reset();
        pending.reset();
        cachedImage = QImage();
        lastTime = MediaTime::invalid();
        latestSent = MediaTime::invalid();
        catchUpTo = t;
        drained = false;
        drainedNext = drainedAfterNext = MediaTime::invalid();
    }

    // Positions `current` on the frame shown at t with the decoder ready to read on.
    void seekTo(const MediaTime& t) {
        rewind(t);
        current = decodeOne();
        if (current) pending = decodeOne();
        validFrom = t;
        currentDelivered = false;
    }

    void advance() {
        if (drained && !pending) resume();
        current = std::move(pending);
        pending.reset();
        cachedImage = QImage();
        validFrom = MediaTime::invalid();
        if (drained) {
            drainedNext = drainedAfterNext; // the seek decoded this frame too
            drainedAfterNext = MediaTime::invalid();
        } else if (current) {
            pending = decodeOne();
        }
    }

    // Positions `current` on the frame shown at t.
    bool position(const MediaTime& t, VideoDecoder::Seek style) {
        const bool behind = !current || (t < current->time && !(validFrom.isValid() && t >= validFrom));
        const bool farAhead = current && t > current->time + kSeekAhead && (!pending || pending->time < t);
        if ((behind || farAhead) && style == VideoDecoder::Seek::StopAtFrame) {
            seekDrained(t);
            return current.has_value();
        }
        if (behind || farAhead) seekTo(t);
        if (drained) {
            if (!drainedNext.isValid() || t < drainedNext) return true;
            if (pending && (!drainedAfterNext.isValid() || t < drainedAfterNext)) {
                advance();
                currentDelivered = false;
                return true;
            }
            resume();
            if (!current) return false;
        }
        catchUpTo = t;
        while (pending && pending->time <= t) {
            advance();
            currentDelivered = false;
        }
        return true;
    }

    // ---- the exact seek ----

    av::PacketPtr readPacket() {
        for (;;) {
            av::PacketPtr p = av::makePacket();
            if (av_read_frame(format.get(), p.get()) < 0) return nullptr;
            if (p->stream_index == stream->index) return p;
        }
    }

    MediaTime packetTime(const AVPacket& p) const {
        if (p.pts == AV_NOPTS_VALUE) return MediaTime::invalid();
        return av::toMediaTime(p.pts, stream->time_base) - origin;
    }

    // The frame shown at t is the latest at or before it, else the earliest.
    static bool better(const MediaTime& candidate, const MediaTime& incumbent, const MediaTime& t) {
        if (candidate <= t) return incumbent > t || candidate >= incumbent;
        return incumbent > t && candidate < incumbent;
    }

    void failDecoding(int rc) {
        error = QStringLiteral("The movie could not be decoded (%1).").arg(av::errorString(rc));
        decoderEnded = true;
    }

    // What a drained seek keeps of the frames it decoded: the latest up to the time sought and the two
    // earliest after it, of which the frame shown and the one after it are.
    struct Kept {
        MediaTime t;
        std::optional<Decoded> upTo;
        std::vector<Decoded> past;

        void take(Decoded frame) {
            if (frame.time <= t) {
                if (!upTo || frame.time >= upTo->time) upTo = std::move(frame);
                return;
            }
            const auto at = std::find_if(past.begin(), past.end(),
                                         [&](const Decoded& p) { return frame.time < p.time; });
            past.insert(at, std::move(frame));
            if (past.size() > 2) past.pop_back();
        }
        std::optional<Decoded> shown() {
            if (upTo) return std::move(upTo);
            if (past.empty()) return std::nullopt;
            Decoded first = std::move(past.front());
            past.erase(past.begin());
            return first;
        }
        std::optional<Decoded> next() {
            if (past.empty()) return std::nullopt;
            return std::move(past.front());
        }
    };

    // Takes every frame the decoder has ready; how many it took.
    int collect(Kept& kept) {
        for (int taken = 0;; ++taken) {
            av::FramePtr frame = av::makeFrame();
            const int rc = avcodec_receive_frame(codec.get(), frame.get());
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return taken;
            if (rc < 0) {
                failDecoding(rc);
                return taken;
            }
            const MediaTime time = timeOf(*frame);
            kept.take(Decoded{std::move(frame), time});
        }
    }

    void feed(const AVPacket* p, Kept& kept) {
        while (!decoderEnded) {
            const int sent = avcodec_send_packet(codec.get(), p);
            // The decoder hands out what it has before it takes more.
            if (sent == AVERROR(EAGAIN) && collect(kept) > 0) continue;
            if (sent < 0 && sent != AVERROR_INVALIDDATA && sent != AVERROR_EOF) failDecoding(sent);
            break;
        }
        collect(kept);
    }

    bool isDisposable(const AVPacket& p) const { return disposable.isDisposable(p.data, size_t(p.size)); }

    static MediaTime earliestAfter(const std::vector<MediaTime>& times, const MediaTime& t) {
        MediaTime earliest = MediaTime::invalid();
        for (const MediaTime& time : times)
            if (time > t && (!earliest.isValid() || time < earliest)) earliest = time;
        return earliest;
    }

    // Only the pictures the frame shown at t rests on go to the decoder, which is then drained: frame
    // threads would otherwise hold that frame back until as many pictures past it as there are threads
    // were decoded too. Pictures after t are read ahead and sent only when a picture up to t follows them
    // (it may refer to them), or when one is the next frame and cheap to have.
    void seekDrained(const MediaTime& t) {
        rewind(t);
        Kept kept{t, std::nullopt, {}};
        std::vector<av::PacketPtr> tail; // read after the last picture up to t
        std::vector<MediaTime> after;    // the times of the pictures read past t
        MediaTime shownTime = MediaTime::invalid();
        // One more than the reordering allows, so that also every picture up to the next frame is in.
        while (int(after.size()) <= kMostReordered + 1 && !decoderEnded) {
            av::PacketPtr p = readPacket();
            if (!p) break;
            const MediaTime time = packetTime(*p);
            if (time.isValid() && (!shownTime.isValid() || better(time, shownTime, t))) shownTime = time;
            if (time.isValid() && time > t) {
                after.push_back(time);
                tail.push_back(std::move(p));
                continue;
            }
            for (const av::PacketPtr& h : tail)
                if (!isDisposable(*h)) feed(h.get(), kept);
            tail.clear();
            if (!skippable(*p)) feed(p.get(), kept);
        }
        // Before the first frame the frame shown comes after t.
        if (shownTime.isValid() && shownTime > t) feedUpTo(tail, shownTime, kept);
        feedNextIfCheap(tail, earliestAfter(after, shownTime), kept);
        feed(nullptr, kept);
        demuxEnded = decoderEnded = true;
        current = kept.shown();
        pending = kept.next();
        validFrom = t;
        currentDelivered = false;
        drained = current.has_value();
        if (!current) return;
        drainedNext = earliestAfter(after, current->time);
        if (pending && pending->time != drainedNext) pending.reset();
        if (pending) drainedAfterNext = earliestAfter(after, pending->time);
    }

    // The frame after the one shown, when nothing others refer to comes before it among the pictures read
    // past t and not yet sent: draining waits for every picture sent, and this one decodes beside the
    // frame shown (often it was sent already, as a picture the frame shown refers to).
    void feedNextIfCheap(std::vector<av::PacketPtr>& tail, const MediaTime& next, Kept& kept) {
        for (const av::PacketPtr& p : tail) {
            if (packetTime(*p) == next) {
                feed(p.get(), kept);
                return;
            }
            if (!isDisposable(*p)) return;
        }
    }

    // Sends, of the pictures read past t and not yet sent, the one at `time` and the ones before it that
    // others may refer to.
    void feedUpTo(std::vector<av::PacketPtr>& tail, const MediaTime& time, Kept& kept) {
        if (!time.isValid()) return;
        const auto it = std::find_if(tail.begin(), tail.end(),
                                     [&](const av::PacketPtr& p) { return packetTime(*p) == time; });
        if (it == tail.end()) return;
        for (auto h = tail.begin(); h != it; ++h)
            if (!isDisposable(**h)) feed(h->get(), kept);
        feed(it->get(), kept);
        tail.erase(tail.begin(), it + 1);
    }

    // Reading on after an exact seek: the decoder goes back to the key frame and catches up to the frame
    // on show again, which keeps its converted picture. False when `interrupted` said to stop first; the
    // seek's frame then stays as it was.
    bool resume(const std::function<bool()>& interrupted = {}) {
        if (!drained || !current) return true;
        if (interrupted && interrupted()) return false;
        Decoded shown = std::move(*current);
        std::optional<Decoded> following;
        following.swap(pending);
        const QImage image = cachedImage;
        const DrawnSourcePtr imageDrawn = cachedDrawn;
        const MediaTime from = validFrom, next = drainedNext, afterNext = drainedAfterNext;
        const bool delivered = currentDelivered;
        seekTo(shown.time);
        while (current && pending && pending->time <= shown.time) {
            if (interrupted && interrupted()) {
                current = std::move(shown);
                pending.swap(following);
                drained = true;
                drainedNext = next;
                drainedAfterNext = afterNext;
                demuxEnded = decoderEnded = true;
                break;
            }
            advance();
        }
        if (current && current->time == shown.time) cachedImage = image, cachedDrawn = imageDrawn;
        validFrom = from;
        currentDelivered = delivered;
        return !drained;
    }

    void convertCurrent() {
        cachedDrawn = nullptr;
        if (drawn && !drawsAtOwnSize) {
            cachedImage = converter->convertDrawn(current->frame.get(), *drawn);
            if (!cachedImage.isNull()) {
                cachedDrawn = drawn;
                return;
            }
            drawsAtOwnSize = true;
        }
        cachedImage = converter->convert(current->frame.get());
    }

    VideoFrame deliver() {
        if (cachedImage.isNull()) convertCurrent();
        VideoFrame frame;
        frame.image = cachedImage;
        frame.drawn = cachedDrawn;
        frame.time = current->time;
        const MediaTime next = pending ? pending->time : drainedNext;
        frame.duration = next.isValid() ? next - current->time : nominal;
        if (frame.duration <= MediaTime::zero()) frame.duration = nominal;
        currentDelivered = true;
        return frame;
    }
};

VideoDecoder::VideoDecoder(std::unique_ptr<Impl> impl) : d(std::move(impl)) {}
VideoDecoder::~VideoDecoder() = default;

std::unique_ptr<VideoDecoder> VideoDecoder::open(const AssetPtr& asset, int trackID,
                                                 const VideoDecoderOptions& options, QString* error) {
    auto fail = [&](const QString& message) {
        if (error) *error = message;
        return std::unique_ptr<VideoDecoder>();
    };
    if (!asset) return fail(QStringLiteral("There is no movie to decode."));
    const AssetTrack* track = asset->track(trackID);
    if (!track || track->mediaType != MediaType::Video)
        return fail(QStringLiteral("The movie “%1” has no such video track.")
                        .arg(QFileInfo(asset->path()).fileName()));

    auto impl = std::make_unique<Impl>();
    impl->asset = asset;
    impl->track = *track;
    impl->format = av::openInput(asset->path(), error);
    if (!impl->format) return nullptr;
    if (track->streamIndex >= int(impl->format->nb_streams))
        return fail(QStringLiteral("The movie “%1” changed while it was open.")
                        .arg(QFileInfo(asset->path()).fileName()));
    impl->stream = impl->format->streams[track->streamIndex];
    impl->disposable = DisposablePictures(*impl->stream->codecpar);
    for (unsigned i = 0; i < impl->format->nb_streams; ++i)
        impl->format->streams[i]->discard = int(i) == track->streamIndex ? AVDISCARD_DEFAULT : AVDISCARD_ALL;

    const AVCodec* codec = avcodec_find_decoder(impl->stream->codecpar->codec_id);
    if (!codec)
        return fail(QStringLiteral("The movie’s video format (%1) cannot be played.").arg(track->codecName));
    impl->codec.reset(avcodec_alloc_context3(codec));
    avcodec_parameters_to_context(impl->codec.get(), impl->stream->codecpar);
    impl->codec->pkt_timebase = impl->stream->time_base;
    impl->codec->thread_count = options.threads;
    impl->codec->thread_type = FF_THREAD_FRAME | FF_THREAD_SLICE;
    const int rc = avcodec_open2(impl->codec.get(), codec, nullptr);
    if (rc < 0)
        return fail(QStringLiteral("The movie’s video could not be opened (%1).").arg(av::errorString(rc)));

    impl->origin = MediaTime::fromSeconds(asset->startOffset(), 90000);
    const double fps = track->nominalFrameRate > 0 ? track->nominalFrameRate : 30.0;
    impl->nominal = MediaTime::fromSeconds(1.0 / fps, 90000);

    // Output geometry: the turned picture fitted into the maximum size, then the size before turning.
    QTransform transform;
    if (options.transform)
        transform = *options.transform;
    else if (options.applyPreferredTransform)
        transform = track->preferredTransform;
    const QSize natural = track->naturalSize;
    const QSizeF turned = transform.mapRect(QRectF(QPointF(0, 0), QSizeF(natural))).size();
    double scale = 1.0;
    if (!options.maximumSize.isEmpty() && turned.width() > 0 && turned.height() > 0)
        scale = std::min({1.0, options.maximumSize.width() / turned.width(),
                          options.maximumSize.height() / turned.height()});
    const QSize scaled(std::max(1, int(std::lround(natural.width() * scale))),
                       std::max(1, int(std::lround(natural.height() * scale))));
    // Only the linear part: QImage::transformed places the result at the origin itself.
    const QTransform linear(transform.m11(), transform.m12(), transform.m21(), transform.m22(), 0, 0);
    impl->outputSize = linear.mapRect(QRect(QPoint(0, 0), scaled)).size();
    impl->drawsAtOwnSize = !linear.isIdentity() || scaled != natural;
    impl->converter = std::make_unique<FrameConverter>(track->color, scaled, linear, options.threads);
    return std::unique_ptr<VideoDecoder>(new VideoDecoder(std::move(impl)));
}

const AssetTrack& VideoDecoder::track() const {
    return d->track;
}

QSize VideoDecoder::outputSize() const {
    return d->outputSize;
}

std::optional<VideoFrame> VideoDecoder::frameAt(const MediaTime& t, Seek seek) {
    if (!t.isValid() || !d->position(t, seek)) return std::nullopt;
    VideoFrame frame = d->deliver();
    if (!frame.isValid()) return std::nullopt;
    return frame;
}

std::optional<VideoFrame> VideoDecoder::nextFrame() {
    if (!d->current) {
        if (d->decoderEnded) return std::nullopt;
        d->seekTo(MediaTime::zero());
    } else if (d->currentDelivered) {
        d->advance();
    }
    if (!d->current) return std::nullopt;
    VideoFrame frame = d->deliver();
    if (!frame.isValid()) return std::nullopt;
    return frame;
}

bool VideoDecoder::prepareToReadOn(const std::function<bool()>& interrupted) {
    return d->resume(interrupted);
}

void VideoDecoder::seek(const MediaTime& t) {
    d->seekTo(t);
    if (d->current) {
        while (d->pending && d->pending->time <= t)
            d->advance();
        d->currentDelivered = false;
    }
}

void VideoDecoder::setDrawn(DrawnSourcePtr drawn) {
    if (drawn && !drawn->isValid()) drawn = nullptr;
    if (drawn == d->drawn) return;
    d->drawn = std::move(drawn);
    // The picture in force is converted again when it is delivered again in the other form.
    if (!d->drawsAtOwnSize && d->cachedDrawn != d->drawn) d->cachedImage = QImage();
}

QString VideoDecoder::error() const {
    return d->error;
}

} // namespace brisma
