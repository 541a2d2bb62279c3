#pragma once

#include "Cadrion/media/Composition.h"
#include "Cadrion/media/DrawnSource.h"
#include "Cadrion/media/MediaTime.h"

#include <QImage>
#include <QPoint>
#include <QSize>
#include <QString>
#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <vector>

namespace brisma {

// How one stretch of the output timeline is drawn. Compositors subclass it to carry their own fields
// and read it back with dynamic_cast.
class VideoCompositionInstruction {
public:
    virtual ~VideoCompositionInstruction() = default;

    MediaTimeRange timeRange;
    // The composition video tracks whose frames every request of this stretch carries.
    std::vector<int> requiredSourceTrackIDs;
    bool enablePostProcessing = false;
    bool containsTweening = true;
    int passthroughTrackID = 0; // 0: no track is passed through
};
using VideoCompositionInstructionPtr = std::shared_ptr<const VideoCompositionInstruction>;

// One output frame to compose. Source frames come unturned (their coded orientation), 8-bit sRGB
// premultiplied RGBA. Finish it exactly once, from any thread; later calls are ignored.
class VideoCompositionRequest {
public:
    enum class Outcome { Composed, Failed, Cancelled };
    struct Result {
        Outcome outcome = Outcome::Cancelled;
        QImage image;
        QString error;
        // When not null, `image` is only the part of the frame at `at` and the rest is this picture.
        QImage still;
        QPoint at;
    };
    using Completion = std::function<void(Result)>;

    VideoCompositionRequest(MediaTime time, VideoCompositionInstructionPtr instruction,
                            std::map<int, QImage> sources, QSize renderSize, Completion completion,
                            std::map<int, DrawnSourcePtr> drawn = {});

    MediaTime compositionTime() const { return time_; }
    const VideoCompositionInstruction* instruction() const { return instruction_.get(); }
    VideoCompositionInstructionPtr sharedInstruction() const { return instruction_; }
    std::vector<int> sourceTrackIDs() const;
    // The frame of a track at this time; a null image when the track shows nothing here (a gap, a
    // missing file, past the end of its media).
    QImage sourceFrame(int trackID) const;
    // How that frame was converted at the size it is drawn (VideoComposition::drawnSource); null when it
    // comes at its own size.
    DrawnSourcePtr sourceDrawn(int trackID) const;
    QSize renderSize() const { return renderSize_; }
    // A new buffer of the render size (Format_RGBA8888_Premultiplied, rows padded so the encoder reads it
    // without a copy) to draw into; null when out of memory.
    QImage newOutputBuffer() const;
    // Whether the reader takes a frame as its changing part over a still picture of the whole frame
    // (finishPart); false unless the reader was asked to (an export, which converts the still once).
    bool takesParts() const { return takesParts_; }
    void setTakesParts(bool takes) { takesParts_ = takes; }
    // Like newOutputBuffer, for a part of `size`.
    QImage newPartBuffer(QSize size) const;

    void finish(QImage composed);
    // The frame is `still` (of the render size) with `part` in place at `at`, top-left pixels. The part's
    // position and size are even, so whole 4:2:0 chroma blocks change. Anything else fails the request.
    void finishPart(QImage part, QPoint at, QImage still);
    void finishWithError(const QString& message);
    void finishCancelled();
    bool isFinished() const { return finished_.load(); }

private:
    static Result resultOf(Outcome outcome, QImage image = {}, QString error = {});
    void complete(Result result);

    MediaTime time_;
    VideoCompositionInstructionPtr instruction_;
    std::map<int, QImage> sources_;
    std::map<int, DrawnSourcePtr> drawn_;
    QSize renderSize_;
    Completion completion_;
    bool takesParts_ = false;
    std::atomic<bool> finished_{false};
};
using VideoCompositionRequestPtr = std::shared_ptr<VideoCompositionRequest>;

// The custom compositor: receives requests on the reader's thread, possibly several before the first
// one is finished, and finishes them later (in any order, from any thread).
class VideoCompositor {
public:
    virtual ~VideoCompositor() = default;
    virtual void startRequest(VideoCompositionRequestPtr request) = 0;
    // Requests accepted but not yet being drawn should finish as cancelled soon.
    virtual void cancelAllPendingRequests() = 0;
};

// The per-frame filter form: one picture, already turned by the video track's preferred transform.
class VideoCompositionFilterRequest {
public:
    using Completion = std::function<void(QImage image, QString error)>;
    // Receives a frame given as a part over a still (VideoCompositionRequest::finishPart).
    using PartCompletion = std::function<void(QImage part, QPoint at, QImage still)>;
    VideoCompositionFilterRequest(QImage source, MediaTime time, QSize renderSize, Completion completion,
                                  PartCompletion partCompletion = {});

    const QImage& sourceImage() const { return source_; } // null when the track shows nothing here
    // As VideoCompositionRequest::sourceDrawn for that picture.
    const DrawnSourcePtr& sourceDrawn() const { return drawn_; }
    void setSourceDrawn(DrawnSourcePtr drawn) { drawn_ = std::move(drawn); }
    MediaTime compositionTime() const { return time_; }
    QSize renderSize() const { return renderSize_; }
    // As VideoCompositionRequest's: true only when made with a part completion.
    bool takesParts() const { return bool(partCompletion_); }
    QImage newPartBuffer(QSize size) const;
    void finish(QImage image);
    void finishPart(QImage part, QPoint at, QImage still);
    void finishWithError(const QString& message);

private:
    QImage source_;
    DrawnSourcePtr drawn_;
    MediaTime time_;
    QSize renderSize_;
    Completion completion_;
    PartCompletion partCompletion_;
    std::atomic<bool> finished_{false};
};
// Called on worker threads, several at once; it must finish the request (usually before returning).
using VideoCompositionFilterHandler = std::function<void(VideoCompositionFilterRequest& request)>;

// How a composition's video becomes pictures: a render size, a frame rate, and either a custom compositor
// with instructions tiling the timeline, or a filter handler.
class VideoComposition {
public:
    QSize renderSize;
    MediaTime frameDuration = MediaTime(1, 30);
    std::vector<VideoCompositionInstructionPtr> instructions;
    // Makes the compositor; called once by every reader (a player, an export), as each needs its own.
    std::function<std::shared_ptr<VideoCompositor>()> customCompositor;
    VideoCompositionFilterHandler filterHandler;
    // For a reader that converts every frame (an export): how the output frame at a time draws a source
    // picture of a size (as decoded, unturned), when that is one fixed shrink (the same object for every
    // time it is the same); null otherwise. The reader then converts such pictures at the size they are
    // drawn and says so with each request.
    std::function<DrawnSourcePtr(QSize sourceSize, const MediaTime& time)> drawnSource;

    // The filter form over the composition's first video track.
    static VideoComposition withFilterHandler(const Composition& composition,
                                              VideoCompositionFilterHandler handler);

    bool isFilterForm() const { return bool(filterHandler); }
    // The instruction in force at t (the last one starting at or before t when none covers it).
    VideoCompositionInstructionPtr instructionAt(const MediaTime& t) const;
    // A sentence naming what is wrong, or empty when the composition can be drawn.
    QString validate() const;
};

} // namespace brisma
