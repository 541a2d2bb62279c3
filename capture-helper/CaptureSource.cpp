/*
 * Picks the function that opens a device from its kind, and wraps raw frames in shared pointers
 * that free them.
 */
#include "capture-helper/CaptureSource.h"

namespace brisma::capture {

// Takes ownership of the frame. av_frame_free wants the address of a non-const pointer, hence the
// cast and the local copy.
FramePtr adoptFrame(AVFrame* frame) {
    return FramePtr(frame, [](const AVFrame* f) {
        AVFrame* owned = const_cast<AVFrame*>(f);
        av_frame_free(&owned);
    });
}

std::unique_ptr<CaptureSource> openSource(const CaptureDevice& device) {
    switch (device.kind) {
    case CaptureDevice::Kind::Simulated:
        return openSimulatedPhone();
    case CaptureDevice::Kind::Video4Linux:
        return openVideo4Linux(device);
    }
    return nullptr;
}

} // namespace brisma::capture
