#pragma once

#include "Cadrion/media/MediaTime.h"

#include <QFuture>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QTransform>
#include <memory>
#include <vector>

namespace brisma {

enum class MediaType { Video, Audio };

// How a video track's samples are coded, as far as turning them into sRGB needs it. The numbers are the
// ISO/IEC 23091-4 code points (the same as FFmpeg's AVColorPrimaries, AVColorTransferCharacteristic and
// AVColorSpace); 2 means unspecified.
struct VideoColor {
    int primaries = 2;
    int transfer = 2;
    int matrix = 2;
    bool fullRange = false;
    int bitDepth = 8;

    bool isPQ() const { return transfer == 16; }  // SMPTE ST 2084
    bool isHLG() const { return transfer == 18; } // ARIB STD-B67
    bool isHDR() const { return isPQ() || isHLG(); }
};

// One track of a movie. Times are on the movie's timeline, which starts at zero.
struct AssetTrack {
    int trackID = 0; // 1-based and stable for a file (the container's stream index + 1)
    MediaType mediaType = MediaType::Video;
    int streamIndex = -1;
    MediaTimeRange timeRange;
    QString codecName; // FFmpeg's short name: "h264", "hevc", "aac", …

    // Video. The natural size is the coded picture size in square pixels, before the preferred transform;
    // the transform turns it upright (y down, its image starting at the origin), so that displaySize() is
    // what a viewer shows.
    QSize naturalSize;
    QTransform preferredTransform;
    double nominalFrameRate = 0; // frames per second on average; 0 when unknown
    VideoColor color;

    // Audio.
    int sampleRate = 0;
    int channelCount = 0;

    QSize displaySize() const;
    // The preferred transform's rotation in whole quarter turns clockwise (0…3), and whether it mirrors.
    int quarterTurns() const;
    bool isMirrored() const;
};

class Asset;
using AssetPtr = std::shared_ptr<const Asset>;

// A movie file probed once with libavformat: its duration and tracks. Immutable and safe to share between
// threads; decoders open the file again on their own, so an Asset holds no open file.
class Asset {
public:
    // Probes the file. Nothing when it cannot be opened or holds no audio or video track; the reason, a
    // sentence for the user, goes to *error.
    static AssetPtr load(const QString& path, QString* error = nullptr);
    // The same on the global thread pool.
    static QFuture<AssetPtr> loadAsync(const QString& path);

    const QString& path() const { return path_; }
    // The end of the longest track (the container's duration when the tracks carry none).
    MediaTime duration() const { return duration_; }
    // The container's start time in seconds: decoders subtract it so the timeline starts at zero.
    double startOffset() const { return startOffset_; }

    const std::vector<AssetTrack>& tracks() const { return tracks_; }
    std::vector<AssetTrack> tracks(MediaType type) const;
    const AssetTrack* track(int trackID) const;
    const AssetTrack* firstTrack(MediaType type) const;
    bool hasVideo() const { return firstTrack(MediaType::Video) != nullptr; }
    bool hasAudio() const { return firstTrack(MediaType::Audio) != nullptr; }

private:
    Asset() = default;

    QString path_;
    MediaTime duration_ = MediaTime::zero();
    double startOffset_ = 0;
    std::vector<AssetTrack> tracks_;
};

} // namespace brisma
