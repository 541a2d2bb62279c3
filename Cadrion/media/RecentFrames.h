#pragma once

// The source pictures a reader decoded last, kept within a budget of bytes, so that a player going back a
// few frames (a step, a short scrub) shows them again at once instead of decoding from the key frame. The
// least recently used go first. One thread: the reader's.

#include "Cadrion/media/MediaTime.h"

#include <QImage>
#include <QString>
#include <cstdint>
#include <vector>

namespace brisma {

class RecentFrames {
public:
    explicit RecentFrames(int64_t budgetBytes) : budget_(budgetBytes) {}

    // The kept picture of `source` shown at t: its frame starts at or before t and lasts past it. Null when
    // none is kept.
    QImage find(const QString& source, const MediaTime& t);
    // Keeps the picture shown from `start` until `end`, dropping the least recently used to stay within the
    // budget; a picture larger than the whole budget is not kept.
    void keep(const QString& source, const MediaTime& start, const MediaTime& end, const QImage& image);
    int64_t bytes() const { return bytes_; }

private:
    struct Kept {
        QString source;
        MediaTime start;
        MediaTime end;
        QImage image;
        uint64_t lastUse = 0;
    };
    static int64_t sizeOf(const QImage& image) { return int64_t(image.sizeInBytes()); }

    int64_t budget_;
    int64_t bytes_ = 0;
    uint64_t useClock_ = 0;
    std::vector<Kept> kept_;
};

} // namespace brisma
