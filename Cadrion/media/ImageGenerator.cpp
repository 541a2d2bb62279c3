#include "Cadrion/media/ImageGenerator.h"

#include "Cadrion/media/VideoDecoder.h"

#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

namespace brisma {

ImageGenerator::ImageGenerator(AssetPtr asset) : asset_(std::move(asset)) {}
ImageGenerator::~ImageGenerator() = default;

ImageGenerator::Result ImageGenerator::imageAt(const MediaTime& time) {
    std::lock_guard lock(mutex_);
    Result result;
    const AssetTrack* track = asset_ ? asset_->firstTrack(MediaType::Video) : nullptr;
    if (!track) {
        result.error = QStringLiteral("The movie has no picture.");
        return result;
    }
    if (!time.isValid()) {
        result.error = QStringLiteral("The picture was asked for at no time.");
        return result;
    }
    if (!decoder_ || decoderTurns_ != appliesPreferredTrackTransform || decoderMaximum_ != maximumSize) {
        VideoDecoderOptions options;
        options.applyPreferredTransform = appliesPreferredTrackTransform;
        options.maximumSize = maximumSize;
        decoder_ = VideoDecoder::open(asset_, track->trackID, options, &result.error);
        decoderTurns_ = appliesPreferredTrackTransform;
        decoderMaximum_ = maximumSize;
        if (!decoder_) return result;
    }
    // The frame shown at the time itself satisfies every tolerance, so that is what is returned: exact
    // grabs need it, and decoding on from the key frame is quick enough for the looser callers.
    const MediaTime end = MediaTime::max(asset_->duration(), track->timeRange.end());
    std::optional<VideoFrame> frame = decoder_->frameAt(time);
    if (!frame) {
        result.error = decoder_->error().isEmpty()
                           ? QStringLiteral("The movie “%1” shows no picture at %2 s.")
                                 .arg(QFileInfo(asset_->path()).fileName())
                                 .arg(time.seconds(), 0, 'f', 2)
                           : decoder_->error();
        return result;
    }
    // Past the end the last frame stands in only when it ended within the tolerance before the time.
    const MediaTime frameEnd = frame->time + frame->duration;
    if (time >= end && frameEnd < time && time - frameEnd > requestedTimeToleranceBefore) {
        result.error = QStringLiteral("The movie “%1” has no picture at %2 s.")
                           .arg(QFileInfo(asset_->path()).fileName())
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
