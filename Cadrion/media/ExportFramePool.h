#pragma once

// The encoder's input frames of an export: BT.709 limited-range 4:2:0 pictures of one size whose memory
// comes back to the pool when the encoder and the hand-off are done with a frame, so a long export
// reuses the same few frames (the hand-off's, the one being converted and the one being encoded) instead
// of asking the system for fresh pages every frame. Made and used on the export's picture thread; the
// frames may be released on any thread, and may outlive the pool.

#include "Cadrion/media/AvSupport.h"

#include <QSize>

struct AVBufferPool;

namespace brisma {

class ExportFramePool {
public:
    explicit ExportFramePool(QSize size);
    ~ExportFramePool();
    ExportFramePool(const ExportFramePool&) = delete;
    ExportFramePool& operator=(const ExportFramePool&) = delete;

    // A frame of the size, its pixels undefined; null when out of memory.
    av::FramePtr take();

private:
    QSize size_;
    int linesize_[4] = {};
    size_t planeOffset_[4] = {};
    AVBufferPool* pool_ = nullptr;
};

} // namespace brisma
