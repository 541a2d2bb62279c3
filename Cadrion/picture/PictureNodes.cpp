// The recipe nodes: sources, geometry, compositing and colour filters. Every node fills the rectangle it is
// asked for, row by row, touching only the pixels its extent can reach.
#include "Cadrion/picture/PictureNode.h"
#include "Cadrion/picture/PixelMath.h"

#include <QPolygonF>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <cstring>

namespace brisma::picture_detail {

namespace {

inline float* rowPtr(float* dst, int stride, int y) {
    return dst + qsizetype(y) * stride;
}

// ---- reading 8-bit and float pixel grids ----

// A grid of pixels in local units: pixel (i, j) covers [i, i+1] x [j, j+1], row j = 0 at the bottom.
struct Grid {
    const void* row0 = nullptr;
    qsizetype stride = 0; // in elements (bytes or floats)
    int w = 0, h = 0;
};

enum Kind { kRGBA8 = 0, kBGRA8 = 1, kFloat = 2 };

template <int K> inline v4 px(const Grid& g, int i, int j) {
    if constexpr (K == kFloat)
        return loadF(static_cast<const float*>(g.row0) + qsizetype(j) * g.stride + qsizetype(i) * 4);
    else
        return load8<K == kBGRA8>(static_cast<const uint8_t*>(g.row0) + qsizetype(j) * g.stride +
                                  qsizetype(i) * 4);
}

// A tap as the sampler reads it: 8-bit pixels stay in 0..255 and byte order until toPixel().
template <int K>
__attribute__((always_inline)) inline v4 tap(const void* row0, qsizetype stride, int i, int j) {
    if constexpr (K == kFloat)
        return loadF(static_cast<const float*>(row0) + qsizetype(j) * stride + qsizetype(i) * 4);
    else
        return load8raw(static_cast<const uint8_t*>(row0) + qsizetype(j) * stride + qsizetype(i) * 4);
}

template <int K> __attribute__((always_inline)) inline v4 toPixel(v4 v) {
    if constexpr (K == kFloat) return v;
    v = v * splat(1.0f / 255.0f);
    if constexpr (K == kBGRA8) v = __builtin_shufflevector(v, v, 2, 1, 0, 3);
    return v;
}

template <int K> inline void load(const Grid& g, int i, int j, float o[4]) {
    storeF(o, px<K>(g, i, j));
}

template <int K> inline void loadChecked(const Grid& g, int i, int j, float o[4]) {
    if (i < 0 || j < 0 || i >= g.w || j >= g.h) {
        o[0] = o[1] = o[2] = o[3] = 0;
        return;
    }
    load<K>(g, i, j, o);
}

// Bilinear sample at local point (u, v), edge pixels repeated: how much of an output pixel a picture covers
// is worked out separately from its edges, so that edges stay crisp at any scale.
template <int K> __attribute__((always_inline)) inline v4 bilinearRaw(const Grid& g, float u, float v) {
    const float fx = std::clamp(u - 0.5f, 0.0f, float(g.w - 1));
    const float fy = std::clamp(v - 0.5f, 0.0f, float(g.h - 1));
#if defined(__SSE2__)
    if constexpr (K != kFloat) {
        if (g.w >= 2 && g.h >= 2) {
            // Two neighbouring pixels per 8-byte load; the last column and row are reached with t = 1.
            const int x0 = std::min(int(fx), g.w - 2), y0 = std::min(int(fy), g.h - 2);
            const float tx = fx - float(x0), ty = fy - float(y0);
            const uint8_t* p0 =
                static_cast<const uint8_t*>(g.row0) + qsizetype(y0) * g.stride + qsizetype(x0) * 4;
            const __m128i z = _mm_setzero_si128();
            const __m128i a = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p0)), z);
            const __m128i b =
                _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p0 + g.stride)), z);
            const v4 a0 = v4(_mm_cvtepi32_ps(_mm_unpacklo_epi16(a, z))),
                     a1 = v4(_mm_cvtepi32_ps(_mm_unpackhi_epi16(a, z)));
            const v4 b0 = v4(_mm_cvtepi32_ps(_mm_unpacklo_epi16(b, z))),
                     b1 = v4(_mm_cvtepi32_ps(_mm_unpackhi_epi16(b, z)));
            const v4 top = a0 + (a1 - a0) * splat(tx), bottom = b0 + (b1 - b0) * splat(tx);
            return top + (bottom - top) * splat(ty);
        }
    }
#endif
    const int x0 = int(fx), y0 = int(fy);
    const int dx = x0 + 1 < g.w ? 1 : 0, dy = y0 + 1 < g.h ? 1 : 0;
    const float tx = fx - float(x0), ty = fy - float(y0);
    const v4 a = tap<K>(g.row0, g.stride, x0, y0), b = tap<K>(g.row0, g.stride, x0 + dx, y0);
    const v4 c = tap<K>(g.row0, g.stride, x0, y0 + dy), d = tap<K>(g.row0, g.stride, x0 + dx, y0 + dy);
    const v4 top = a + (b - a) * splat(tx), bottom = c + (d - c) * splat(tx);
    return top + (bottom - top) * splat(ty);
}

template <int K> __attribute__((always_inline)) inline v4 bilinear(const Grid& g, float u, float v) {
    return toPixel<K>(bilinearRaw<K>(g, u, v));
}

// Share of an output pixel inside [0, size] along one source axis: p the source coordinate of the pixel's
// centre, inv the output pixels per source unit across that axis.
inline float coverage(float p, float size, float inv) {
    return std::clamp(0.5f + std::min(p, size - p) * inv, 0.0f, 1.0f);
}

// Area-averaged halvings of a grid, level 0 being the grid itself. Levels are added on demand and never move,
// so readers may use the levels below the published count while another thread adds more.
constexpr int kMaxLevels = 31;

// The levels a sampler may use: n grids, level 0 first.
struct Levels {
    const Grid* g = nullptr;
    int n = 0;
};

template <typename T> struct Pyramid {
    std::array<Grid, kMaxLevels> levels{};
    std::array<std::vector<T>, kMaxLevels> storage;
    int count = 0;
    Levels view() const { return {levels.data(), count}; }
};

template <int K, typename T> void halve(const Grid& src, Grid& dst, std::vector<T>& store, int maxThreads) {
    dst.w = std::max(1, (src.w + 1) / 2);
    dst.h = std::max(1, (src.h + 1) / 2);
    dst.stride = qsizetype(dst.w) * 4;
    store.resize(size_t(dst.h) * size_t(dst.stride));
    dst.row0 = store.data();
    const int rowsPerTask = std::max(1, 8192 / dst.w);
    parallelFor((dst.h + rowsPerTask - 1) / rowsPerTask,
                [&](int t) {
                    for (int j = t * rowsPerTask; j < std::min(dst.h, (t + 1) * rowsPerTask); ++j) {
                        T* out = store.data() + qsizetype(j) * dst.stride;
                        const int y0 = std::min(2 * j, src.h - 1), y1 = std::min(2 * j + 1, src.h - 1);
                        for (int i = 0; i < dst.w; ++i) {
                            const int x0 = std::min(2 * i, src.w - 1), x1 = std::min(2 * i + 1, src.w - 1);
                            if constexpr (K == kFloat) {
                                const v4 sum = px<K>(src, x0, y0) + px<K>(src, x1, y0) + px<K>(src, x0, y1) +
                                               px<K>(src, x1, y1);
                                storeF(out + 4 * i, sum * splat(0.25f));
                            } else {
                                // Bytes averaged in place: the byte order is kept.
                                auto at = [&](int x, int y) {
                                    return static_cast<const uint8_t*>(src.row0) + qsizetype(y) * src.stride +
                                           qsizetype(x) * 4;
                                };
                                const uint8_t *a = at(x0, y0), *b = at(x1, y0), *c = at(x0, y1),
                                              *d = at(x1, y1);
                                for (int k = 0; k < 4; ++k)
                                    out[4 * i + k] = T((a[k] + b[k] + c[k] + d[k] + 2) >> 2);
                            }
                        }
                    }
                },
                maxThreads);
}

// Makes levels 0 .. maxLevel (fewer once a level is a single pixel), keeping those already made.
template <int K, typename T> void growPyramid(Pyramid<T>& p, const Grid& base, int maxLevel, int maxThreads) {
    if (p.count == 0) p.levels[0] = base, p.count = 1;
    maxLevel = std::min(maxLevel, kMaxLevels - 1);
    while (p.count <= maxLevel &&
           (p.levels[size_t(p.count - 1)].w > 1 || p.levels[size_t(p.count - 1)].h > 1)) {
        halve<K, T>(p.levels[size_t(p.count - 1)], p.levels[size_t(p.count)], p.storage[size_t(p.count)],
                    maxThreads);
        ++p.count;
    }
}

// Footprints up to this many source pixels per output pixel are sampled bilinearly from level 0: sharper,
// and far cheaper than blending two levels, with no visible aliasing yet.
constexpr float kBilinearFootprint = 1.5f;
// Taps along the long axis of a footprint at most: beyond, the short axis is widened instead.
constexpr int kMaxAniso = 8;

// log2 to about 0.005, for picking pyramid levels.
inline float fastLog2(float x) {
    int32_t bits;
    std::memcpy(&bits, &x, 4);
    const float e = float(((bits >> 23) & 255) - 128);
    bits = (bits & 0x007fffff) | 0x3f800000; // mantissa in [1, 2)
    float m;
    std::memcpy(&m, &bits, 4);
    return e + (-0.34484843f * m + 2.02466578f) * m - 0.67487759f;
}

// Pyramid level for a footprint of s source pixels, given as s squared: 0 up to the bilinear limit, then
// quickly joining log2(s) by a footprint of 2, so that sharpness changes smoothly across a surface.
inline float levelForSquared(float s2) {
    if (s2 <= kBilinearFootprint * kBilinearFootprint) return 0.0f;
    const float l = 0.5f * fastLog2(s2);
    constexpr float l0 = 0.5849625f; // log2(1.5)
    return l >= 1.0f ? l : (l - l0) * (1.0f / (1.0f - l0));
}

// How one output pixel samples: n taps spaced (du, dv) apart, the first at the centre plus (u0, v0), each
// trilinear at level lod. A footprint is the pixel's image in the source: an ellipse whose axes are the
// singular values of the derivative (ux uy; vx vy). Taps run along its long axis and the level follows its
// short axis, so a face seen at a steep angle stays sharp across.
struct Footprint {
    int n = 1;
    float lod = 0;
    float du = 0, dv = 0, u0 = 0, v0 = 0;
};

inline float longAxis(float ux, float uy, float vx, float vy) {
    const float a = ux * ux + uy * uy, c = vx * vx + vy * vy, b = ux * vx + uy * vy;
    const float h = 0.5f * (a - c);
    return std::sqrt(std::max(0.0f, 0.5f * (a + c) + std::sqrt(h * h + b * b)));
}

inline Footprint footprintOf(float ux, float uy, float vx, float vy) {
    Footprint f;
    // J Jt = (a b; b c): its eigenvalues are the squared axes of the footprint.
    const float a = ux * ux + uy * uy, c = vx * vx + vy * vy, b = ux * vx + uy * vy;
    // Less than twice as long as wide (l1 < 4 l2, from the trace and determinant, no roots): one tap at the
    // level of the longer side, at most one level softer across, for half the work.
    const float det = ux * vy - uy * vx, tr = a + c;
    if (tr * tr < 6.25f * det * det) {
        f.lod = levelForSquared(std::max(a, c));
        return f;
    }
    const float mid = 0.5f * tr, h = 0.5f * (a - c);
    const float root = std::sqrt(h * h + b * b);
    const float l1 = mid + root;
    if (l1 <= kBilinearFootprint * kBilinearFootprint) return f;
    // The short axis squared, no less than an eighth of the long one; taps no further apart than about
    // it (or one pixel, for a level-0 sample).
    const float l2 = std::max(mid - root, l1 * (1.0f / (kMaxAniso * kMaxAniso)));
    const float spacing2 = std::max(l2, 1.0f);
    if (l1 < 4.0f * spacing2) {
        f.lod = levelForSquared(l1);
        return f;
    }
    const float s1 = std::sqrt(l1);
    f.n = std::clamp(int(s1 / std::sqrt(spacing2) + 0.5f), 2, kMaxAniso);
    f.lod = levelForSquared(std::max(l2, l1 / float(f.n * f.n)));
    // The long axis: the eigenvector of l1, from whichever form is better conditioned.
    float ex, ey;
    if (std::abs(b) < 1e-12f * l1) {
        ex = a >= c ? 1.0f : 0.0f, ey = a >= c ? 0.0f : 1.0f;
    } else if (a >= c) {
        ex = l1 - c, ey = b;
    } else {
        ex = b, ey = l1 - a;
    }
    const float inv = s1 / (std::sqrt(ex * ex + ey * ey) * float(f.n));
    f.du = ex * inv, f.dv = ey * inv;
    const float half = -0.5f * float(f.n - 1);
    f.u0 = f.du * half, f.v0 = f.dv * half;
    return f;
}

// Trilinear sample: u, v in level-0 units, lf the level (fractions blend two levels).
template <int K>
__attribute__((always_inline)) inline v4 trilinearRaw(const Levels& levels, float u, float v, float lf) {
    if (lf <= 0 || levels.n == 1) return bilinearRaw<K>(levels.g[0], u, v);
    const int maxL = levels.n - 1;
    int l0 = std::min(int(lf), maxL);
    float t = std::min(lf - float(l0), 1.0f);
    if (l0 >= maxL) l0 = maxL, t = 0;
    const float s0 = 1.0f / float(1 << l0);
    const v4 a = bilinearRaw<K>(levels.g[l0], u * s0, v * s0);
    if (t <= 0.001f) return a;
    const v4 b = bilinearRaw<K>(levels.g[l0 + 1], u * s0 * 0.5f, v * s0 * 0.5f);
    return a + (b - a) * splat(t);
}

template <int K>
__attribute__((always_inline)) inline v4 sample(const Levels& levels, float u, float v, const Footprint& f) {
    if (f.n == 1) return toPixel<K>(trilinearRaw<K>(levels, u, v, f.lod));
    v4 sum = splat(0);
    float tu = u + f.u0, tv = v + f.v0;
    for (int k = 0; k < f.n; ++k, tu += f.du, tv += f.dv)
        sum += trilinearRaw<K>(levels, tu, tv, f.lod);
    return toPixel<K>(sum * splat(1.0f / float(f.n)));
}

// Pyramid levels a footprint of s source pixels can reach (the level's blend partner included).
inline int levelsFor(float s) {
    if (!(s > kBilinearFootprint)) return 0;
    if (!std::isfinite(s)) return kMaxLevels - 1;
    return std::min(kMaxLevels - 1, int(std::ceil(fastLog2(s) + 0.01f)) + 1);
}

// ---- bitmaps ----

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
    }
    Grid grid() const { return {bm.row0, bm.stride, bm.width, bm.height}; }

    // Levels 0 .. maxLevel, made on first need (in parallel) and shared by every later render.
    Levels pyramid(int maxLevel, int maxThreads) const {
        int n = mipCount.load(std::memory_order_acquire);
        if (n <= maxLevel &&
            !(n > 0 && mips.levels[size_t(n - 1)].w <= 1 && mips.levels[size_t(n - 1)].h <= 1)) {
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

    void render(const Ctx&, const IRect& r, float* dst, int stride) const override {
        zeroOutside(r, bounds, dst, stride);
        const IRect in = intersect(r, bounds);
        if (in.empty()) return;
        for (int y = in.y; y < in.top(); ++y) {
            const uint8_t* s = bm.row0 + qsizetype(y - oy) * bm.stride + qsizetype(in.x - ox) * 4;
            float* o = rowPtr(dst, stride, y - r.y) + 4 * (in.x - r.x);
            if (bm.bgra)
                rowToFloat<true>(s, o, in.w);
            else
                rowToFloat<false>(s, o, in.w);
        }
    }
};

// ---- solid colour and gradient ----

struct SolidNode final : Node {
    std::array<float, 4> c;
    explicit SolidNode(const std::array<float, 4>& col) : c(col) {
        extent = c[3] > 0 || c[0] > 0 || c[1] > 0 || c[2] > 0 ? Picture::infiniteExtent() : QRectF();
        finish();
    }
    void render(const Ctx&, const IRect& r, float* dst, int stride) const override {
        for (int y = 0; y < r.h; ++y) {
            float* o = rowPtr(dst, stride, y);
            const v4 v{c[0], c[1], c[2], c[3]};
            for (int i = 0; i < r.w; ++i)
                storeF(o + 4 * i, v);
        }
    }
};

struct GradientNode final : Node {
    double px, py, dx, dy, inv;
    std::array<float, 4> c0, c1;
    GradientNode(QPointF p0, const std::array<float, 4>& a, QPointF p1, const std::array<float, 4>& b)
        : px(p0.x()), py(p0.y()), dx(p1.x() - p0.x()), dy(p1.y() - p0.y()), c0(a), c1(b) {
        const double len2 = dx * dx + dy * dy;
        inv = len2 > 1e-12 ? 1.0 / len2 : 0.0;
        extent = Picture::infiniteExtent();
        finish();
    }
    void render(const Ctx&, const IRect& r, float* dst, int stride) const override {
        float d[4];
        for (int k = 0; k < 4; ++k)
            d[k] = c1[k] - c0[k];
        const float stepX = float(dx * inv);
        for (int y = 0; y < r.h; ++y) {
            float* o = rowPtr(dst, stride, y);
            const double cy = r.y + y + 0.5 - py;
            const double t0 = ((r.x + 0.5 - px) * dx + cy * dy) * inv;
            for (int i = 0; i < r.w; ++i) {
                // Degenerate gradient (both points equal): the far colour everywhere.
                float t = inv == 0 ? 1.0f : std::clamp(float(t0) + stepX * float(i), 0.0f, 1.0f);
                for (int k = 0; k < 4; ++k)
                    o[4 * i + k] = c0[k] + d[k] * t;
            }
        }
    }
};

// ---- crop and clamp ----

struct CropNode final : Node {
    NodePtr child;
    CropNode(NodePtr c, const QRectF& rect) : child(std::move(c)) {
        extent = child->extent.intersected(rect);
        if (Picture::isInfinite(child->extent)) extent = rect.normalized();
        bounds = intersect(centreBounds(rect.normalized()), child->bounds);
        if (extent.isEmpty()) bounds = {};
        hasBarrier = child->hasBarrier;
    }
    void childRois(const IRect& r, std::vector<std::pair<const Node*, IRect>>& out) const override {
        out.push_back({child.get(), intersect(r, bounds)});
    }
    void render(const Ctx& ctx, const IRect& r, float* dst, int stride) const override {
        zeroOutside(r, bounds, dst, stride);
        const IRect in = intersect(r, bounds);
        if (in.empty()) return;
        child->render(ctx, in, rowPtr(dst, stride, in.y - r.y) + 4 * (in.x - r.x), stride);
    }
};

struct ClampNode final : Node {
    NodePtr child;
    explicit ClampNode(NodePtr c) : child(std::move(c)) {
        if (!child->bounds.empty() && !Picture::isInfinite(child->extent)) {
            extent = Picture::infiniteExtent();
            bounds = {-kBig, -kBig, 2 * kBig, 2 * kBig};
        } else {
            extent = child->extent;
            bounds = child->bounds;
        }
        hasBarrier = child->hasBarrier;
    }
    IRect need(const IRect& r) const {
        const IRect& b = child->bounds;
        if (b.empty() || r.empty()) return {};
        const int x0 = std::clamp(r.x, b.x, b.right() - 1),
                  x1 = std::clamp(r.right() - 1, b.x, b.right() - 1);
        const int y0 = std::clamp(r.y, b.y, b.top() - 1), y1 = std::clamp(r.top() - 1, b.y, b.top() - 1);
        return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
    }
    void childRois(const IRect& r, std::vector<std::pair<const Node*, IRect>>& out) const override {
        out.push_back({child.get(), need(r)});
    }
    void render(const Ctx& ctx, const IRect& r, float* dst, int stride) const override {
        if (Picture::isInfinite(child->extent) || child->bounds.empty()) {
            child->render(ctx, r, dst, stride);
            return;
        }
        const IRect n = need(r);
        Scratch tmp(size_t(n.area()) * 4);
        child->render(ctx, n, tmp.data(), n.w * 4);
        const int left = std::clamp(n.x - r.x, 0, r.w); // columns copying the first source column
        const int mid = std::clamp(n.right() - std::max(r.x, n.x), 0, r.w - left);
        for (int y = 0; y < r.h; ++y) {
            const int sy = std::clamp(r.y + y, n.y, n.top() - 1) - n.y;
            const float* s = tmp.data() + qsizetype(sy) * n.w * 4;
            float* o = rowPtr(dst, stride, y);
            for (int i = 0; i < left; ++i)
                std::memcpy(o + 4 * i, s, 16);
            const int sx0 = std::max(r.x, n.x) - n.x;
            std::memcpy(o + 4 * left, s + 4 * sx0, sizeof(float) * 4 * size_t(mid));
            const float* last = s + 4 * (n.w - 1);
            for (int i = left + mid; i < r.w; ++i)
                std::memcpy(o + 4 * i, last, 16);
        }
    }
};

// ---- warps: affine and perspective ----

struct WarpNode final : Node {
    NodePtr child;
    QTransform forward;
    double h[9]; // output point -> source point (homogeneous)
    bool projective;
    bool exact = false;     // quarter turns and mirrors by whole pixels: copy pixels
    bool separable = false; // scale and move only: resampled by rows and columns with a tent filter
    bool shift = false;     // whole-pixel move
    int sx = 0, sy = 0;
    float footprint = 1;  // affine: source pixels per output pixel along the footprint's long axis
    Footprint affineTaps; // affine: how every pixel samples
    float invGu = 1, invGv = 1;

    WarpNode(NodePtr c, const QTransform& fwd) : child(std::move(c)), forward(fwd) {
        const QTransform inv = fwd.inverted();
        h[0] = inv.m11(), h[1] = inv.m21(), h[2] = inv.m31();
        h[3] = inv.m12(), h[4] = inv.m22(), h[5] = inv.m32();
        h[6] = inv.m13(), h[7] = inv.m23(), h[8] = inv.m33();
        projective = fwd.type() == QTransform::TxProject;
        if (!projective) {
            auto whole = [](double v) { return std::abs(v - std::round(v)) < 1e-6; };
            const double a = fwd.m11(), b = fwd.m12(), cc = fwd.m21(), d = fwd.m22();
            const bool perm = (whole(a) && whole(b) && whole(cc) && whole(d)) &&
                              ((std::abs(a) == 1 && b == 0 && cc == 0 && std::abs(d) == 1) ||
                               (a == 0 && std::abs(b) == 1 && std::abs(cc) == 1 && d == 0));
            if (perm && whole(fwd.dx()) && whole(fwd.dy())) {
                exact = true;
                if (a == 1 && d == 1)
                    shift = true, sx = int(std::lround(fwd.dx())), sy = int(std::lround(fwd.dy()));
            }
            footprint = longAxis(float(h[0]), float(h[1]), float(h[3]), float(h[4]));
            affineTaps = footprintOf(float(h[0]), float(h[1]), float(h[3]), float(h[4]));
            // Output pixels per source unit across the source's vertical and horizontal edges.
            invGu = float(1.0 / std::max(1e-12, std::hypot(h[0], h[1])));
            invGv = float(1.0 / std::max(1e-12, std::hypot(h[3], h[4])));
            separable = !exact && h[1] == 0 && h[3] == 0 && h[0] > 0 && h[4] > 0;
        }
        // Extent: the source's corners mapped forward.
        const QRectF e = child->extent;
        if (e.isEmpty()) {
            extent = {};
        } else if (Picture::isInfinite(e)) {
            extent = Picture::infiniteExtent();
        } else if (projective) {
            const QPointF pts[4] = {e.topLeft(), e.topRight(), e.bottomRight(), e.bottomLeft()};
            bool ok = true;
            QPolygonF poly;
            for (const QPointF& p : pts) {
                const double w = fwd.m13() * p.x() + fwd.m23() * p.y() + fwd.m33();
                if (w <= 1e-9) ok = false;
                poly << fwd.map(p);
            }
            extent = ok ? poly.boundingRect() : Picture::infiniteExtent();
        } else {
            extent = fwd.mapRect(e);
        }
        if (shift && !Picture::isInfinite(extent)) {
            const IRect cb = child->bounds;
            bounds = cb.empty() ? IRect{} : IRect{cb.x + sx, cb.y + sy, cb.w, cb.h};
        } else {
            finish();
        }
        int ox, oy;
        // Builds the source bitmap's pyramid (in parallel) before the tiles, when it shrinks.
        barrier = !exact && shrinks() && bitmapOf(child.get(), &ox, &oy);
        hasBarrier = barrier || child->hasBarrier;
    }

    // Source point of an output point.
    void map(double x, double y, double& u, double& v, double& w) const {
        u = h[0] * x + h[1] * y + h[2];
        v = h[3] * x + h[4] * y + h[5];
        w = projective ? h[6] * x + h[7] * y + h[8] : 1.0;
    }

    // The derivative of the source point by the output point at (x, y); false beyond the horizon.
    bool derivative(double x, double y, float& ux, float& uy, float& vx, float& vy) const {
        double u, v, w;
        map(x, y, u, v, w);
        if (w <= 1e-9) return false;
        const double iw = 1.0 / w;
        u *= iw, v *= iw;
        ux = float((h[0] - u * h[6]) * iw), vx = float((h[3] - v * h[6]) * iw);
        uy = float((h[1] - u * h[7]) * iw), vy = float((h[4] - v * h[7]) * iw);
        return true;
    }

    // The pyramid levels drawing r can use (0: level 0 alone). A projective footprint is largest towards
    // the rectangle's corners; a margin covers the rest.
    int levelsNeeded(const IRect& r) const {
        if (exact || separable || r.empty()) return 0;
        if (!projective)
            return affineTaps.lod > 0 ? std::min(kMaxLevels - 1, int(std::ceil(affineTaps.lod)) + 1) : 0;
        float most = 0;
        const double xs[3] = {r.x + 0.5, r.x + r.w * 0.5, r.right() - 0.5};
        const double ys[3] = {r.y + 0.5, r.y + r.h * 0.5, r.top() - 0.5};
        for (double x : xs)
            for (double y : ys) {
                float ux, uy, vx, vy;
                if (!derivative(x, y, ux, uy, vx, vy)) return kMaxLevels - 1;
                most = std::max(most, longAxis(ux, uy, vx, vy));
            }
        return levelsFor(most * 1.25f);
    }

    IRect sourceRoi(const IRect& r) const {
        const IRect& cb = child->bounds;
        if (r.empty() || cb.empty()) return {};
        if (shift) return intersect(IRect{r.x - sx, r.y - sy, r.w, r.h}, cb);
        double minU = 1e300, minV = 1e300, maxU = -1e300, maxV = -1e300;
        const double xs[2] = {double(r.x), double(r.right())}, ys[2] = {double(r.y), double(r.top())};
        for (double x : xs)
            for (double y : ys) {
                double u, v, w;
                map(x, y, u, v, w);
                if (w <= 1e-9) return cb; // the horizon crosses the rectangle: all of the source may show
                u /= w, v /= w;
                minU = std::min(minU, u), maxU = std::max(maxU, u);
                minV = std::min(minV, v), maxV = std::max(maxV, v);
            }
        const double pad = 2.0 + (exact ? 0.0 : double(std::max(1.0f, footprint)));
        QRectF s(QPointF(minU - pad, minV - pad), QPointF(maxU + pad, maxV + pad));
        return intersect(outwardBounds(s), cb);
    }

    void childRois(const IRect& r, std::vector<std::pair<const Node*, IRect>>& out) const override {
        out.push_back({child.get(), sourceRoi(intersect(r, bounds))});
    }

    bool shrinks() const { return !separable && !exact && (projective || affineTaps.lod > 0); }

    void prepare(Ctx& ctx, const IRect& r) const override {
        int ox, oy;
        if (shrinks() && bitmapOf(child.get(), &ox, &oy))
            if (const int n = levelsNeeded(intersect(r, bounds)); n > 0)
                static_cast<const BitmapNode*>(child.get())->pyramid(n, ctx.maxThreads);
    }

    void render(const Ctx& ctx, const IRect& r, float* dst, int stride) const override {
        if (shift) {
            child->render(ctx, {r.x - sx, r.y - sy, r.w, r.h}, dst, stride);
            return;
        }
        zeroOutside(r, bounds, dst, stride);
        const IRect in = intersect(r, bounds);
        if (in.empty()) return;
        float* out = rowPtr(dst, stride, in.y - r.y) + 4 * (in.x - r.x);
        int ox, oy;
        if (const Bitmap* b = bitmapOf(child.get(), &ox, &oy)) {
            const auto* bn = static_cast<const BitmapNode*>(child.get());
            const Grid g = bn->grid();
            if (separable) {
                if (b->bgra)
                    drawSeparable<kBGRA8>(g, ox, oy, in, out, stride);
                else
                    drawSeparable<kRGBA8>(g, ox, oy, in, out, stride);
                return;
            }
            const int need = shrinks() ? levelsNeeded(in) : 0;
            const Levels levels = need > 0 ? bn->pyramid(need, 1) : Levels{&g, 1};
            if (b->bgra)
                draw<kBGRA8>(levels, ox, oy, in, out, stride);
            else
                draw<kRGBA8>(levels, ox, oy, in, out, stride);
            return;
        }
        const IRect src = sourceRoi(in);
        if (src.empty()) {
            zeroRect(out, stride, in.w, in.h);
            return;
        }
        Scratch tmp(size_t(src.area()) * 4);
        child->render(ctx, src, tmp.data(), src.w * 4);
        const Grid base{tmp.data(), qsizetype(src.w) * 4, src.w, src.h};
        if (separable) {
            drawSeparable<kFloat>(base, src.x, src.y, in, out, stride);
            return;
        }
        // A little pyramid of just this tile's source, deep enough for the strongest shrink here.
        Pyramid<float> pyr;
        growPyramid<kFloat, float>(pyr, base, shrinks() ? levelsNeeded(in) : 0, 1);
        draw<kFloat>(pyr.view(), src.x, src.y, in, out, stride);
    }

    // Tent-filter taps of one axis: for each output position, taps source indices (edge-repeated) with
    // weights that sum to the output pixel's coverage of the source along that axis.
    struct Taps {
        int n = 0;          // taps per output position
        int lo = 0, hi = 0; // smallest and largest source index used
        std::vector<int> idx;
        std::vector<float> w;
    };

    static void makeTaps(Taps& t, int count, double start, double step, int size) {
        // Output position i has its centre at source coordinate start + step * i.
        const double R = std::max(1.0, step); // shrinking widens the filter to the footprint: an area filter
        t.n = int(std::ceil(2 * R)) + 1;
        t.idx.assign(size_t(count) * t.n, 0);
        t.w.assign(size_t(count) * t.n, 0.0f);
        t.lo = size - 1, t.hi = 0;
        const double inv = 1.0 / step;
        for (int i = 0; i < count; ++i) {
            const double c = start + step * i;
            const double cover = std::clamp(0.5 + std::min(c, size - c) * inv, 0.0, 1.0);
            const int j0 = int(std::ceil(c - 0.5 - R));
            double sum = 0;
            float* w = t.w.data() + size_t(i) * t.n;
            int* idx = t.idx.data() + size_t(i) * t.n;
            for (int k = 0; k < t.n; ++k) {
                const double d = (j0 + k + 0.5) - c;
                const double wt = std::max(0.0, 1.0 - std::abs(d) / R);
                w[k] = float(wt);
                sum += wt;
                idx[k] = std::clamp(j0 + k, 0, size - 1);
            }
            const double scale = sum > 0 && cover > 0 ? cover / sum : 0.0;
            for (int k = 0; k < t.n; ++k) {
                // Every tap, weighted or not, must lie in the span the passes read.
                w[k] = float(w[k] * scale);
                t.lo = std::min(t.lo, idx[k]), t.hi = std::max(t.hi, idx[k]);
            }
        }
        if (t.lo > t.hi) t.lo = t.hi = 0;
    }

    template <int K>
    void drawSeparable(const Grid& g, int ox, int oy, const IRect& in, float* out, int stride) const {
        Taps cols, rows;
        makeTaps(cols, in.w, h[0] * (in.x + 0.5) + h[2] - ox, h[0], g.w);
        makeTaps(rows, in.h, h[4] * (in.y + 0.5) + h[5] - oy, h[4], g.h);
        const int span = cols.hi - cols.lo + 1;
        Scratch line(size_t(span) * 4);
        float* acc = line.data();
        for (int y = 0; y < in.h; ++y) {
            float* o = rowPtr(out, stride, y);
            const float* wy = rows.w.data() + size_t(y) * rows.n;
            const int* jy = rows.idx.data() + size_t(y) * rows.n;
            bool any = false;
            for (int k = 0; k < rows.n; ++k)
                any |= wy[k] != 0;
            if (!any) {
                std::memset(o, 0, sizeof(float) * 4 * size_t(in.w));
                continue;
            }
            // Vertical pass over the columns this tile reads.
            std::memset(acc, 0, sizeof(float) * 4 * size_t(span));
            for (int k = 0; k < rows.n; ++k) {
                if (wy[k] == 0) continue;
                const v4 wk = splat(wy[k]);
                for (int c = 0; c < span; ++c)
                    storeF(acc + 4 * c,
                           loadF(acc + 4 * c) + tap<K>(g.row0, g.stride, cols.lo + c, jy[k]) * wk);
            }
            // Horizontal pass.
            for (int i = 0; i < in.w; ++i) {
                const float* wx = cols.w.data() + size_t(i) * cols.n;
                const int* jx = cols.idx.data() + size_t(i) * cols.n;
                v4 sum = splat(0);
                for (int k = 0; k < cols.n; ++k)
                    sum += loadF(acc + 4 * (jx[k] - cols.lo)) * splat(wx[k]);
                storeF(o + 4 * i, toPixel<K>(sum));
            }
        }
    }

    // Where the outline quad (y-up, any order around) reaches within rows [y0, y1]: the x range, or lo > hi.
    static void spanOf(const QPointF quad[4], double y0, double y1, double& lo, double& hi) {
        lo = 1e300, hi = -1e300;
        for (int k = 0; k < 4; ++k) {
            const QPointF a = quad[k], b = quad[(k + 1) % 4];
            // The edge clipped to the band: its x range there.
            const double ya = a.y(), yb = b.y();
            const double top = std::max(ya, yb), bottom = std::min(ya, yb);
            if (top < y0 || bottom > y1) continue;
            if (ya == yb) {
                lo = std::min({lo, a.x(), b.x()}), hi = std::max({hi, a.x(), b.x()});
                continue;
            }
            const double ta = std::clamp((y0 - ya) / (yb - ya), 0.0, 1.0);
            const double tb = std::clamp((y1 - ya) / (yb - ya), 0.0, 1.0);
            const double xa = a.x() + ta * (b.x() - a.x()), xb = a.x() + tb * (b.x() - a.x());
            lo = std::min({lo, xa, xb}), hi = std::max({hi, xa, xb});
        }
    }

    template <int K>
    void draw(const Levels& levels, int ox, int oy, const IRect& in, float* out, int stride) const {
        const Grid& g0 = levels.g[0];
        const float W = float(g0.w), H = float(g0.h);
        // Where the source's outline reaches each row: pixels beyond it are skipped.
        QPointF quad[4];
        bool clip = !exact;
        {
            const QPointF src[4] = {{double(ox), double(oy)},
                                    {double(ox) + W, double(oy)},
                                    {double(ox) + W, double(oy) + H},
                                    {double(ox), double(oy) + H}};
            for (int k = 0; k < 4; ++k) {
                const double w = forward.m13() * src[k].x() + forward.m23() * src[k].y() + forward.m33();
                if (w <= 1e-9) clip = false;
                quad[k] = forward.map(src[k]);
            }
        }
        for (int y = 0; y < in.h; ++y) {
            float* o = rowPtr(out, stride, y);
            const double cy = in.y + y + 0.5;
            const double cx = in.x + 0.5;
            double u0, v0, w0;
            map(cx, cy, u0, v0, w0);
            if (exact) {
                // Centres map onto centres: take pixels as they are.
                for (int i = 0; i < in.w; ++i) {
                    const double u = u0 + h[0] * i - ox, v = v0 + h[3] * i - oy;
                    loadChecked<K>(g0, int(std::floor(u)), int(std::floor(v)), o + 4 * i);
                }
                continue;
            }
            int i0 = 0, i1 = in.w;
            if (clip) {
                // The outline anywhere near the row, not only on its centre line: an edge's anti-aliased
                // fringe reaches half a pixel past it, far along the row where the edge runs nearly level.
                double lo, hi;
                spanOf(quad, cy - 1.5, cy + 1.5, lo, hi);
                if (lo > hi) {
                    i0 = i1 = 0;
                } else {
                    i0 = int(std::clamp(std::floor(lo - 2.0 - cx), 0.0, double(in.w)));
                    i1 = int(std::clamp(std::ceil(hi + 2.0 - cx), double(i0), double(in.w)));
                }
                std::memset(o, 0, sizeof(float) * 4 * size_t(i0));
                std::memset(o + 4 * i1, 0, sizeof(float) * 4 * size_t(in.w - i1));
            }
            if (!projective) {
                const float du = float(h[0]), dv = float(h[3]);
                const float bu = float(u0 - ox), bv = float(v0 - oy);
                const Footprint& f = affineTaps;
                for (int i = i0; i < i1; ++i) {
                    const float u = bu + du * float(i), v = bv + dv * float(i);
                    const float cov = coverage(u, W, invGu) * coverage(v, H, invGv);
                    if (cov <= 0) {
                        storeF(o + 4 * i, splat(0));
                        continue;
                    }
                    const v4 c = f.lod <= 0 && f.n == 1 ? bilinear<K>(g0, u, v) : sample<K>(levels, u, v, f);
                    storeF(o + 4 * i, c * splat(cov));
                }
                continue;
            }
            // Projective: numerators and denominator step linearly along the row.
            double nu = u0 + h[0] * i0, nv = v0 + h[3] * i0, nw = w0 + h[6] * i0;
            for (int i = i0; i < i1; ++i, nu += h[0], nv += h[3], nw += h[6]) {
                if (nw <= 1e-9) {
                    storeF(o + 4 * i, splat(0));
                    continue;
                }
                const double iw = 1.0 / nw;
                const double u = nu * iw, v = nv * iw;
                const float lu = float(u - ox), lv = float(v - oy);
                // Derivatives of the projection at this pixel: edge coverage and the footprint.
                const float fiw = float(iw);
                const float ux = (float(h[0]) - float(u) * float(h[6])) * fiw;
                const float vx = (float(h[3]) - float(v) * float(h[6])) * fiw;
                const float uy = (float(h[1]) - float(u) * float(h[7])) * fiw;
                const float vy = (float(h[4]) - float(v) * float(h[7])) * fiw;
                const float gu2 = ux * ux + uy * uy, gv2 = vx * vx + vy * vy;
                // Coverage is 1 once the pixel lies half its size inside every edge; only edge pixels pay.
                const float du = std::min(lu, W - lu), dv = std::min(lv, H - lv);
                float cov = 1.0f;
                if (du <= 0 || dv <= 0 || du * du < 0.25f * gu2 || dv * dv < 0.25f * gv2)
                    cov = coverage(lu, W, 1.0f / std::sqrt(std::max(gu2, 1e-24f))) *
                          coverage(lv, H, 1.0f / std::sqrt(std::max(gv2, 1e-24f)));
                if (!(cov > 0)) {
                    storeF(o + 4 * i, splat(0));
                    continue;
                }
                // Most of a gentle perspective needs one bilinear tap: the footprint test first.
                const float big = std::max(gu2, gv2) + std::abs(ux * vx + uy * vy);
                const v4 c = big <= kBilinearFootprint * kBilinearFootprint
                                 ? bilinear<K>(g0, lu, lv)
                                 : sample<K>(levels, lu, lv, footprintOf(ux, uy, vx, vy));
                storeF(o + 4 * i, c * splat(cov));
            }
        }
    }
};

// ---- compositing ----

template <bool Bgra> inline void overRow(const uint8_t* s, float* o, int n) {
    for (int i = 0; i < n; ++i) {
        const v4 f = load8<Bgra>(s + 4 * i);
        storeF(o + 4 * i, f + loadF(o + 4 * i) * splat(1.0f - f[3]));
    }
}

template <bool Bgra> inline void overRows(const uint8_t* f, const uint8_t* b, float* o, int n) {
    int i = 0;
#if defined(__SSE2__)
    const __m128i z = _mm_setzero_si128();
    const v4 k = splat(1.0f / 255.0f);
    for (; i + 4 <= n; i += 4) {
        const __m128i fb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(f + 4 * i));
        const __m128i bb = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + 4 * i));
        const __m128i fl = _mm_unpacklo_epi8(fb, z), fh = _mm_unpackhi_epi8(fb, z);
        const __m128i bl = _mm_unpacklo_epi8(bb, z), bh = _mm_unpackhi_epi8(bb, z);
        const __m128i fs[4] = {_mm_unpacklo_epi16(fl, z), _mm_unpackhi_epi16(fl, z),
                               _mm_unpacklo_epi16(fh, z), _mm_unpackhi_epi16(fh, z)};
        const __m128i bs[4] = {_mm_unpacklo_epi16(bl, z), _mm_unpackhi_epi16(bl, z),
                               _mm_unpacklo_epi16(bh, z), _mm_unpackhi_epi16(bh, z)};
        for (int j = 0; j < 4; ++j) {
            const v4 fv = v4(_mm_cvtepi32_ps(fs[j])) * k, bv = v4(_mm_cvtepi32_ps(bs[j])) * k;
            v4 v = fv + bv * splat(1.0f - fv[3]);
            if constexpr (Bgra) v = __builtin_shufflevector(v, v, 2, 1, 0, 3);
            storeF(o + 4 * (i + j), v);
        }
    }
#endif
    for (; i < n; ++i) {
        const v4 fv = load8raw(f + 4 * i), bv = load8raw(b + 4 * i);
        v4 v = (fv + bv * splat(1.0f - fv[3] * (1.0f / 255.0f))) * splat(1.0f / 255.0f);
        if constexpr (Bgra) v = __builtin_shufflevector(v, v, 2, 1, 0, 3);
        storeF(o + 4 * i, v);
    }
}

struct OverNode final : Node {
    NodePtr fg, bg;
    OverNode(NodePtr f, NodePtr b) : fg(std::move(f)), bg(std::move(b)) {
        extent = fg->extent.isEmpty()   ? bg->extent
                 : bg->extent.isEmpty() ? fg->extent
                                        : fg->extent.united(bg->extent);
        if (Picture::isInfinite(fg->extent) || Picture::isInfinite(bg->extent))
            extent = Picture::infiniteExtent();
        bounds = unite(fg->bounds, bg->bounds);
        hasBarrier = fg->hasBarrier || bg->hasBarrier;
    }
    void childRois(const IRect& r, std::vector<std::pair<const Node*, IRect>>& out) const override {
        out.push_back({fg.get(), intersect(r, fg->bounds)});
        out.push_back({bg.get(), intersect(r, bg->bounds)});
    }
    void render(const Ctx& ctx, const IRect& r, float* dst, int stride) const override {
        const IRect rf = intersect(r, fg->bounds);
        int ox, oy, bx, by;
        const Bitmap* fb = bitmapOf(fg.get(), &ox, &oy);
        const Bitmap* bb = bitmapOf(bg.get(), &bx, &by);
        if (fb && bb && fb->bgra == bb->bgra && fg->bounds.contains(r) && bg->bounds.contains(r)) {
            // Two bitmaps covering the whole rectangle: one pass over both sets of bytes.
            for (int y = r.y; y < r.top(); ++y) {
                const uint8_t* f = fb->row0 + qsizetype(y - oy) * fb->stride + qsizetype(r.x - ox) * 4;
                const uint8_t* b = bb->row0 + qsizetype(y - by) * bb->stride + qsizetype(r.x - bx) * 4;
                float* o = rowPtr(dst, stride, y - r.y);
                if (fb->bgra)
                    overRows<true>(f, b, o, r.w);
                else
                    overRows<false>(f, b, o, r.w);
            }
            return;
        }
        bg->render(ctx, r, dst, stride);
        if (rf.empty()) return;
        if (const Bitmap* b = fb) {
            // Straight from the foreground's bytes: no float copy of it.
            for (int y = rf.y; y < rf.top(); ++y) {
                const uint8_t* s = b->row0 + qsizetype(y - oy) * b->stride + qsizetype(rf.x - ox) * 4;
                float* o = rowPtr(dst, stride, y - r.y) + 4 * (rf.x - r.x);
                if (b->bgra)
                    overRow<true>(s, o, rf.w);
                else
                    overRow<false>(s, o, rf.w);
            }
            return;
        }
        Scratch tmp(size_t(rf.area()) * 4);
        fg->render(ctx, rf, tmp.data(), rf.w * 4);
        for (int y = 0; y < rf.h; ++y) {
            const float* s = tmp.data() + qsizetype(y) * rf.w * 4;
            float* o = rowPtr(dst, stride, rf.y - r.y + y) + 4 * (rf.x - r.x);
            for (int i = 0; i < rf.w; ++i) {
                const v4 f = loadF(s + 4 * i);
                storeF(o + 4 * i, f + loadF(o + 4 * i) * splat(1.0f - f[3]));
            }
        }
    }
};

struct BlendNode final : Node {
    NodePtr input, background, mask;
    bool alphaMask;
    BlendNode(NodePtr i, NodePtr b, NodePtr m, bool alpha)
        : input(std::move(i)), background(std::move(b)), mask(std::move(m)), alphaMask(alpha) {
        const IRect inB = intersect(input->bounds, mask->bounds);
        bounds = unite(inB, background->bounds);
        QRectF ie = input->extent.intersected(mask->extent);
        if (Picture::isInfinite(input->extent)) ie = mask->extent;
        if (Picture::isInfinite(mask->extent)) ie = input->extent;
        if (ie.isEmpty())
            extent = background->extent;
        else if (background->extent.isEmpty())
            extent = ie;
        else
            extent = ie.united(background->extent);
        if (Picture::isInfinite(ie) || Picture::isInfinite(background->extent))
            extent = Picture::infiniteExtent();
        hasBarrier = input->hasBarrier || background->hasBarrier || mask->hasBarrier;
    }
    void childRois(const IRect& r, std::vector<std::pair<const Node*, IRect>>& out) const override {
        const IRect rm = intersect(r, mask->bounds);
        out.push_back({background.get(), intersect(r, background->bounds)});
        out.push_back({mask.get(), rm});
        out.push_back({input.get(), intersect(rm, input->bounds)});
    }
    void render(const Ctx& ctx, const IRect& r, float* dst, int stride) const override {
        background->render(ctx, r, dst, stride);
        const IRect rm = intersect(r, mask->bounds);
        if (rm.empty()) return;
        Scratch in(size_t(rm.area()) * 4);
        input->render(ctx, rm, in.data(), rm.w * 4);
        int mx, my;
        if (const Bitmap* mb = bitmapOf(mask.get(), &mx, &my)) {
            // The mask read straight from its bytes.
            const int ri = mb->bgra ? 2 : 0, bi = mb->bgra ? 0 : 2;
            for (int y = 0; y < rm.h; ++y) {
                const uint8_t* mk =
                    mb->row0 + qsizetype(rm.y + y - my) * mb->stride + qsizetype(rm.x - mx) * 4;
                const float* s = in.data() + qsizetype(y) * rm.w * 4;
                float* o = rowPtr(dst, stride, rm.y - r.y + y) + 4 * (rm.x - r.x);
                for (int i = 0; i < rm.w; ++i) {
                    const uint8_t* q = mk + 4 * i;
                    const float a =
                        (alphaMask ? float(q[3])
                                   : 0.299f * float(q[ri]) + 0.587f * float(q[1]) + 0.114f * float(q[bi])) *
                        (1.0f / 255.0f);
                    const v4 d = loadF(o + 4 * i);
                    storeF(o + 4 * i, d + (loadF(s + 4 * i) - d) * splat(a));
                }
            }
            return;
        }
        Scratch m(size_t(rm.area()) * 4);
        mask->render(ctx, rm, m.data(), rm.w * 4);
        for (int y = 0; y < rm.h; ++y) {
            const float* mk = m.data() + qsizetype(y) * rm.w * 4;
            const float* s = in.data() + qsizetype(y) * rm.w * 4;
            float* o = rowPtr(dst, stride, rm.y - r.y + y) + 4 * (rm.x - r.x);
            for (int i = 0; i < rm.w; ++i) {
                const v4 q = loadF(mk + 4 * i);
                float a = alphaMask ? q[3] : 0.299f * q[0] + 0.587f * q[1] + 0.114f * q[2];
                a = std::clamp(a, 0.0f, 1.0f);
                const v4 d = loadF(o + 4 * i);
                storeF(o + 4 * i, d + (loadF(s + 4 * i) - d) * splat(a));
            }
        }
    }
};

// ---- colour filters (on straight colour) ----

struct ColorNode : Node {
    NodePtr child;
    explicit ColorNode(NodePtr c) : child(std::move(c)) {
        extent = child->extent;
        bounds = child->bounds;
        hasBarrier = child->hasBarrier;
    }
    void childRois(const IRect& r, std::vector<std::pair<const Node*, IRect>>& out) const override {
        out.push_back({child.get(), intersect(r, bounds)});
    }
    virtual void apply(float* px, int n) const = 0;
    void render(const Ctx& ctx, const IRect& r, float* dst, int stride) const override {
        child->render(ctx, r, dst, stride);
        const IRect in = intersect(r, bounds);
        for (int y = in.y; y < in.top(); ++y)
            apply(rowPtr(dst, stride, y - r.y) + 4 * (in.x - r.x), in.w);
    }
};

struct ColorMatrixNode final : ColorNode {
    std::array<std::array<float, 4>, 5> m; // rows R, G, B, A, bias
    bool alphaOnly;
    ColorMatrixNode(NodePtr c, const std::array<std::array<float, 4>, 5>& mat)
        : ColorNode(std::move(c)), m(mat) {
        const std::array<std::array<float, 4>, 5> id{
            {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}, {0, 0, 0, 0}}};
        alphaOnly = true;
        for (int i = 0; i < 5; ++i)
            for (int k = 0; k < 4; ++k)
                if (!(i == 3 && k == 3) && m[i][k] != id[i][k]) alphaOnly = false;
    }
    void apply(float* p, int n) const override {
        if (alphaOnly) {
            const float f = m[3][3];
            for (int i = 0; i < 4 * n; ++i)
                p[i] *= f;
            return;
        }
        for (int i = 0; i < n; ++i) {
            float* q = p + 4 * i;
            const float a = q[3];
            const float ia = a > 0 ? 1.0f / a : 0.0f;
            const float c[4] = {q[0] * ia, q[1] * ia, q[2] * ia, a};
            float o[4];
            for (int k = 0; k < 4; ++k)
                o[k] = m[k][0] * c[0] + m[k][1] * c[1] + m[k][2] * c[2] + m[k][3] * c[3] + m[4][k];
            const float na = o[3];
            q[0] = o[0] * na, q[1] = o[1] * na, q[2] = o[2] * na, q[3] = na;
        }
    }
};

struct ColorClampNode final : ColorNode {
    std::array<float, 4> lo, hi;
    ColorClampNode(NodePtr c, const std::array<float, 4>& l, const std::array<float, 4>& h)
        : ColorNode(std::move(c)), lo(l), hi(h) {}
    void apply(float* p, int n) const override {
        for (int i = 0; i < n; ++i) {
            float* q = p + 4 * i;
            const float a0 = q[3];
            const float ia = a0 > 0 ? 1.0f / a0 : 0.0f;
            const float a = std::clamp(a0, lo[3], hi[3]);
            for (int k = 0; k < 3; ++k)
                q[k] = std::clamp(q[k] * ia, lo[k], hi[k]) * a;
            q[3] = a;
        }
    }
};

// x^p for x >= 0 as exp2(p log2 x), to a few parts in a million (std::pow per channel costs a frame dearly).
inline float fastPow(float x, float p) {
    if (!(x > 1e-30f)) return 0.0f;
    int32_t bits;
    std::memcpy(&bits, &x, 4);
    // x = m 2^e with m in [sqrt 1/2, sqrt 2): log2 m from the series of atanh((m - 1) / (m + 1)).
    int e = ((bits >> 23) & 255) - 127;
    bits = (bits & 0x007fffff) | 0x3f800000;
    float m;
    std::memcpy(&m, &bits, 4);
    if (m > 1.41421356f) m *= 0.5f, ++e;
    const float t = (m - 1.0f) / (m + 1.0f), t2 = t * t;
    const float l = float(e) + t * (2.88539008f + t2 * (0.96179669f + t2 * (0.57707801f + t2 * 0.41219858f)));
    // 2^y = 2^n 2^f with f in [-0.5, 0.5].
    const float y = std::clamp(p * l, -126.0f, 126.0f);
    const float n = std::floor(y + 0.5f), f = (y - n) * 0.69314718f;
    const float ef =
        1.0f + f * (1.0f + f * (0.5f + f * (0.16666667f +
                                            f * (0.041666668f + f * (0.0083333338f + f * 0.0013888889f)))));
    int32_t scale = (int32_t(n) + 127) << 23;
    float k;
    std::memcpy(&k, &scale, 4);
    return ef * k;
}

struct GammaNode final : ColorNode {
    float power;
    GammaNode(NodePtr c, float p) : ColorNode(std::move(c)), power(p) {}
    void apply(float* p, int n) const override {
        for (int i = 0; i < n; ++i) {
            float* q = p + 4 * i;
            const float a = q[3];
            if (a <= 0) continue;
            const float ia = 1.0f / a;
            for (int k = 0; k < 3; ++k)
                q[k] = (power > 0 ? fastPow(std::max(0.0f, q[k] * ia), power)
                                  : std::pow(std::max(0.0f, q[k] * ia), power)) *
                       a;
        }
    }
};

// ---- filters that need their whole input ----

struct PreparedNode : Node {
    void render(const Ctx& ctx, const IRect& r, float* dst, int stride) const override {
        const Prepared* p = ctx.find(this);
        std::shared_ptr<Prepared> local;
        if (!p || !p->rect.contains(intersect(r, bounds))) {
            // Asked outside a planned render (should not happen): compute just this rectangle.
            Ctx own;
            own.maxThreads = 1;
            plan(own, this, r);
            local = own.prepared.count(this) ? own.prepared[this] : nullptr;
            p = local.get();
        }
        if (!p || (p->px.empty() && !p->reduced)) {
            zeroRect(dst, stride, r.w, r.h);
            return;
        }
        zeroOutside(r, p->rect, dst, stride);
        const IRect in = intersect(r, p->rect);
        if (p->reduced) {
            if (!in.empty())
                drawReduced(*p->reduced, in, dst + qsizetype(in.y - r.y) * stride + 4 * (in.x - r.x), stride);
            return;
        }
        for (int y = in.y; y < in.top(); ++y)
            std::memcpy(rowPtr(dst, stride, y - r.y) + 4 * (in.x - r.x),
                        p->px.data() + (qsizetype(y - p->rect.y) * p->rect.w + (in.x - p->rect.x)) * 4,
                        sizeof(float) * 4 * size_t(in.w));
    }
};

struct BlurNode final : PreparedNode {
    NodePtr child;
    double sigma;
    int margin;
    BlurNode(NodePtr c, double s) : child(std::move(c)), sigma(s), margin(blurMargin(s)) {
        extent = child->extent;
        if (!extent.isEmpty() && !Picture::isInfinite(extent))
            extent = extent.adjusted(-margin, -margin, margin, margin);
        finish();
        barrier = hasBarrier = true;
    }
    void childRois(const IRect& r, std::vector<std::pair<const Node*, IRect>>& out) const override {
        out.push_back({child.get(), outset(r, margin)});
    }
    void prepare(Ctx& ctx, const IRect& r) const override {
        auto p = std::make_shared<Prepared>();
        p->rect = r;
        const IRect inRect = outset(r, margin);
        if (!intersect(inRect, child->bounds).empty()) {
            const Node* c = child.get();
            const RowSource source = [&](int y, int rows, float* dst) {
                c->render(ctx, {inRect.x, y, inRect.w, rows}, dst, inRect.w * 4);
            };
            // A large blur stays a small grid, drawn at full size by each tile.
            p->reduced = reducedBlur(source, inRect, sigma, ctx.maxThreads);
            if (!p->reduced) {
                p->px.allocate(size_t(r.area()) * 4);
                gaussianBlur(source, inRect, p->px.data(), r, sigma, ctx.maxThreads);
            }
        }
        ctx.prepared[this] = p;
    }
};

struct VariableBlurNode final : PreparedNode {
    NodePtr child, mask;
    double radius;
    int margin;
    static constexpr int kLevels = 4;
    VariableBlurNode(NodePtr c, NodePtr m, double rad)
        : child(std::move(c)), mask(std::move(m)), radius(rad), margin(0) {
        // The widest reach of any level (a reduced grid can reach further than a larger deviation).
        for (int k = 1; k <= kLevels; ++k)
            margin = std::max(margin, blurMargin(radius * k / kLevels));
        extent = child->extent;
        if (!extent.isEmpty() && !Picture::isInfinite(extent))
            extent = extent.adjusted(-margin, -margin, margin, margin);
        finish();
        barrier = hasBarrier = true;
    }
    void childRois(const IRect& r, std::vector<std::pair<const Node*, IRect>>& out) const override {
        out.push_back({child.get(), outset(r, margin)});
        out.push_back({mask.get(), r});
    }
    void prepare(Ctx& ctx, const IRect& r) const override {
        auto p = std::make_shared<Prepared>();
        p->rect = r;
        const IRect inRect = outset(r, margin);
        if (!intersect(inRect, child->bounds).empty()) {
            const size_t n = size_t(r.area()) * 4;
            FloatBuffer in, level;
            in.allocate(size_t(inRect.area()) * 4);
            level.allocate(n);
            renderInto(ctx, child.get(), inRect, in.data());
            // Level weights: the mask's luminance picks a deviation between 0 and radius.
            std::vector<float> s(size_t(r.area()));
            renderTiles(ctx, mask.get(), r, [&](const IRect& tile, const float* q) {
                for (int y = 0; y < tile.h; ++y)
                    for (int x = 0; x < tile.w; ++x) {
                        const float* m = q + (qsizetype(y) * tile.w + x) * 4;
                        s[size_t(tile.y - r.y + y) * r.w + size_t(tile.x - r.x + x)] =
                            std::clamp(0.299f * m[0] + 0.587f * m[1] + 0.114f * m[2], 0.0f, 1.0f) * kLevels;
                    }
            });
            p->px.allocate(n);
            std::memset(p->px.data(), 0, sizeof(float) * n);
            const qsizetype inStride = qsizetype(inRect.w) * 4;
            for (int k = 0; k <= kLevels; ++k) {
                const double sg = radius * k / kLevels;
                if (sg < 0.2) {
                    // Level 0: the input itself, cut to r.
                    for (int y = 0; y < r.h; ++y)
                        std::memcpy(level.data() + qsizetype(y) * r.w * 4,
                                    in.data() +
                                        (qsizetype(y + r.y - inRect.y) * inRect.w + (r.x - inRect.x)) * 4,
                                    sizeof(float) * 4 * size_t(r.w));
                } else {
                    // Blurred from the part of the input this level reaches, read in place.
                    const IRect sub = outset(r, blurMargin(sg));
                    gaussianBlur(
                        [&](int y, int rows, float* dst) {
                            for (int j = 0; j < rows; ++j)
                                std::memcpy(dst + qsizetype(j) * sub.w * 4,
                                            in.data() + qsizetype(y + j - inRect.y) * inStride +
                                                qsizetype(sub.x - inRect.x) * 4,
                                            sizeof(float) * 4 * size_t(sub.w));
                        },
                        sub, level.data(), r, sg, ctx.maxThreads);
                }
                const float* src = level.data();
                float* out = p->px.data();
                for (size_t i = 0; i < s.size(); ++i) {
                    const float w = std::max(0.0f, 1.0f - std::abs(s[i] - float(k)));
                    if (w <= 0) continue;
                    storeF(out + 4 * i, loadF(out + 4 * i) + loadF(src + 4 * i) * splat(w));
                }
            }
        }
        ctx.prepared[this] = p;
    }
};

struct AverageNode final : PreparedNode {
    NodePtr child;
    IRect area;
    AverageNode(NodePtr c, const QRectF& rect) : child(std::move(c)), area(centreBounds(rect.normalized())) {
        const QRectF rn = rect.normalized();
        extent = QRectF(std::floor(rn.x()), std::floor(rn.y()), 1, 1);
        finish();
        barrier = hasBarrier = true;
    }
    void childRois(const IRect&, std::vector<std::pair<const Node*, IRect>>& out) const override {
        out.push_back({child.get(), area});
    }
    void prepare(Ctx& ctx, const IRect&) const override {
        auto p = std::make_shared<Prepared>();
        p->rect = bounds;
        const auto avg = averageOf(ctx, child.get(), area);
        p->px.allocate(4);
        for (int k = 0; k < 4; ++k)
            p->px.data()[k] = float(avg[k]);
        ctx.prepared[this] = p;
    }
    static std::array<double, 4> averageOf(const Ctx& ctx, const Node* node, const IRect& rect) {
        if (rect.empty()) return {0, 0, 0, 0};
        std::mutex m;
        std::array<double, 4> sum{0, 0, 0, 0};
        renderTiles(ctx, node, rect, [&](const IRect& tile, const float* px) {
            double s[4] = {0, 0, 0, 0};
            for (int y = 0; y < tile.h; ++y) {
                float rs[4] = {0, 0, 0, 0};
                const float* row = px + qsizetype(y) * tile.w * 4;
                for (int i = 0; i < tile.w; ++i)
                    for (int k = 0; k < 4; ++k)
                        rs[k] += row[4 * i + k];
                for (int k = 0; k < 4; ++k)
                    s[k] += rs[k];
            }
            std::lock_guard lock(m);
            for (int k = 0; k < 4; ++k)
                sum[k] += s[k];
        });
        const double n = double(rect.area());
        return {sum[0] / n, sum[1] / n, sum[2] / n, sum[3] / n};
    }
};

} // namespace

NodePtr makeBitmap(Bitmap bitmap, int ox, int oy) {
    return std::make_shared<BitmapNode>(std::move(bitmap), ox, oy);
}

const Bitmap* bitmapOf(const Node* n, int* ox, int* oy) {
    if (const auto* b = dynamic_cast<const BitmapNode*>(n)) {
        *ox = b->ox, *oy = b->oy;
        return &b->bm;
    }
    return nullptr;
}

NodePtr makeSolid(const std::array<float, 4>& c) {
    return std::make_shared<SolidNode>(c);
}
NodePtr makeGradient(QPointF p0, const std::array<float, 4>& c0, QPointF p1, const std::array<float, 4>& c1) {
    return std::make_shared<GradientNode>(p0, c0, p1, c1);
}
NodePtr makeCrop(NodePtr child, const QRectF& rect) {
    return std::make_shared<CropNode>(std::move(child), rect);
}

// A warp of a warp samples the source once, through the product of both.
NodePtr warp(NodePtr child, const QTransform& t) {
    if (const auto* w = dynamic_cast<const WarpNode*>(child.get())) {
        const QTransform both = w->forward * t;
        if (both.isInvertible()) return std::make_shared<WarpNode>(w->child, both);
    }
    return std::make_shared<WarpNode>(std::move(child), t);
}

NodePtr makeTransform(NodePtr child, const QTransform& t) {
    // A whole-pixel move of a bitmap is the same bitmap placed elsewhere.
    auto whole = [](double v) { return std::abs(v - std::round(v)) < 1e-9; };
    int ox, oy;
    if (t.type() <= QTransform::TxTranslate && whole(t.dx()) && whole(t.dy()))
        if (const Bitmap* b = bitmapOf(child.get(), &ox, &oy))
            return makeBitmap(*b, ox + int(std::lround(t.dx())), oy + int(std::lround(t.dy())));
    return warp(std::move(child), t);
}

NodePtr makePerspective(NodePtr child, const QRectF& s, const QPointF quad[4]) {
    // Source corners in the order of the quad: top left, top right, bottom right, bottom left (y up).
    QPolygonF from, to;
    from << QPointF(s.left(), s.bottom()) << QPointF(s.right(), s.bottom()) << QPointF(s.right(), s.top())
         << QPointF(s.left(), s.top());
    to << quad[0] << quad[1] << quad[2] << quad[3];
    QTransform t;
    if (!QTransform::quadToQuad(from, to, t)) return nullptr;
    return warp(std::move(child), t);
}

NodePtr makeClamp(NodePtr child) {
    return std::make_shared<ClampNode>(std::move(child));
}
NodePtr makeOver(NodePtr fg, NodePtr bg) {
    return std::make_shared<OverNode>(std::move(fg), std::move(bg));
}
NodePtr makeBlend(NodePtr input, NodePtr background, NodePtr mask, bool alphaMask) {
    return std::make_shared<BlendNode>(std::move(input), std::move(background), std::move(mask), alphaMask);
}
NodePtr makeBlur(NodePtr child, double sigma) {
    return std::make_shared<BlurNode>(std::move(child), sigma);
}
NodePtr makeVariableBlur(NodePtr child, NodePtr mask, double radius) {
    return std::make_shared<VariableBlurNode>(std::move(child), std::move(mask), radius);
}
NodePtr makeColorMatrix(NodePtr child, const std::array<std::array<float, 4>, 5>& m) {
    return std::make_shared<ColorMatrixNode>(std::move(child), m);
}
NodePtr makeColorClamp(NodePtr child, const std::array<float, 4>& lo, const std::array<float, 4>& hi) {
    return std::make_shared<ColorClampNode>(std::move(child), lo, hi);
}
NodePtr makeGamma(NodePtr child, float power) {
    return std::make_shared<GammaNode>(std::move(child), power);
}
NodePtr makeAreaAverage(NodePtr child, const QRectF& rect) {
    return std::make_shared<AverageNode>(std::move(child), rect);
}

std::array<double, 4> averageOf(const Node* node, const IRect& rect, int maxThreads) {
    Ctx ctx;
    ctx.maxThreads = maxThreads;
    plan(ctx, node, rect);
    return AverageNode::averageOf(ctx, node, rect);
}

} // namespace brisma::picture_detail
