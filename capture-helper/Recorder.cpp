#include "capture-helper/Recorder.h"

#include "capture-helper/DeviceDiscovery.h"
#include "capture-helper/Frame.h"

#include <QFileInfo>

namespace brisma::capture {

namespace {
const char* const cantSelect = "This iPhone can't be recorded right now. Unlock it, then plug it in again.";
const char* const nothingRecorded = "Nothing was recorded. Check that the iPhone is unlocked.";
} // namespace

Recorder::Recorder() = default;

Recorder::~Recorder() {
    m_queue.post([this] { m_source.reset(); });
}

void Recorder::select(const std::string& id) {
    if (m_current == id) return;
    // Kept even when opening fails: selecting the same id again does nothing.
    m_current = id;
    m_queue.post([this, id] { openDevice(id); });
}

void Recorder::openDevice(const std::string& id) {
    // The session loses its input first; a failed selection leaves it without one.
    if (m_source) {
        m_source->stop();
        m_source.reset();
    }
    ++m_generation;
    // Each device has its own clock: the preview throttle starts afresh.
    m_lastPreview.reset();

    std::optional<CaptureDevice> device;
    for (CaptureDevice& candidate : discoverDevices()) {
        if (candidate.id == id) {
            device = std::move(candidate);
            break;
        }
    }
    std::unique_ptr<CaptureSource> source = device ? openSource(*device) : nullptr;
    if (!source) {
        sendText('E', cantSelect);
        return;
    }
    m_source = std::move(source);
    const uint64_t generation = m_generation;
    m_source->start(
        [this, generation](FramePtr picture, MediaTime time) {
            m_queue.post([this, generation, picture = std::move(picture), time] {
                handlePicture(generation, picture, time);
            });
        },
        [this, generation](FramePtr sound, MediaTime time) {
            m_queue.post(
                [this, generation, sound = std::move(sound), time] { handleSound(generation, sound, time); });
        });
}

void Recorder::record(const std::string& path, bool sound) {
    // A relative path is taken from the helper's working folder, and "R" names the same file.
    std::string absolute = path;
    if (!path.empty() && path.front() != '/')
        absolute = QFileInfo(QString::fromStdString(path)).absoluteFilePath().toStdString();
    m_queue.post([this, asked = Asked{absolute, sound}] { m_asked = asked; });
}

void Recorder::stop() {
    m_queue.post([this] { finishRecording(); });
}

void Recorder::handleSound(uint64_t generation, FramePtr sound, MediaTime time) {
    if (generation != m_generation) return;
    if (m_writer && m_writer->hasSound() && m_writer->isWriting())
        m_writer->appendSound(std::move(sound), time);
}

void Recorder::handlePicture(uint64_t generation, FramePtr picture, MediaTime time) {
    if (generation != m_generation) return;
    if (m_asked && !m_writer) {
        const Asked asked = *m_asked;
        startWriter(asked, picture, time);
    }
    if (m_writer && m_writer->isWriting() && m_writer->appendPicture(picture, time)) m_lastVideo = time;
    preview(picture, time);
}

void Recorder::startWriter(const Asked& asked, const FramePtr& first, MediaTime time) {
    m_asked.reset();
    MovieWriter::Started started =
        MovieWriter::start(asked.path, *first, time, asked.sound && m_source && m_source->hasSound());
    if (!started.writer) {
        sendText('E', started.error);
        return;
    }
    m_writer = std::move(started.writer);
    m_lastVideo.reset();
}

void Recorder::finishRecording() {
    m_asked.reset();
    if (!m_writer) {
        sendText('E', nothingRecorded);
        return;
    }
    std::shared_ptr<MovieWriter> writer = std::move(m_writer);
    m_writer.reset();
    m_finishing.push_back(writer);
    MovieWriter* finished = writer.get();
    writer->finish(m_lastVideo, [this, finished](std::optional<std::string> error) {
        // On the writer's own thread, like the platform's completion.
        if (error)
            sendText('E', *error);
        else
            sendText('R', finished->path());
        m_queue.post([this, finished] {
            std::erase_if(m_finishing, [finished](const auto& w) { return w.get() == finished; });
        });
    });
}

void Recorder::preview(const FramePtr& picture, MediaTime time) {
    if (m_lastPreview && lessThanPeriod(*m_lastPreview, time, 30)) return;
    if (m_previewBusy) return;
    m_lastPreview = time;
    m_previewBusy = true;
    m_previewQueue.post([this, picture] {
        if (std::optional<std::string> jpeg = m_encoder.encode(*picture)) sendFrame('F', *jpeg);
        m_queue.post([this] { m_previewBusy = false; });
    });
}

} // namespace brisma::capture
