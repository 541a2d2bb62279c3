#include "Cadrion/media/ImageGenerator.h"

#include "Cadrion/media/VideoDecoder.h"

#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

namespace brisma {

ImageGenerator::ImageGenerator(AssetPtr asset) : m_asset(std::move(asset)) {}
ImageGenerator::~ImageGenerator() = default;

ImageGenerator::Result ImageGenerator::imageAt(const MediaTime& time) {
    std::lock_guard lock(m_mutex);
    Result result;
    const AssetTrack* track = m_asset ? m_asset->firstTrack(MediaType::Video) : nullptr;
    if (!track) {
        result.error = QStringLiteral("The movie has no picture.");
        return result;
    }
    if (!time.isValid()) {
        result.error = QStringLiteral("The picture was asked for at no time.");
        return result;
    }
    if (!m_decoder || m_decoderTurns != appliesPreferredTrackTransform || m_decoderMaximum != maximumSize) {
        VideoDecoderOptions options;
        options.applyPreferredTransform = appliesPreferredTrackTransform;
        options.maximumSize = maximumSize;
        m_decoder = VideoDecoder::open(m_asset, track->trackID, options, &result.error);
        m_decoderTurns = appliesPreferredTrackTransform;
        m_decoderMaximum = maximumSize;
        if (!m_decoder) return result;
    }
    // The frame shown at the time itself satisfies every tolerance, so that is what is returned: exact
    // grabs need it, and decoding on from the key frame is quick enough for the looser callers.
    const MediaTime end = MediaTime::max(m_asset->duration(), track->timeRange.end());
    std::optional<VideoFrame> frame = m_decoder->frameAt(time);
    if (!frame) {
        result.error = m_decoder->error().isEmpty()
                           ? QStringLiteral("The movie “%1” shows no picture at %2 s.")
                                 .arg(QFileInfo(m_asset->path()).fileName())
                                 .arg(time.seconds(), 0, 'f', 2)
                           : m_decoder->error();
        return result;
    }
    // Past the end the last frame stands in only when it ended within the tolerance before the time.
    const MediaTime frameEnd = frame->time + frame->duration;
    if (time >= end && frameEnd < time && time - frameEnd > requestedTimeToleranceBefore) {
        result.error = QStringLiteral("The movie “%1” has no picture at %2 s.")
                           .arg(QFileInfo(m_asset->path()).fileName())
                           .arg(time.seconds(), 0, 'f', 2);
        return result;
    }
    result.image = frame->image;
    result.actualTime = MediaTime::max(frame->time, MediaTime::zero());
    return result;
}

QFuture<ImageGenerator::Result> ImageGenerator::imageAtAsync(const MediaTime& time) {
    return QtConcurrent::run([this, time] { return imageAt(time); });
}

} // namespace brisma
