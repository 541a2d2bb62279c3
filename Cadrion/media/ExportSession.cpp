#include "Cadrion/media/ExportSession.h"

#include "Cadrion/media/AvSupport.h"
#include "Cadrion/media/CompositionAudioReader.h"
#include "Cadrion/media/ExportEncoders.h"
#include "Cadrion/media/ExportFramePool.h"
#include "Cadrion/media/ExportMuxer.h"
#include "Cadrion/media/ExportSound.h"
#include "Cadrion/media/FrameConverter.h"
#include "Cadrion/media/FrameHandoff.h"
#include "Cadrion/media/FreeMemory.h"
#include "Cadrion/media/VideoCompositionReader.h"

#include <QFile>
#include <QPainter>
#include <chrono>
#include <thread>

namespace brisma {

namespace {

// Both sides even: 4:2:0 needs it.
QSize evenSize(QSize s) {
    return QSize(std::max(2, s.width() & ~1), std::max(2, s.height() & ~1));
}

// For a session given no video composition: the first video track upright at its own size, on black.
VideoComposition plainVideo(const Composition& composition) {
    VideoComposition video =
        VideoComposition::withFilterHandler(composition, [](VideoCompositionFilterRequest& request) {
            QImage out(request.renderSize(), QImage::Format_RGBA8888_Premultiplied);
            out.fill(Qt::black);
            if (!request.sourceImage().isNull()) {
                QPainter p(&out);
                p.setRenderHint(QPainter::SmoothPixmapTransform);
                p.drawImage(QRect(QPoint(0, 0), request.renderSize()), request.sourceImage());
            }
            request.finish(out);
        });
    video.renderSize = evenSize(video.renderSize);
    return video;
}

// The picture side: every output frame composed, converted for the encoder and handed over, until the end,
// a failure or a cancel.
void producePictures(VideoCompositionReader& reader, QSize size, FrameHandoff& handoff,
                     const std::atomic<bool>& cancelled) {
    EncoderFrameConverter converter(size, AV_PIX_FMT_YUV420P, 4);
    ExportFramePool frames(size);
    QString error;
    for (;;) {
        std::optional<ComposedFrame> composed = reader.next();
        if (!composed) break;
        if (!composed->isValid()) {
            if (!composed->cancelled && !cancelled)
                error = composed->error.isEmpty() ? QStringLiteral("This frame couldn't be drawn.")
                                                  : composed->error;
            break;
        }
        av::FramePtr frame = frames.take();
        const bool converted =
            frame && (composed->still.isNull() ? converter.convert(composed->image, frame.get())
                                               : converter.convertOver(composed->still, composed->image,
                                                                       composed->at, frame.get()));
        if (!converted) {
            error = QStringLiteral("A frame of the video could not be converted for the encoder.");
            break;
        }
        composed.reset(); // the RGBA pictures are no longer needed
        if (!handoff.push(std::move(frame))) break;
    }
    handoff.end(error);
}

// The picture side's thread, stopped and joined however the encoder's loop ends.
class PictureThread {
public:
    PictureThread(VideoCompositionReader& reader, QSize size, FrameHandoff& handoff,
                  const std::atomic<bool>& cancelled)
        : reader_(reader), handoff_(handoff), thread_([&reader, size, &handoff, &cancelled] {
              producePictures(reader, size, handoff, cancelled);
          }) {}
    ~PictureThread() {
        handoff_.stop();
        if (!handoff_.hasEnded()) reader_.cancel();
        thread_.join();
    }
    PictureThread(const PictureThread&) = delete;
    PictureThread& operator=(const PictureThread&) = delete;

private:
    VideoCompositionReader& reader_;
    FrameHandoff& handoff_;
    std::thread thread_;
};

} // namespace

ExportEncoderSettings ExportEncoderSettings::forPreset(ExportPreset preset) {
    ExportEncoderSettings s;
    switch (preset) {
    case ExportPreset::H264HighestQuality:
        s.encoder = QStringLiteral("libx264");
        s.speed = QStringLiteral("medium");
        s.crf = 18;
        s.profile = QStringLiteral("high");
        s.tag = QStringLiteral("avc1");
        break;
    case ExportPreset::HEVCHighestQuality:
        s.encoder = QStringLiteral("libx265");
        s.speed = QStringLiteral("fast");
        s.crf = 20;
        s.profile = QStringLiteral("main");
        s.tag = QStringLiteral("hvc1");
        break;
    }
    return s;
}

ExportSession::ExportSession(Composition composition, ExportPreset preset)
    : composition_(std::move(composition)), settings_(ExportEncoderSettings::forPreset(preset)) {}

ExportSession::~ExportSession() {
    cancelExport();
    waitUntilFinished();
}

void ExportSession::setVideoComposition(VideoComposition video) {
    video_ = std::move(video);
}

void ExportSession::setOutputPath(const QString& path) {
    outputPath_ = path;
}

void ExportSession::setEncoderSettings(const ExportEncoderSettings& settings) {
    settings_ = settings;
}

void ExportSession::setFramesInFlight(int frames) {
    framesInFlight_ = std::max(1, frames);
}

void ExportSession::setProgressHandler(std::function<void(double)> handler, double interval) {
    progressHandler_ = std::move(handler);
    progressInterval_ = std::max(0.0, interval);
}

void ExportSession::exportAsynchronously(std::function<void()> completion) {
    waitUntilFinished();
    thread_ = std::thread([this, completion = std::move(completion)] {
        run();
        if (completion) completion();
    });
}

bool ExportSession::exportNow() {
    return run();
}

void ExportSession::waitUntilFinished() {
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

void ExportSession::cancelExport() {
    cancelled_ = true;
    std::lock_guard lock(mutex_);
    if (cancelReader_) cancelReader_();
}

QString ExportSession::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

void ExportSession::fail(const QString& message) {
    {
        std::lock_guard lock(mutex_);
        if (error_.isEmpty()) error_ = message;
    }
    status_ = Status::Failed;
}

bool ExportSession::finishFailed(const QString& message) {
    // The muxer removes its part when it goes; the target was never touched.
    if (cancelled_) {
        status_ = Status::Cancelled;
        return false;
    }
    fail(message);
    return false;
}

// An export's pictures come and go as playback's do: large ones get mappings of their own, and what the run
// freed goes back to the system when it ends, or each export would leave hundreds of megabytes resident.
// The encoder's pictures stay on small pages, or the first export of a process waits for fresh huge ones.
bool ExportSession::run() {
    mapLargeBlocksApart();
    keepToSmallPages();
    const bool done = encodeAll();
    returnFreeMemory();
    return done;
}

bool ExportSession::encodeAll() {
    const PaddedImage::Reuse reuse; // every frame's pictures have the same few sizes
    status_ = Status::Exporting;
    progress_ = 0.0;
    if (outputPath_.isEmpty()) return finishFailed(QStringLiteral("The export has no file to write to."));
    if (cancelled_) return finishFailed({});

    const VideoComposition video = video_ ? *video_ : plainVideo(composition_);
    if (!video.renderSize.isEmpty() && (video.renderSize.width() % 2 || video.renderSize.height() % 2))
        return finishFailed(
            QStringLiteral("A picture of %1 × %2 pixels cannot be exported: both sides must be even.")
                .arg(video.renderSize.width())
                .arg(video.renderSize.height()));

    VideoCompositionReaderOptions readerOptions;
    readerOptions.framesInFlight = framesInFlight_;
    readerOptions.framesAsParts = true;
    VideoCompositionReader reader(composition_, video, readerOptions);
    if (!reader.error().isEmpty()) return finishFailed(reader.error());
    {
        std::lock_guard lock(mutex_);
        cancelReader_ = [&reader] { reader.cancel(); };
    }
    struct ClearCancel {
        ExportSession* self;
        ~ClearCancel() {
            std::lock_guard lock(self->mutex_);
            self->cancelReader_ = nullptr;
        }
    } clearCancel{this};
    if (cancelled_) reader.cancel();

    const int64_t frameCount = reader.frameCount();
    if (frameCount <= 0)
        return finishFailed(QStringLiteral("There is nothing to export: the video is empty."));
    CompositionAudioReader audio(composition_);

    // The file, its encoders and their streams.
    ExportMuxer muxer;
    QString error = muxer.create(outputPath_);
    if (!error.isEmpty()) return finishFailed(error);
    const av::CodecPtr vc =
        openVideoEncoder(settings_, video.renderSize, video.frameDuration, muxer.wantsGlobalHeader(), &error);
    if (!vc) return finishFailed(error);
    AVStream* videoStream = muxer.addStream(vc.get(), settings_.tag);
    av::CodecPtr ac;
    std::optional<ExportSound> sound;
    if (audio.hasAudio()) {
        ac = openAudioEncoder(audio.format(), settings_.audioBitRate, muxer.wantsGlobalHeader(), &error);
        if (!ac) return finishFailed(error);
        sound.emplace(audio, ac.get(), muxer.addStream(ac.get()), muxer);
    }
    if (error = muxer.start(); !error.isEmpty()) return finishFailed(error);

    int64_t written = 0;
    error = encodeFrames(reader, video.renderSize, vc.get(), videoStream, muxer, sound ? &*sound : nullptr,
                         audio.format().sampleRate, written);
    if (!error.isEmpty()) return finishFailed(error);
    if (cancelled_) return finishFailed({});
    if (written < frameCount)
        return finishFailed(QStringLiteral("The export stopped before the end of the video."));

    // The rest of the sound, what the encoders still hold, and the index.
    if (sound && !(error = sound->encodeUntil(-1)).isEmpty()) return finishFailed(error);
    avcodec_send_frame(vc.get(), nullptr);
    if (error = muxer.drain(vc.get(), videoStream); !error.isEmpty()) return finishFailed(error);
    if (sound && !(error = sound->finish()).isEmpty()) return finishFailed(error);
    // The last moment a cancel can keep the file from taking its name.
    if (cancelled_) return finishFailed({});
    if (error = muxer.finish(); !error.isEmpty()) return finishFailed(error);
    // Status first: whoever sees 1.0 then also sees the export completed.
    status_ = Status::Completed;
    progress_ = 1.0;
    if (progressHandler_) progressHandler_(1.0);
    return true;
}

// The encoder's loop: frames from the picture side (a few ahead on its own thread, so both overlap)
// encoded in order, the sound kept a frame ahead of the picture, progress reported. Stops at the end, on a
// failure (its sentence returned) or a cancel; `written` counts the frames encoded.
QString ExportSession::encodeFrames(VideoCompositionReader& reader, QSize size, AVCodecContext* vc,
                                    AVStream* videoStream, ExportMuxer& muxer, ExportSound* sound,
                                    int sampleRate, int64_t& written) {
    FrameHandoff handoff;
    PictureThread pictures(reader, size, handoff, cancelled_);
    const int64_t frameCount = reader.frameCount();
    const MediaTime oneFrame = reader.frameTime(1);
    auto lastReport = std::chrono::steady_clock::now() - std::chrono::hours(1);
    while (!cancelled_) {
        av::FramePtr frame = handoff.pop();
        if (!frame) return handoff.error();
        frame->pts = written;
        if (avcodec_send_frame(vc, frame.get()) < 0) return QStringLiteral("The video encoder failed.");
        if (QString error = muxer.drain(vc, videoStream); !error.isEmpty()) return error;
        ++written;
        // Keep the sound a frame ahead of the picture so the muxer interleaves without buffering much.
        const MediaTime videoEnd = reader.frameTime(written) + oneFrame;
        if (sound) {
            if (QString error = sound->encodeUntil(int64_t(videoEnd.seconds() * sampleRate));
                !error.isEmpty())
                return error;
        }
        progress_ = std::min(0.999, double(written) / double(frameCount));
        const auto now = std::chrono::steady_clock::now();
        if (progressHandler_ &&
            std::chrono::duration<double>(now - lastReport).count() >= progressInterval_) {
            lastReport = now;
            progressHandler_(progress_.load());
        }
    }
    return {};
}

} // namespace brisma
