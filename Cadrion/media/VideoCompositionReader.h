#pragma once

#include "Cadrion/media/Composition.h"
#include "Cadrion/media/VideoComposition.h"

#include <QImage>
#include <functional>
#include <memory>
#include <optional>

namespace brisma {

// A composed output frame.
struct ComposedFrame {
    MediaTime time;
    QImage image;  // null when the frame failed or was cancelled
    QString error; // the compositor's sentence when it failed
    bool cancelled = false;
    // Only with VideoCompositionReaderOptions::framesAsParts: when not null, `image` is the part of the
    // frame at `at` (top-left pixels, even) and the rest of the frame is this picture of the whole.
    QImage still;
    QPoint at;

    bool isValid() const { return !image.isNull(); }
};

struct VideoCompositionReaderOptions {
    int framesInFlight = 4; // requests handed to the compositor before the oldest is waited for
    int decoderThreads = 0; // per source decoder; 0 lets FFmpeg choose
    // Source frames fitted inside this size (keeping their shape) instead of their natural size: a
    // preview at 1280 pixels need not convert whole 4K frames. Empty: natural size, as an export wants.
    QSize sourceMaximumSize;
    // The source pictures decoded last are kept up to this many bytes, so that frames just shown come
    // back without decoding (a player stepping back); 0 keeps none, as sequential reading wants.
    // While it keeps some and its decoders are open, pictures let go are reused for the next ones of their
    // size (a bounded few), sparing a fresh block's page faults on every seek.
    int64_t keptSourceBytes = 0;
    // Frames may come as their changing part over a still picture (ComposedFrame::still): a reader that
    // converts every frame (an export) then converts the still once.
    bool framesAsParts = false;
};

// Pulls a composition's output frames through its video composition: for each output time it reads
// the source frames of the tracks the instruction names (decoding forward, seeking only on a jump),
// hands the request to the compositor (or to the filter handler on the global thread pool) and delivers
// the composed frames in order, keeping a few in flight. Memory stays bounded: one frame in force per
// source decoder, the frames in flight and the source pictures kept by choice. Used by export sessions and
// players alike; one thread drives it.
class VideoCompositionReader {
public:
    VideoCompositionReader(Composition composition, VideoComposition video,
                           const VideoCompositionReaderOptions& options = {});
    ~VideoCompositionReader(); // cancels and waits for every request in flight
    VideoCompositionReader(const VideoCompositionReader&) = delete;
    VideoCompositionReader& operator=(const VideoCompositionReader&) = delete;

    // A sentence when the video composition cannot be drawn at all; empty otherwise.
    QString error() const;

    // Output frames are at k · frameDuration for every k with that time before the composition's end.
    int64_t frameCount() const;
    MediaTime frameTime(int64_t index) const;
    MediaTime duration() const;

    // Starts sequential reading at the frame shown at t (drops the frames in flight).
    void seek(const MediaTime& t);
    // The next frame in order; nothing after the last one or once cancelled. A call under way when
    // cancel() comes returns its frame marked cancelled.
    std::optional<ComposedFrame> next();
    // Composes the frame at exactly t, outside the sequence (a paused player's redraw). A source it seeks
    // in stops at the frame it needs, so reading on there decodes from the key frame again.
    ComposedFrame frameAt(const MediaTime& t);
    // Gets the source decoders ready to read on after frameAt (a player at rest), so the sequence's next
    // frames come at once. False when `interrupted` stopped it first.
    bool prepareToReadOn(const std::function<bool()>& interrupted);
    // Closes the source decoders (their threads and picture pools go) and keeps the rest: the sequence,
    // the frames in flight and the kept pictures. The next frame that needs a source opens it again and
    // seeks, so a reader left idle holds no decoder.
    void closeDecoders();
    int openDecoderCount() const;
    // The bytes of the source pictures kept by choice (keptSourceBytes).
    int64_t keptBytes() const;
    // Cancels the requests in flight (the compositor is told) and makes next() return nothing.
    void cancel();
    bool isCancelled() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace brisma
