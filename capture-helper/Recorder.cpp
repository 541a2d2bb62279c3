/*
 * Connects the selected device to the previews and to the movie being recorded. Public calls and
 * source callbacks post their work to queue_, where the recording state is changed. Each picture
 * may start a requested movie, is appended to the running one and may then become a preview, which
 * is encoded on a second queue. Stopping hands the movie over to finish in the background, and its
 * result is sent from the writer's thread.
 */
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
    queue_.post([this] { source_.reset(); });
}

void Recorder::select(const std::string& id) {
    if (current_ == id) return;
    // Kept even when opening fails: selecting the same id again does nothing.
    current_ = id;
    queue_.post([this, id] { openDevice(id); });
}

void Recorder::openDevice(const std::string& id) {
    // The session loses its input first; a failed selection leaves it without one.
    if (source_) {
        source_->stop();
        source_.reset();
    }
    // Work from the previous source may still be waiting in queue_. It carries the old number, so
    // the handlers ignore it and no picture of the old device reaches the new one's movie or
    // preview.
    ++generation_;
    // Each device has its own clock: the preview throttle starts afresh.
    lastPreview_.reset();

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
    source_ = std::move(source);
    const uint64_t generation = generation_;
    source_->start(
        [this, generation](FramePtr picture, MediaTime time) {
            queue_.post([this, generation, picture = std::move(picture), time] {
                handlePicture(generation, picture, time);
            });
        },
        [this, generation](FramePtr sound, MediaTime time) {
            queue_.post(
                [this, generation, sound = std::move(sound), time] { handleSound(generation, sound, time); });
        });
}

void Recorder::record(const std::string& path, bool sound) {
    // A relative path is taken from the helper's working folder, and "R" names the same file.
    std::string absolute = path;
    if (!path.empty() && path.front() != '/')
        absolute = QFileInfo(QString::fromStdString(path)).absoluteFilePath().toStdString();
    // Only noted here: the movie needs the size and time of a picture, so the next one to arrive
    // starts it.
    queue_.post([this, asked = Asked{absolute, sound}] { asked_ = asked; });
}

void Recorder::stop() {
    queue_.post([this] { finishRecording(); });
}

void Recorder::handleSound(uint64_t generation, FramePtr sound, MediaTime time) {
    if (generation != generation_) return;
    if (writer_ && writer_->hasSound() && writer_->isWriting())
        writer_->appendSound(std::move(sound), time);
}

void Recorder::handlePicture(uint64_t generation, FramePtr picture, MediaTime time) {
    if (generation != generation_) return;
    if (asked_ && !writer_) {
        // Copied, because startWriter clears asked_ while still using the request.
        const Asked asked = *asked_;
        startWriter(asked, picture, time);
    }
    // Moves only for pictures the writer accepted, so the end of the movie isn't set by a dropped
    // one.
    if (writer_ && writer_->isWriting() && writer_->appendPicture(picture, time)) lastVideo_ = time;
    preview(picture, time);
}

void Recorder::startWriter(const Asked& asked, const FramePtr& first, MediaTime time) {
    // Cleared first, so a failed start reports one error instead of trying again with each
    // picture.
    asked_.reset();
    MovieWriter::Started started =
        MovieWriter::start(asked.path, *first, time, asked.sound && source_ && source_->hasSound());
    if (!started.writer) {
        sendText('E', started.error);
        return;
    }
    writer_ = std::move(started.writer);
    lastVideo_.reset();
}

void Recorder::finishRecording() {
    asked_.reset();
    if (!writer_) {
        sendText('E', nothingRecorded);
        return;
    }
    std::shared_ptr<MovieWriter> writer = std::move(writer_);
    writer_.reset();
    // Keeps the writer alive until its callback has run, while writer_ is free for another
    // recording.
    finishing_.push_back(writer);
    MovieWriter* finished = writer.get();
    writer->finish(lastVideo_, [this, finished](std::optional<std::string> error) {
        // On the writer's own thread, like the platform's completion.
        if (error)
            sendText('E', *error);
        else
            sendText('R', finished->path());
        // Erasing the last reference destroys the writer, which joins its thread. That can't
        // happen in this callback, which runs on that very thread, so it is posted.
        queue_.post([this, finished] {
            std::erase_if(finishing_, [finished](const auto& w) { return w.get() == finished; });
        });
    });
}

void Recorder::preview(const FramePtr& picture, MediaTime time) {
    // With a 60 Hz source the next picture is 1/60 s later and skipped; the one after is exactly
    // 1/30 s later and passes.
    if (lastPreview_ && lessThanPeriod(*lastPreview_, time, 30)) return;
    // At most one preview is in work, so a slow encoder causes skipped previews rather than a
    // growing backlog.
    if (previewBusy_) return;
    lastPreview_ = time;
    previewBusy_ = true;
    previewQueue_.post([this, picture] {
        if (std::optional<std::string> jpeg = encoder_.encode(*picture)) sendFrame('F', *jpeg);
        // Posted back so that the flag is read and changed only in work run from queue_.
        queue_.post([this] { previewBusy_ = false; });
    });
}

} // namespace brisma::capture
