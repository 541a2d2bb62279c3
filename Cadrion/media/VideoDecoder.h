#pragma once

#include "Cadrion/media/Asset.h"
#include "Cadrion/media/DrawnSource.h"
#include "Cadrion/media/MediaTime.h"

#include <QImage>
#include <QSize>
#include <QTransform>
#include <functional>
#include <memory>
#include <optional>

namespace brisma {

// One decoded picture: 8-bit sRGB in QImage::Format_RGBA8888_Premultiplied (opaque, so premultiplied and
// straight alpha agree), with its presentation time on the asset's timeline.
struct VideoFrame {
    QImage image;
    MediaTime time;
    MediaTime duration; // until the next frame; the nominal frame length for the last one
    // Not null when the picture is the frame at the size it is drawn (VideoDecoder::setDrawn), not at its
    // own.
    DrawnSourcePtr drawn;

    bool isValid() const { return !image.isNull(); }
};

struct VideoDecoderOptions {
    // Turns frames by the track's preferred transform (they come upright) or by `transform` when set.
    bool applyPreferredTransform = false;
    std::optional<QTransform> transform;
    // Fits the (turned) picture inside this size, keeping its shape; an empty size keeps the natural size.
    QSize maximumSize;
    int threads = 0; // 0: as many as the machine has
};

// Decodes one video track of an asset in presentation order and converts its frames to sRGB with the
// colour matrix and range the stream declares (BT.709 or BT.601, limited or full), tone-mapping HLG and PQ
// to SDR. It holds only the frame in force and the one after it, so memory stays bounded whatever the
// length of the movie. Not thread-safe: one decoder per reader (a player and an export each open their own).
class VideoDecoder {
public:
    static std::unique_ptr<VideoDecoder> open(const AssetPtr& asset, int trackID,
                                              const VideoDecoderOptions& options = {},
                                              QString* error = nullptr);
    ~VideoDecoder();
    VideoDecoder(const VideoDecoder&) = delete;
    VideoDecoder& operator=(const VideoDecoder&) = delete;

    const AssetTrack& track() const;
    // The size of the frames this decoder delivers.
    QSize outputSize() const;

    // The frame shown at t: the last frame that starts at or before t (variable frame rates are normal:
    // a frame lasts until the next one), the first frame for a t before it, the last frame for a t past
    // the end. Nothing when the track yields no frame at all. Reading forward decodes on from where it
    // stands; going back, or far ahead, seeks, and the seek leaves the decoder either ready to read on or
    // stopped at the frame: only the pictures it rests on are decoded, and the next frame when that costs
    // no more (a single frame wanted at once; reading on further then decodes from the key frame again, see
    // prepareToReadOn).
    enum class Seek { ReadOn, StopAtFrame };
    std::optional<VideoFrame> frameAt(const MediaTime& t, Seek seek = Seek::ReadOn);
    // The frame after the one frameAt or nextFrame gave last (the first frame at the start); nothing at the
    // end.
    std::optional<VideoFrame> nextFrame();
    // Positions the decoder so that nextFrame() gives the frame shown at t.
    void seek(const MediaTime& t);
    // After a seek that stopped at its frame, decodes what reading on needs now (a player at rest after a
    // seek), so that the next frame comes at once. Stops early, returning false, as soon as `interrupted`
    // says so; true once reading on is ready.
    bool prepareToReadOn(const std::function<bool()>& interrupted = {});

    // The frames delivered from now on converted at the size they are drawn, or at their own with null. Only
    // for a decoder that neither turns nor scales, and a source of the natural size; frames it cannot
    // convert so (HDR, more than 8 bits) come at their own size, and after the first such it stops trying.
    void setDrawn(DrawnSourcePtr drawn);

    // Why decoding stopped early, if it did; empty otherwise.
    QString error() const;

private:
    struct Impl;
    explicit VideoDecoder(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d;
};

} // namespace brisma
