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
        : m_pull(std::move(pull)), m_channels(channels), m_int16(int16) {}

    bool isSequential() const override { return true; }
    qint64 bytesAvailable() const override { return std::numeric_limits<qint32>::max(); }

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        const qint64 frameBytes = m_channels * (m_int16 ? 2 : 4);
        const qint64 frames = maxSize / frameBytes;
        if (frames <= 0) return 0;
        float* out = m_int16 ? scratch(frames) : reinterpret_cast<float*>(data);
        const int64_t got = std::clamp<int64_t>(m_pull(out, frames), 0, frames);
        std::fill(out + got * m_channels, out + frames * m_channels, 0.0f);
        if (m_int16) {
            auto* samples = reinterpret_cast<qint16*>(data);
            for (qint64 i = 0; i < frames * m_channels; ++i)
                samples[i] = qint16(std::lround(std::clamp(out[i], -1.0f, 1.0f) * 32767.0f));
        }
        return frames * frameBytes;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    float* scratch(qint64 frames) {
        m_scratch.resize(size_t(frames * m_channels));
        return m_scratch.data();
    }

    AudioOutput::Pull m_pull;
    int m_channels;
    bool m_int16;
    std::vector<float> m_scratch;
};

// The sink lives on a thread with an event loop of its own: Qt Multimedia feeds a pull-mode sink from
// timers of the thread it belongs to, so a busy GUI thread cannot starve the sound.
class DeviceAudioOutput final : public AudioOutput {
public:
    explicit DeviceAudioOutput(QAudioDevice device) : m_device(std::move(device)) {
        m_thread.setObjectName(QStringLiteral("Player sound"));
        m_thread.start(QThread::TimeCriticalPriority);
        m_host = new QObject;
        m_host->moveToThread(&m_thread);
    }
    ~DeviceAudioOutput() override {
        stop();
        QMetaObject::invokeMethod(
            m_host, [host = m_host] { delete host; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }

    bool start(const AudioFormat& format, Pull pull) override {
        stop();
        bool ok = false;
        QMetaObject::invokeMethod(
            m_host,
            [&] {
                QAudioFormat wanted;
                wanted.setSampleRate(format.sampleRate);
                wanted.setChannelCount(format.channels);
                wanted.setSampleFormat(QAudioFormat::Float);
                bool int16 = false;
                if (!m_device.isFormatSupported(wanted)) {
                    wanted.setSampleFormat(QAudioFormat::Int16);
                    int16 = true;
                    if (!m_device.isFormatSupported(wanted)) return;
                }
                m_played = 0;
                m_source = new PullDevice(std::move(pull), format.channels, int16);
                m_source->open(QIODevice::ReadOnly);
                m_sink = new QAudioSink(m_device, wanted);
                m_sink->setBufferSize(wanted.bytesForDuration(80000));
                m_sink->start(m_source);
                if (m_sink->error() != QAudio::NoError) {
                    teardown();
                    return;
                }
                m_poll = new QTimer;
                m_poll->setTimerType(Qt::PreciseTimer);
                m_poll->setInterval(4);
                QObject::connect(m_poll, &QTimer::timeout, [this] {
                    if (m_sink) m_played = double(m_sink->processedUSecs()) / 1e6;
                });
                m_poll->start();
                ok = true;
            },
            Qt::BlockingQueuedConnection);
        return ok;
    }

    void stop() override {
        QMetaObject::invokeMethod(
            m_host, [this] { teardown(); }, Qt::BlockingQueuedConnection);
    }

    double playedSeconds() const override { return m_played.load(); }

private:
    void teardown() {
        delete m_poll;
        m_poll = nullptr;
        if (m_sink) m_sink->stop();
        delete m_sink;
        m_sink = nullptr;
        delete m_source;
        m_source = nullptr;
    }

    QAudioDevice m_device;
    QThread m_thread;
    QObject* m_host = nullptr;
    // Used on m_thread only.
    QAudioSink* m_sink = nullptr;
    PullDevice* m_source = nullptr;
    QTimer* m_poll = nullptr;
    std::atomic<double> m_played{0};
};

} // namespace

std::unique_ptr<AudioOutput> makeDeviceAudioOutput() {
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) return nullptr;
    return std::make_unique<DeviceAudioOutput>(device);
}

} // namespace brisma
