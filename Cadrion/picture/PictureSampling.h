#pragma once

// Reading pixel grids for the warps: taps of 8-bit and float grids, bilinear and trilinear samples, edge
// coverage, the area-averaged pyramid and the footprint of an output pixel in the source.
#include "Cadrion/picture/PictureKernels.h"
#include "Cadrion/picture/PictureNode.h"
#include "Cadrion/picture/PixelMath.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <type_traits>
#include <vector>

namespace brisma::picture_detail {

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

// The levels a sampler may use: n grids, level 0 first.
struct Levels {
    const Grid* g = nullptr;
    int n = 0;
};

template <typename T> struct Pyramid {
    std::array<Grid, kMaxLevels> levels{};
    // Levels 1 .. (down to a single pixel) in one block laid out at once: they never move, and one 32-bit
    // offset from the block reaches any of them. A render's float levels reuse recycled blocks.
    std::conditional_t<std::is_same_v<T, float>, FloatBuffer, std::unique_ptr<T[]>> block;
    int laidOut = 0; // levels with a place
    int count = 0;   // levels made
    Levels view() const { return {levels.data(), count}; }
};

// Places every halving of base in one block (left unwritten until made).
template <typename T> void layOut(Pyramid<T>& p, const Grid& base) {
    p.levels[0] = base;
    size_t total = 0;
    int n = 1;
    Grid g = base;
    std::array<size_t, kMaxLevels> at{};
    while (n < kMaxLevels && (g.w > 1 || g.h > 1)) {
        g.w = std::max(1, (g.w + 1) / 2), g.h = std::max(1, (g.h + 1) / 2), g.stride = qsizetype(g.w) * 4;
        at[size_t(n)] = total;
        total += size_t(g.h) * size_t(g.stride);
        p.levels[size_t(n++)] = g;
    }
    // Padded: the SIMD sampler reads a pixel past a level's last column.
    T* block;
    if constexpr (std::is_same_v<T, float>) {
        p.block.allocate(total + 16);
        block = p.block.data();
    } else {
        p.block.reset(new T[total + 16]);
        block = p.block.get();
    }
    for (int l = 1; l < n; ++l)
        p.levels[size_t(l)].row0 = block + at[size_t(l)];
    p.laidOut = n;
}

// One pool phase of making a pyramid: levels first .. last from level first - 1, in bands of `rows` rows of
// level first, each halved on down through the deeper levels by the same piece, so that a level costs no
// round trip of its own. A band is a whole number of 2^(last - first) rows, so each maps onto whole rows
// below. No bands: nothing left to make.
struct Halving {
    int first = 0, last = -1, rows = 1, bands = 0;
};

// The next phase of making p's levels up to maxLevel (fewer once a level is a single pixel), keeping those
// already made; p is laid out over base first. As many levels in one phase as keep the first level's bands
// as fine as a phase of its own would cut them (about 8192 pixels each); fewer rows a band when that would
// leave most workers without one: a small bitmap's levels are a phase of a few tens of microseconds, which
// a handful of bands would spend on one or two cores.
template <typename T> Halving nextHalving(Pyramid<T>& p, const Grid& base, int maxLevel, int workers) {
    if (p.laidOut == 0) layOut(p, base);
    if (p.count == 0) p.count = 1;
    maxLevel = std::min(maxLevel, p.laidOut - 1);
    Halving h;
    if (p.count > maxLevel) return h;
    const Grid& top = p.levels[size_t(p.count)];
    const int perBand = std::max(1, 8192 / top.w);
    h.first = h.last = p.count;
    while (h.last < maxLevel && (2 << (h.last - h.first)) <= perBand)
        ++h.last;
    const int align = 1 << (h.last - h.first);
    const int shared = std::max(2048 / top.w, (top.h + 2 * workers - 1) / (2 * workers));
    h.rows = (std::clamp(shared, 1, perBand) + align - 1) / align * align;
    h.bands = (top.h + h.rows - 1) / h.rows;
    return h;
}

// Band `band` of phase h of p.
template <int K, typename T> void halveBand(Pyramid<T>& p, const Halving& h, int band) {
    int y0 = band * h.rows, y1 = std::min(p.levels[size_t(h.first)].h, y0 + h.rows);
    for (int l = h.first; l <= h.last; ++l) {
        const Grid &src = p.levels[size_t(l - 1)], &dst = p.levels[size_t(l)];
        const T* from = static_cast<const T*>(src.row0);
        T* store = static_cast<T*>(const_cast<void*>(dst.row0));
        for (int j = y0; j < y1; ++j) {
            const int r0 = std::min(2 * j, src.h - 1), r1 = std::min(2 * j + 1, src.h - 1);
            halveRow(from + qsizetype(r0) * src.stride, from + qsizetype(r1) * src.stride, src.w, dst.w,
                     store + qsizetype(j) * dst.stride);
        }
        // The rows below: y0 is even, and an odd end is the level's last row.
        y0 /= 2, y1 = (y1 + 1) / 2;
    }
}

// Makes levels 0 .. maxLevel (fewer once a level is a single pixel), keeping those already made.
template <int K, typename T> void growPyramid(Pyramid<T>& p, const Grid& base, int maxLevel, int maxThreads) {
    for (Halving h; (h = nextHalving(p, base, maxLevel, workersFor(maxThreads))).bands > 0;) {
        parallelFor(h.bands, [&](int band) { halveBand<K, T>(p, h, band); }, maxThreads);
        p.count = h.last + 1;
    }
}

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

} // namespace brisma::picture_detail
