#pragma once

#include "capture-helper/DeviceDiscovery.h"
#include "capture-helper/MediaTime.h"

#include <functional>
#include <memory>

extern "C" {
#include <libavutil/frame.h>
}

namespace brisma::capture {

// Pictures and sound are shared read-only between the movie writer and the preview.
using FramePtr = std::shared_ptr<const AVFrame>;
FramePtr adoptFrame(AVFrame* frame);

// The stream of one opened device. Handlers are called on the source's own threads and must not block.
class CaptureSource {
public:
    using Handler = std::function<void(FramePtr, MediaTime)>;
    virtual ~CaptureSource() = default;

    // Pictures are video frames; sound is planar float, 48 kHz, stereo.
    virtual void start(Handler pictures, Handler sound) = 0;
    // Stops delivering; no handler runs after it returns.
    virtual void stop() = 0;
    virtual bool hasSound() const = 0;
};

// Opens the device at its largest picture size; nothing when it cannot be opened.
std::unique_ptr<CaptureSource> openSource(const CaptureDevice& device);

std::unique_ptr<CaptureSource> openSimulatedPhone();
std::unique_ptr<CaptureSource> openVideo4Linux(const CaptureDevice& device);

} // namespace brisma::capture
