#pragma once

#include "capture-helper/CaptureSource.h"
#include "capture-helper/MovieWriter.h"
#include "capture-helper/PreviewEncoder.h"
#include "capture-helper/SerialQueue.h"

#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace brisma::capture {

// The helper's one capture object: streams the selected phone, sends its pictures as "F" previews and
// records them (with sound when asked) into a movie. Commands arrive on the main thread; everything else
// runs on the capture queue, JPEG encoding on the preview queue and movie encoding on the writer's thread.
class Recorder {
public:
    Recorder();
    ~Recorder();

    void select(const std::string& id);
    void record(const std::string& path, bool sound);
    void stop();

private:
    struct Asked {
        std::string path;
        bool sound = false;
    };

    void openDevice(const std::string& id);
    void handlePicture(uint64_t generation, FramePtr picture, MediaTime time);
    void handleSound(uint64_t generation, FramePtr sound, MediaTime time);
    void startWriter(const Asked& asked, const FramePtr& first, MediaTime time);
    void finishRecording();
    void preview(const FramePtr& picture, MediaTime time);

    // Main thread.
    std::optional<std::string> current_;

    // Capture queue.
    std::unique_ptr<CaptureSource> source_;
    uint64_t generation_ = 0;
    std::optional<Asked> asked_;
    std::shared_ptr<MovieWriter> writer_;
    std::vector<std::shared_ptr<MovieWriter>> finishing_;
    std::optional<MediaTime> lastVideo_;
    std::optional<MediaTime> lastPreview_;
    bool previewBusy_ = false;

    // Preview queue.
    PreviewEncoder encoder_;

    // Declared last: their threads stop first, before the state they use goes away.
    SerialQueue previewQueue_{"com.brisma.capture.preview"};
    SerialQueue queue_{"com.brisma.capture"};
};

} // namespace brisma::capture
