#pragma once

#include "Cadrion/media/Asset.h"
#include "Cadrion/media/MediaTime.h"

#include <QFuture>
#include <QImage>
#include <QSize>
#include <memory>
#include <mutex>

namespace brisma {

class VideoDecoder;

// Still pictures of a movie's first video track. A generator keeps its decoder between calls, so a run
// of nearby requests (scrubbing) decodes forward instead of seeking each time. Thread-safe: calls are
// served one at a time.
class ImageGenerator {
public:
    struct Result {
        QImage image; // Format_RGBA8888_Premultiplied; null on failure
        MediaTime actualTime;
        QString error;
    };

    explicit ImageGenerator(AssetPtr asset);
    ~ImageGenerator();

    bool appliesPreferredTrackTransform = false;
    // Any frame shown within [t − before, t + after] may be returned; zero both ways gives the frame shown
    // at exactly t. The defaults accept anything, as a poster would.
    MediaTime requestedTimeToleranceBefore = MediaTime(1000000, 1);
    MediaTime requestedTimeToleranceAfter = MediaTime(1000000, 1);
    QSize maximumSize; // empty: the full picture

    Result imageAt(const MediaTime& time);
    QFuture<Result> imageAtAsync(const MediaTime& time);

private:
    AssetPtr asset_;
    std::mutex mutex_;
    std::unique_ptr<VideoDecoder> decoder_;
    bool decoderTurns_ = false;
    QSize decoderMaximum_;
};

} // namespace brisma
