// Rendering machinery: rectangles, recycled buffers and the tile loop.
#include "Cadrion/picture/PictureNode.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace brisma::picture_detail {

IRect intersect(const IRect& a, const IRect& b) {
    const int x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const int x1 = std::min(a.right(), b.right()), y1 = std::min(a.top(), b.top());
    if (x1 <= x0 || y1 <= y0) return {};
    return {x0, y0, x1 - x0, y1 - y0};
}

IRect unite(const IRect& a, const IRect& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    const int x0 = std::min(a.x, b.x), y0 = std::min(a.y, b.y);
    const int x1 = std::max(a.right(), b.right()), y1 = std::max(a.top(), b.top());
    return {x0, y0, x1 - x0, y1 - y0};
}

IRect outset(const IRect& r, int m) {
    if (r.empty()) return r;
    const qint64 x0 = std::max<qint64>(qint64(r.x) - m, -kBig), y0 = std::max<qint64>(qint64(r.y) - m, -kBig);
    const qint64 x1 = std::min<qint64>(qint64(r.right()) + m, kBig),
                 y1 = std::min<qint64>(qint64(r.top()) + m, kBig);
    return {int(x0), int(y0), int(x1 - x0), int(y1 - y0)};
}

IRect fromQRect(const QRect& r) {
    return {r.x(), r.y(), r.width(), r.height()};
}

static int clampCoord(double v) {
    return int(std::clamp(v, double(-kBig), double(kBig)));
}

IRect outwardBounds(const QRectF& e) {
    if (e.isEmpty() || !std::isfinite(e.x()) || !std::isfinite(e.y())) return {};
    if (Picture::isInfinite(e)) return {-kBig, -kBig, 2 * kBig, 2 * kBig};
    // A hair of tolerance so that arithmetic noise does not add a whole row of pixels.
    const int x0 = clampCoord(std::floor(e.left() + 1e-7)), y0 = clampCoord(std::floor(e.top() + 1e-7));
    const int x1 = clampCoord(std::ceil(e.right() - 1e-7)), y1 = clampCoord(std::ceil(e.bottom() - 1e-7));
    if (x1 <= x0 || y1 <= y0) return {};
    return {x0, y0, x1 - x0, y1 - y0};
}

IRect centreBounds(const QRectF& e) {
    if (e.isEmpty()) return {};
    if (Picture::isInfinite(e)) return {-kBig, -kBig, 2 * kBig, 2 * kBig};
    const int x0 = clampCoord(std::ceil(e.left() - 0.5)), y0 = clampCoord(std::ceil(e.top() - 0.5));
    const int x1 = clampCoord(std::ceil(e.right() - 0.5)), y1 = clampCoord(std::ceil(e.bottom() - 0.5));
    if (x1 <= x0 || y1 <= y0) return {};
    return {x0, y0, x1 - x0, y1 - y0};
}

void Node::finish() {
    bounds = outwardBounds(extent);
}

void zeroRect(float* dst, int stride, int w, int h) {
    if (w <= 0 || h <= 0) return;
    for (int y = 0; y < h; ++y)
        std::memset(dst + qsizetype(y) * stride, 0, sizeof(float) * 4 * size_t(w));
}

void zeroOutside(const IRect& r, const IRect& inner, float* dst, int stride) {
    const IRect in = intersect(r, inner);
    if (in.empty()) {
        zeroRect(dst, stride, r.w, r.h);
        return;
    }
    if (in == r) return;
    zeroRect(dst, stride, r.w, in.y - r.y);
    zeroRect(dst + qsizetype(in.top() - r.y) * stride, stride, r.w, r.top() - in.top());
    for (int y = in.y; y < in.top(); ++y) {
        float* row = dst + qsizetype(y - r.y) * stride;
        std::memset(row, 0, sizeof(float) * 4 * size_t(in.x - r.x));
        std::memset(row + 4 * (in.right() - r.x), 0, sizeof(float) * 4 * size_t(r.right() - in.right()));
    }
}

// ---- recycled float buffers ----

namespace {
// Blocks freed by earlier renders, kept up to a bound: renders at one size reuse the same few blocks.
struct BlockCache {
    static constexpr size_t kSmallest = size_t(1) << 18;    // floats: smaller blocks are cheap to make anew
    static constexpr size_t kKeptBytes = size_t(256) << 20; // at most this much is kept unused
    std::mutex m;
    std::vector<std::pair<size_t, float*>> free; // capacity, block
    size_t kept = 0;

    float* take(size_t n, size_t& capacity) {
        if (n >= kSmallest) {
            std::lock_guard lock(m);
            // The smallest block that fits, if it wastes less than half of itself.
            auto best = free.end();
            for (auto it = free.begin(); it != free.end(); ++it)
                if (it->first >= n && it->first <= 2 * n && (best == free.end() || it->first < best->first))
                    best = it;
            if (best != free.end()) {
                float* block = best->second;
                capacity = best->first;
                kept -= capacity * sizeof(float);
                free.erase(best);
                return block;
            }
        }
        capacity = n;
        return new float[n];
    }

    void give(float* block, size_t capacity) {
        const size_t bytes = capacity * sizeof(float);
        if (capacity >= kSmallest && bytes <= kKeptBytes) {
            std::lock_guard lock(m);
            // The oldest blocks make room for the newest.
            while (kept + bytes > kKeptBytes && !free.empty()) {
                kept -= free.front().first * sizeof(float);
                delete[] free.front().second;
                free.erase(free.begin());
            }
            free.push_back({capacity, block});
            kept += bytes;
            return;
        }
        delete[] block;
    }
};

BlockCache& blockCache() {
    static BlockCache* cache = new BlockCache; // outlives every buffer, even at exit
    return *cache;
}
} // namespace

void FloatBuffer::allocate(size_t n) {
    release();
    data_ = blockCache().take(n, capacity_);
    size_ = n;
}

void FloatBuffer::release() {
    if (data_) blockCache().give(data_, capacity_);
    data_ = nullptr;
    size_ = capacity_ = 0;
}

// ---- scratch ----

namespace {
struct ScratchStack {
    std::vector<std::unique_ptr<float[]>> blocks;
    std::vector<size_t> sizes;
    size_t depth = 0;
};
thread_local ScratchStack tScratch;
} // namespace

Scratch::Scratch(size_t floats) {
    auto& s = tScratch;
    if (s.blocks.size() <= s.depth) {
        s.blocks.emplace_back();
        s.sizes.push_back(0);
    }
    if (s.sizes[s.depth] < floats) {
        // Grow with headroom so that tiles of slightly different sizes reuse one block.
        const size_t n = std::max(floats, s.sizes[s.depth] * 3 / 2);
        s.blocks[s.depth].reset(new float[n]);
        s.sizes[s.depth] = n;
    }
    p_ = s.blocks[s.depth].get();
    ++s.depth;
}

Scratch::~Scratch() {
    auto& s = tScratch;
    --s.depth;
    // Large one-off buffers are not kept for the life of the thread.
    if (s.sizes[s.depth] > (size_t(16) << 20)) {
        s.blocks[s.depth].reset();
        s.sizes[s.depth] = 0;
    }
}

// ---- tiles ----

namespace {
struct Tiling {
    int tw, th, nx, ny;
};

// Pieces of about 16384 pixels keep a few float buffers in cache; a small render is cut finer, so that
// every worker gets a few pieces (of 2048 pixels at least: below, handing them out costs more).
int piecesFor(const IRect& region, int maxThreads) {
    const int workers = workersFor(maxThreads);
    const qint64 area = region.area();
    return int(std::max<qint64>({1, area / 16384, std::min<qint64>(3 * workers, area / 2048)}));
}

Tiling tilingFor(const IRect& region, int maxThreads) {
    const int tw = region.w <= 512 ? region.w : 256;
    const int nx = (region.w + tw - 1) / tw;
    const int rows = (piecesFor(region, maxThreads) + nx - 1) / nx;
    const int th = std::clamp((region.h + rows - 1) / rows, 1, 64);
    return {tw, th, nx, (region.h + th - 1) / th};
}

// Tiles of region, the part the node may draw cut finer: a face seen at a steep angle can hold all of a
// render's work in a few of its tiles, which would leave most cores idle. The costly tiles come first, so
// that the cheap ones fill the gaps at the end. A render costly all over is cut as finely: a small one
// (a face's half baked before its warp) would otherwise give each worker three pieces of uneven cost and
// end with most of them waiting on the last.
std::vector<IRect> tilesFor(const IRect& region, const IRect& drawn, int maxThreads) {
    std::vector<IRect> tiles;
    auto cut = [&](const IRect& part, const Tiling& t) {
        for (int ty = 0; ty < t.ny; ++ty)
            for (int tx = 0; tx < t.nx; ++tx) {
                IRect tile{part.x + tx * t.tw, part.y + ty * t.th, 0, 0};
                tile.w = std::min(t.tw, part.right() - tile.x);
                tile.h = std::min(t.th, part.top() - tile.y);
                tiles.push_back(tile);
            }
    };
    const IRect inner = intersect(region, drawn);
    if (inner.empty()) {
        cut(region, tilingFor(region, maxThreads));
        return tiles;
    }
    const int workers = workersFor(maxThreads);
    Tiling fine = tilingFor(inner, maxThreads);
    const qint64 pieces =
        std::max<qint64>(qint64(fine.nx) * fine.ny, std::min<qint64>(8 * workers, inner.area() / 2048));
    const int rows = int(std::max<qint64>(1, (pieces + fine.nx - 1) / fine.nx));
    fine.th = std::clamp((inner.h + rows - 1) / rows, 1, fine.th);
    fine.ny = (inner.h + fine.th - 1) / fine.th;
    cut(inner, fine);
    // The rest: below and above the inner part across the whole region, then beside it.
    const IRect rest[4] = {{region.x, region.y, region.w, inner.y - region.y},
                           {region.x, inner.top(), region.w, region.top() - inner.top()},
                           {region.x, inner.y, inner.x - region.x, inner.h},
                           {inner.right(), inner.y, region.right() - inner.right(), inner.h}};
    for (const IRect& part : rest)
        if (!part.empty()) cut(part, tilingFor(part, maxThreads));
    return tiles;
}
} // namespace

void renderTiles(const Ctx& ctx, const Node* node, const IRect& region,
                 const std::function<void(const IRect& tile, const float* px)>& sink,
                 const std::function<bool(const IRect& tile)>& direct) {
    if (region.empty()) return;
    const std::vector<IRect> tiles = tilesFor(region, costlyPartOf(node), ctx.maxThreads);
    const auto draw = [&](const IRect& tile) {
        if (!node || node->blankIn(tile)) {
            sink(tile, nullptr);
            return;
        }
        if (direct && direct(tile)) return;
        Scratch buf(size_t(tile.w) * tile.h * 4);
        node->render(ctx, tile, buf.data(), tile.w * 4);
        sink(tile, buf.data());
    };
    const auto running = [&] {
        return std::any_of(ctx.pending.begin(), ctx.pending.end(), [](auto* w) { return !w->finished(); });
    };
    if (!running()) {
        parallelFor(int(tiles.size()), [&](int i) { draw(tiles[size_t(i)]); }, ctx.maxThreads);
        return;
    }
    // Tiles that read a bake still running wait for it, in the order they came in. Their marks are seen
    // after the round: its count of pieces done publishes them.
    std::vector<char> later(tiles.size(), 0);
    parallelFor(
        int(tiles.size()),
        [&](int i) {
            if (readsPending(node, tiles[size_t(i)]))
                later[size_t(i)] = 1;
            else
                draw(tiles[size_t(i)]);
        },
        ctx.maxThreads);
    for (const PoolWork* work : ctx.pending)
        work->wait();
    // Halved, as they are all costly and the round has no cheap tiles to fill its end.
    std::vector<IRect> rest;
    for (size_t i = 0; i < tiles.size(); ++i) {
        if (!later[i]) continue;
        const IRect& t = tiles[i];
        const int h = t.h >= 16 ? t.h / 2 : t.h;
        rest.push_back({t.x, t.y, t.w, h});
        if (h < t.h) rest.push_back({t.x, t.y + h, t.w, t.h - h});
    }
    parallelFor(int(rest.size()), [&](int k) { draw(rest[size_t(k)]); }, ctx.maxThreads);
}

void zeroBytesOutside(const IRect& r, const IRect& inner, const ByteRows& out) {
    const IRect in = intersect(r, inner);
    for (int y = r.y; y < r.top(); ++y) {
        uint8_t* row = out.row(r, y);
        if (y < in.y || y >= in.top() || in.empty()) {
            std::memset(row, 0, 4 * size_t(r.w));
            continue;
        }
        std::memset(row, 0, 4 * size_t(in.x - r.x));
        std::memset(row + 4 * (in.right() - r.x), 0, 4 * size_t(r.right() - in.right()));
    }
}

bool storeBytesOf(const Node* node, const IRect& r, const ByteRows& out) {
    if (!node || node->blankIn(r)) {
        zeroBytesOutside(r, {}, out);
        return true;
    }
    return node->storeBytes(r, out);
}

void renderInto(const Ctx& ctx, const Node* node, const IRect& region, float* dst) {
    if (region.empty()) return;
    const int stride = region.w * 4;
    // Bands of whole rows: written straight into dst.
    const int bands = std::min(region.h, piecesFor(region, ctx.maxThreads));
    const int bh = (region.h + bands - 1) / bands;
    const int n = (region.h + bh - 1) / bh;
    parallelFor(
        n,
        [&](int i) {
            IRect band{region.x, region.y + i * bh, region.w, std::min(bh, region.h - i * bh)};
            float* out = dst + qsizetype(i) * bh * stride;
            if (node)
                node->render(ctx, band, out, stride);
            else
                zeroRect(out, stride, band.w, band.h);
        },
        ctx.maxThreads);
}

} // namespace brisma::picture_detail
