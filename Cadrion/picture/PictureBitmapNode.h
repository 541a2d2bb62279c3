#pragma once

// The bitmap node: 8-bit pixels of a caller's or a baked buffer, with the pyramid the warps shrink it
// through, made on first need and shared by every later render.
// A bake's bitmap exists (its bytes, its levels laid out) before its pixels are drawn: until bm.pending
// has finished, nobody reads them (nor the levels the bake makes) but after awaitPixels(). A render waits
// before it reads one: in its plan for the bitmaps a barrier reads, in its tiles for those only tiles read
// (a tile that reaches one is drawn after the bake); pyramid() and pyramids() wait before they grow levels.
#include "Cadrion/picture/PictureSampling.h"

#include <atomic>
#include <mutex>
#include <utility>
#include <vector>

namespace brisma::picture_detail {

struct BitmapNode final : Node {
    Bitmap bm;
    int ox, oy;
    mutable std::mutex mipLock;
    mutable std::atomic<int> mipCount{0}; // levels ready, published after they are written
    mutable Pyramid<uint8_t> mips;

    BitmapNode(Bitmap b, int x, int y) : bm(std::move(b)), ox(x), oy(y) {
        extent = QRectF(ox, oy, bm.width, bm.height);
        finish();
        mips.levels[0] = grid();
        if (bm.pending && bm.pending->finished()) bm.pending.reset();
        hasBarrier = bm.pending != nullptr; // planned, so that a render waits for the pixels
    }
    Grid grid() const { return {bm.row0, bm.stride, bm.width, bm.height}; }

    // Whether levels up to maxLevel are still to make (none is below a single pixel).
    bool lacks(int maxLevel) const {
        const int n = mipCount.load(std::memory_order_acquire);
        return n <= maxLevel &&
               !(n > 0 && mips.levels[size_t(n - 1)].w <= 1 && mips.levels[size_t(n - 1)].h <= 1);
    }

    const PoolWork* pendingPixels() const override {
        return bm.pending && !bm.pending->finished() ? bm.pending.get() : nullptr;
    }
    // Returns once the pixels are drawn, drawing some of them here while they are not.
    void awaitPixels() const {
        if (bm.pending) bm.pending->wait();
    }

    // Levels 0 .. maxLevel, made on first need (in parallel) and shared by every later render.
    Levels pyramid(int maxLevel, int maxThreads) const {
        int n = mipCount.load(std::memory_order_acquire);
        if (lacks(maxLevel)) {
            awaitPixels();
            std::lock_guard lock(mipLock);
            if (bm.bgra)
                growPyramid<kBGRA8, uint8_t>(mips, grid(), maxLevel, maxThreads);
            else
                growPyramid<kRGBA8, uint8_t>(mips, grid(), maxLevel, maxThreads);
            mipCount.store(mips.count, std::memory_order_release);
            n = mips.count;
        }
        return {mips.levels.data(), std::max(1, n)};
    }

    // The levels of several bitmaps (up to the level paired with each), each phase's bands of all of them
    // handed out together: small bitmaps made one after another would each be a pool phase of their own.
    static void pyramids(std::vector<std::pair<const BitmapNode*, int>> wanted, int maxThreads);

    bool storeBytes(const IRect& r, const ByteRows& out) const override {
        const IRect in = intersect(r, bounds);
        zeroBytesOutside(r, in, out);
        for (int y = in.y; y < in.top(); ++y)
            copyPixels(bm.row0 + qsizetype(y - oy) * bm.stride + qsizetype(in.x - ox) * 4, in.w,
                       bm.bgra != out.bgra, out.row(r, y) + qsizetype(in.x - r.x) * 4);
        return true;
    }

    void render(const Ctx&, const IRect& r, float* dst, int stride) const override {
        zeroOutside(r, bounds, dst, stride);
        const IRect in = intersect(r, bounds);
        if (in.empty()) return;
        for (int y = in.y; y < in.top(); ++y) {
            const uint8_t* s = bm.row0 + qsizetype(y - oy) * bm.stride + qsizetype(in.x - ox) * 4;
            float* o = rowPtr(dst, stride, y - r.y) + 4 * (in.x - r.x);
            bytesToFloats(s, in.w, bm.bgra, o);
        }
    }
};

} // namespace brisma::picture_detail
