#pragma once

#include "Cadrion/media/Composition.h"
#include "Cadrion/media/VideoComposition.h"

#include <QString>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

struct AVCodecContext;
struct AVStream;

namespace brisma {

class ExportMuxer;
class ExportSound;
class VideoCompositionReader;

// What an export writes: the video encoder and its settings. Sound is always AAC, the file MPEG-4 with
// its index at the front.
enum class ExportPreset {
    H264HighestQuality, // libx264, High profile, 8-bit 4:2:0, BT.709, CRF 18
    HEVCHighestQuality, // libx265, Main profile, 8-bit 4:2:0, BT.709, CRF 20, tagged hvc1
};

struct ExportEncoderSettings {
    QString encoder; // "libx264" or "libx265"
    QString speed;   // the encoder's preset
    int crf = 18;
    QString profile; // "high", "main"
    QString tag;     // the MPEG-4 sample entry: "avc1" or "hvc1"
    int audioBitRate = 192000;

    static ExportEncoderSettings forPreset(ExportPreset preset);
};

// Renders a composition through its video composition and writes an MPEG-4 file. Every output frame is
// pulled through the compositor in order with several in flight; video is converted to BT.709 limited
// range 4:2:0 and encoded, the composition's mixed sound encoded as AAC, and the file finished with its
// index moved to the front. The file takes its name only when complete: a cancelled or failed export
// leaves no part and no file of its own behind, and any older file of that name as it was.
class ExportSession {
public:
    enum class Status { Waiting, Exporting, Completed, Failed, Cancelled };

    ExportSession(Composition composition, ExportPreset preset);
    ~ExportSession(); // cancels a running export and waits for it
    ExportSession(const ExportSession&) = delete;
    ExportSession& operator=(const ExportSession&) = delete;

    // Without one, the first video track is written upright at its own size.
    void setVideoComposition(VideoComposition video);
    void setOutputPath(const QString& path);
    void setEncoderSettings(const ExportEncoderSettings& settings); // instead of the preset's
    void setFramesInFlight(int frames);
    // Called on the export's thread about every `interval` seconds with the fraction done (below 1), and
    // exactly once with 1.0 when the file is complete; never with 1.0 after a failure or a cancel.
    void setProgressHandler(std::function<void(double)> handler, double interval = 0.1);

    // Runs on a thread of its own; `completion` is called there once the export ended in any way.
    void exportAsynchronously(std::function<void()> completion);
    // Runs on the calling thread. True when the file was written.
    bool exportNow();
    void waitUntilFinished();
    // Safe from any thread; the export stops after the frame being encoded.
    void cancelExport();

    Status status() const { return status_.load(); }
    // 0 to 1; it reaches 1 only when the file is complete.
    double progress() const { return progress_.load(); }
    // A sentence for the user when the export failed.
    QString error() const;
    QString outputPath() const { return outputPath_; }

private:
    bool run();
    bool encodeAll();
    QString encodeFrames(VideoCompositionReader& reader, QSize size, AVCodecContext* vc,
                         AVStream* videoStream, ExportMuxer& muxer, ExportSound* sound, int sampleRate,
                         int64_t& written);
    // The status becomes Cancelled after a cancel, else Failed with `message`.
    bool finishFailed(const QString& message);
    void fail(const QString& message);

    Composition composition_;
    std::optional<VideoComposition> video_;
    ExportEncoderSettings settings_;
    QString outputPath_;
    // Two keep the compositor's workers busy while the encoder runs: each frame's tiles spread over every
    // core, and a flat phone's frame costs little more than resampling its recording once. Every frame more
    // holds its source, its canvas and the picture layer's scratch, some 70 MB at 1080p, for no speed.
    int framesInFlight_ = 2;
    std::function<void(double)> progressHandler_;
    double progressInterval_ = 0.1;

    std::atomic<Status> status_{Status::Waiting};
    std::atomic<double> progress_{0.0};
    std::atomic<bool> cancelled_{false};
    mutable std::mutex mutex_;
    QString error_;
    std::function<void()> cancelReader_; // guarded by mutex_
    std::thread thread_;
};

} // namespace brisma
