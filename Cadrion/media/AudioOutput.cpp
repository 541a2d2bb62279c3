/*
 * Plays what a pull function gives on a sound device, from a thread that runs its own event loop.
 * PullDevice turns the sink's byte requests into pull calls; DeviceAudioOutput owns the thread and
 * handles the sink there through blocking calls, so start() and stop() must not be called from
 * that thread. A timer on it copies the sink's progress into an atomic, which lets playedSeconds()
 * answer from elsewhere without waiting.
 */
#include "Cadrion/media/AudioOutput.h"

#include <QAudioDevice>
#include <QAudioFormat>
#include <QAudioSink>
#include <QIODevice>
#include <QMediaDevices>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <limits>
#include <vector>

namespace brisma {

namespace {

// Hands the sink what the pull function gives, padded with silence so the device never runs dry (its
// clock keeps going to the end of the item and past a slow decode).
class PullDevice final : public QIODevice {
public:
    PullDevice(AudioOutput::Pull pull, int channels, bool int16)
        : pull_(std::move(pull)), channels_(channels), int16_(int16) {}

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return std::numeric_limits<qint32>::max(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        const qint64 frameBytes = channels_ * (int16_ ? 2 : 4);
        // Whole frames only: 4102 bytes of 16-bit stereo hold 1025 frames, and 4100 bytes are
        // written.
        const qint64 frames = maxSize / frameBytes;
        if (frames <= 0) return 0;
        float* out = int16_ ? scratch(frames) : reinterpret_cast<float*>(data);
        // The clamp stops a negative or too large count from the pull function from sending the
        // fill outside the buffer.
        const int64_t got = std::clamp<int64_t>(pull_(out, frames), 0, frames);
        std::fill(out + got * channels_, out + frames * channels_, 0.0f);
        if (int16_) {
            auto* samples = reinterpret_cast<qint16*>(data);
            for (qint64 i = 0; i < frames * channels_; ++i)
                samples[i] = qint16(std::lround(std::clamp(out[i], -1.0f, 1.0f) * 32767.0f));
        }
        // The padding is counted too, so a pull that gives nothing still looks like a full read to
        // the sink.
        return frames * frameBytes;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    float* scratch(qint64 frames) {
        scratch_.resize(size_t(frames * channels_));
        return scratch_.data();
    }

    AudioOutput::Pull pull_;
    int channels_;
    bool int16_;
    std::vector<float> scratch_;
};

// The sink lives on a thread with an event loop of its own: Qt Multimedia feeds a pull-mode sink from
// timers of the thread it belongs to, so a busy GUI thread cannot starve the sound.
class DeviceAudioOutput final : public AudioOutput {
public:
    explicit DeviceAudioOutput(QAudioDevice device) : device_(std::move(device)) {
        thread_.setObjectName(QStringLiteral("Player sound"));
        thread_.start(QThread::TimeCriticalPriority);
        host_ = new QObject;
        host_->moveToThread(&thread_);
    }
    ~DeviceAudioOutput() override {
        stop();
        // The host is deleted on its own thread while the event loop still runs, so this comes
        // before quit(); after it, the blocking call would wait for ever.
        QMetaObject::invokeMethod(
            host_, [host = host_] { delete host; }, Qt::BlockingQueuedConnection);
        thread_.quit();
        thread_.wait();
    }

    bool start(const AudioFormat& format, Pull pull) override {
        stop();
        bool ok = false;
        // The lambda borrows format, pull and ok by reference, which holds because the call blocks
        // until it has run.
        QMetaObject::invokeMethod(
            host_,
            [&] {
                QAudioFormat wanted;
                wanted.setSampleRate(format.sampleRate);
                wanted.setChannelCount(format.channels);
                wanted.setSampleFormat(QAudioFormat::Float);
                bool int16 = false;
                // Float samples go to the sink unconverted; 16-bit is the fallback, and with
                // neither on offer start() returns false before pull is taken.
                if (!device_.isFormatSupported(wanted)) {
                    wanted.setSampleFormat(QAudioFormat::Int16);
                    int16 = true;
                    if (!device_.isFormatSupported(wanted)) return;
                }
                played_ = 0;
                source_ = new PullDevice(std::move(pull), format.channels, int16);
                source_->open(QIODevice::ReadOnly);
                sink_ = new QAudioSink(device_, wanted);
                // 80000 µs: at 48000 Hz in float stereo that is 3840 frames, or 30720 bytes.
                sink_->setBufferSize(wanted.bytesForDuration(80000));
                sink_->start(source_);
                if (sink_->error() != QAudio::NoError) {
                    teardown();
                    return;
                }
                poll_ = new QTimer;
                poll_->setTimerType(Qt::PreciseTimer);
                poll_->setInterval(4);
                QObject::connect(poll_, &QTimer::timeout, [this] {
                    if (sink_) played_ = double(sink_->processedUSecs()) / 1e6;
                });
                poll_->start();
                ok = true;
            },
            Qt::BlockingQueuedConnection);
        return ok;
    }

    void stop() override {
        QMetaObject::invokeMethod(
            host_, [this] { teardown(); }, Qt::BlockingQueuedConnection);
    }

    double playedSeconds() const override { return played_.load(); }

private:
    void teardown() {
        // The timer goes first because its tick reads sink_, and the sink goes before the source
        // it reads from. Cleared pointers let this run again with nothing to do, as happens when
        // start() calls stop() for the first time.
        delete poll_;
        poll_ = nullptr;
        if (sink_) sink_->stop();
        delete sink_;
        sink_ = nullptr;
        delete source_;
        source_ = nullptr;
    }

    QAudioDevice device_;
    QThread thread_;
    QObject* host_ = nullptr;
    // Used on thread_ only.
    QAudioSink* sink_ = nullptr;
    PullDevice* source_ = nullptr;
    QTimer* poll_ = nullptr;
    std::atomic<double> played_{0};
};

} // namespace

std::unique_ptr<AudioOutput> makeDeviceAudioOutput() {
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) return nullptr;
    return std::make_unique<DeviceAudioOutput>(device);
}

} // namespace brisma
