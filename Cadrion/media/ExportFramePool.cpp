/*
 * The constructor works out one layout, row lengths and plane offsets, and take() applies it to
 * each buffer it draws from the pool. A frame holds its three planes in one reference-counted
 * buffer, so releasing the last reference returns them together. If the layout can't be computed,
 * pool_ stays null and take() returns null.
 */
#include "Cadrion/media/ExportFramePool.h"

extern "C" {
#include <libavutil/buffer.h>
#include <libavutil/imgutils.h>
}

namespace brisma {

namespace {

// Rows aligned for the encoder's SIMD loads.
constexpr int kAlign = 64;

} // namespace

ExportFramePool::ExportFramePool(QSize size) : size_(size) {
    // A width of 1080 is padded to 1088, giving rows of 1088 bytes for luma and 544 for each
    // chroma plane.
    if (av_image_fill_linesizes(linesize_, AV_PIX_FMT_YUV420P, FFALIGN(size.width(), kAlign)) < 0) return;
    ptrdiff_t linesizes[4];
    for (int i = 0; i < 4; ++i)
        linesizes[i] = linesize_[i];
    size_t planes[4] = {};
    if (av_image_fill_plane_sizes(planes, AV_PIX_FMT_YUV420P, size.height(), linesizes) < 0) return;
    size_t total = 0;
    for (int i = 0; i < 4; ++i) {
        planeOffset_[i] = total;
        total += FFALIGN(planes[i], size_t(kAlign));
    }
    // The spare 64 bytes let take() round a buffer's start up to the boundary without the last
    // plane running past the end.
    pool_ = av_buffer_pool_init(total + kAlign, nullptr);
}

ExportFramePool::~ExportFramePool() {
    av_buffer_pool_uninit(&pool_); // frames still out keep their memory until they go
}

av::FramePtr ExportFramePool::take() {
    if (!pool_) return nullptr;
    av::FramePtr frame = av::makeFrame();
    if (!frame) return nullptr;
    frame->buf[0] = av_buffer_pool_get(pool_);
    if (!frame->buf[0]) return nullptr;
    uint8_t* base =
        reinterpret_cast<uint8_t*>(FFALIGN(reinterpret_cast<uintptr_t>(frame->buf[0]->data), kAlign));
    for (int i = 0; i < 3; ++i) {
        frame->data[i] = base + planeOffset_[i];
        frame->linesize[i] = linesize_[i];
    }
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = size_.width();
    frame->height = size_.height();
    frame->color_primaries = AVCOL_PRI_BT709;
    frame->color_trc = AVCOL_TRC_BT709;
    frame->colorspace = AVCOL_SPC_BT709;
    frame->color_range = AVCOL_RANGE_MPEG;
    return frame;
}

} // namespace brisma
