#include "Cadrion/media/VideoDecoder.h"

#include "Cadrion/media/AvSupport.h"
#include "Cadrion/media/DisposablePictures.h"
#include "Cadrion/media/FrameConverter.h"

#include <QFileInfo>
#include <cmath>

namespace brisma {

namespace {

// Decoding far ahead is slower than seeking to the key frame before the target.
const MediaTime kSeekAhead(3, 1);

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

    QImage cachedImage; // the converted picture of `current`
    std::unique_ptr<FrameConverter> converter;
    QSize outputSize;

    std::optional<Decoded> decodeOne() {
        av::FramePtr frame = av::makeFrame();
        while (!decoderEnded) {
            const int rc = avcodec_receive_frame(codec.get(), frame.get());
            if (rc == 0) {
                const int64_t ts = frame->best_effort_timestamp != AV_NOPTS_VALUE
                                       ? frame->best_effort_timestamp
                                       : frame->pts;
                MediaTime t = av::toMediaTime(ts, stream->time_base);
                t = t.isValid() ? t - origin : (lastTime.isValid() ? lastTime + nominal : MediaTime::zero());
                lastTime = t;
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

    void seekTo(const MediaTime& t) {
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
        current = decodeOne();
        if (current) pending = decodeOne();
        validFrom = t;
        currentDelivered = false;
    }

    void advance() {
        current = std::move(pending);
        pending.reset();
        cachedImage = QImage();
        validFrom = MediaTime::invalid();
        if (current) pending = decodeOne();
    }

    // Positions `current` on the frame shown at t.
    bool position(const MediaTime& t) {
        const bool behind = !current || (t < current->time && !(validFrom.isValid() && t >= validFrom));
        const bool farAhead = current && t > current->time + kSeekAhead && (!pending || pending->time < t);
        catchUpTo = t;
        if (behind || farAhead) seekTo(t);
        if (!current) return false;
        while (pending && pending->time <= t) {
            advance();
            currentDelivered = false;
        }
        return true;
    }

    VideoFrame deliver() {
        if (cachedImage.isNull()) cachedImage = converter->convert(current->frame.get());
        VideoFrame frame;
        frame.image = cachedImage;
        frame.time = current->time;
        frame.duration = pending ? pending->time - current->time : nominal;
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
    impl->converter = std::make_unique<FrameConverter>(track->color, scaled, linear, options.threads);
    return std::unique_ptr<VideoDecoder>(new VideoDecoder(std::move(impl)));
}

const AssetTrack& VideoDecoder::track() const {
    return d->track;
}

QSize VideoDecoder::outputSize() const {
    return d->outputSize;
}

std::optional<VideoFrame> VideoDecoder::frameAt(const MediaTime& t) {
    if (!t.isValid() || !d->position(t)) return std::nullopt;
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

void VideoDecoder::seek(const MediaTime& t) {
    d->seekTo(t);
    if (d->current) {
        while (d->pending && d->pending->time <= t)
            d->advance();
        d->currentDelivered = false;
    }
}

QString VideoDecoder::error() const {
    return d->error;
}

} // namespace brisma
