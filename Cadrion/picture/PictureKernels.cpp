// The SIMD kernels, compiled once per instruction set (Highway's foreach_target includes this file again for
// each) and dispatched at run time.
#include "Cadrion/picture/PictureKernels.h"

#include <algorithm>
#include <climits>
#include <cstring>

#undef HWY_TARGET_INCLUDE
#define HWY_TARGET_INCLUDE "Cadrion/picture/PictureKernels.cpp"
#include <hwy/foreach_target.h> // IWYU pragma: keep
#include <hwy/highway.h>

HWY_BEFORE_NAMESPACE();
namespace brisma::picture_detail::HWY_NAMESPACE {
namespace hn = hwy::HWY_NAMESPACE;

using DF = hn::ScalableTag<float>;
using DI = hn::RebindToSigned<DF>;
using VF = hn::Vec<DF>;
using VI = hn::Vec<DI>;

// Room for one vector of pixels, four floats each, on any target.
constexpr size_t kMaxPixels = HWY_MAX_BYTES / sizeof(float);

template <int Shift> HWY_INLINE VF channel(VI word) {
    const DF df;
    return hn::ConvertTo(df, hn::And(hn::ShiftRight<Shift>(word), hn::Set(DI(), 255)));
}

HWY_INLINE VF lerp(VF a, VF b, VF t) {
    return hn::MulAdd(b - a, t, a);
}

// Share of a pixel inside [0, size] along one source axis (p the centre's coordinate, g2 the squared
// source units per output pixel across that axis).
HWY_INLINE VF coverage(VF p, VF size, VF g2) {
    const DF df;
    const VF inv = hn::Set(df, 1.0f) / hn::Sqrt(hn::Max(g2, hn::Set(df, 1e-24f)));
    const VF c = hn::MulAdd(hn::Min(p, size - p), inv, hn::Set(df, 0.5f));
    return hn::Min(hn::Max(c, hn::Zero(df)), hn::Set(df, 1.0f));
}

using MF = decltype(hn::FirstN(DF(), 0));

// Pixels i .. i + lanes - 1 of a row: their source points (lu, lv) in grid units, the derivative of the
// source point by the output point (edge coverage and the footprint) and their coverage of the grid.
struct Projected {
    VF lu, lv, ux, uy, vx, vy, gu2, gv2, cov;
    MF valid, drawn;
};

HWY_INLINE Projected project(const WarpRow& r, int i) {
    const DF df;
    Projected p;
    const VF fi = hn::Iota(df, float(i));
    const VF nw = hn::MulAdd(fi, hn::Set(df, float(r.dw)), hn::Set(df, float(r.nw)));
    p.valid = nw > hn::Set(df, 1e-9f);
    const VF iw = hn::Set(df, 1.0f) / hn::IfThenElse(p.valid, nw, hn::Set(df, 1.0f));
    const VF dw = hn::Set(df, float(r.dw)), hw = hn::Set(df, float(r.hw));
    p.lu = hn::MulAdd(fi, hn::Set(df, float(r.du)), hn::Set(df, float(r.nu))) * iw;
    p.lv = hn::MulAdd(fi, hn::Set(df, float(r.dv)), hn::Set(df, float(r.nv))) * iw;
    p.ux = hn::NegMulAdd(p.lu, dw, hn::Set(df, float(r.du))) * iw;
    p.vx = hn::NegMulAdd(p.lv, dw, hn::Set(df, float(r.dv))) * iw;
    p.uy = hn::NegMulAdd(p.lu, hw, hn::Set(df, float(r.hu))) * iw;
    p.vy = hn::NegMulAdd(p.lv, hw, hn::Set(df, float(r.hv))) * iw;
    p.gu2 = hn::MulAdd(p.ux, p.ux, p.uy * p.uy), p.gv2 = hn::MulAdd(p.vx, p.vx, p.vy * p.vy);
    const VF W = hn::Set(df, float(r.w)), H = hn::Set(df, float(r.h));
    // Coverage is 1 a little more than half a pixel inside every edge (the margin keeps the rounding of the
    // full form from reaching below 1): most vectors skip its roots and divisions.
    const VF mu = hn::Min(p.lu, W - p.lu), mv = hn::Min(p.lv, H - p.lv), quarter = hn::Set(df, 0.26f);
    const auto inside = hn::And(hn::And(mu > hn::Zero(df), mv > hn::Zero(df)),
                                hn::And(mu * mu >= quarter * p.gu2, mv * mv >= quarter * p.gv2));
    if (hn::AllTrue(df, hn::And(p.valid, inside))) {
        p.cov = hn::Set(df, 1.0f);
        p.drawn = p.valid;
        return p;
    }
    p.cov = coverage(p.lu, W, p.gu2) * coverage(p.lv, H, p.gv2);
    p.drawn = hn::And(p.valid, p.cov > hn::Zero(df));
    return p;
}

// Pixels i .. i + lanes - 1 of a row into px (interleaved RGBA), one bilinear tap each.
template <GridKind K> HWY_INLINE void warpVector(const WarpRow& r, int i, float* px) {
    const DF df;
    const DI di;
    const Projected p = project(r, i);
    const VF lu = p.lu, lv = p.lv, cov = p.cov;
    const auto valid = p.valid, drawn = p.drawn;

    // Bilinear taps, edge pixels repeated: the last column and row are reached with t = 1.
    const VF half = hn::Set(df, 0.5f), zero = hn::Zero(df);
    VF fx = hn::Min(hn::Max(lu - half, zero), hn::Set(df, float(r.w - 1)));
    VF fy = hn::Min(hn::Max(lv - half, zero), hn::Set(df, float(r.h - 1)));
    // Beyond the horizon (or not a number) the taps are read at the origin and dropped.
    fx = hn::IfThenElseZero(hn::And(valid, fx == fx), fx);
    fy = hn::IfThenElseZero(hn::And(valid, fy == fy), fy);
    const VI x0 = hn::Min(hn::ConvertTo(di, fx), hn::Set(di, r.w - 2));
    const VI y0 = hn::Min(hn::ConvertTo(di, fy), hn::Set(di, r.h - 2));
    const VF tx = fx - hn::ConvertTo(df, x0), ty = fy - hn::ConvertTo(df, y0);

    VF c[4];
    if constexpr (K == GridKind::Float) {
        const float* base = static_cast<const float*>(r.row0);
        const VI s = hn::Set(di, int32_t(r.stride));
        const VI idx = y0 * s + hn::ShiftLeft<2>(x0);
        for (int k = 0; k < 4; ++k) {
            const VI ik = idx + hn::Set(di, k);
            const VF a = hn::GatherIndex(df, base, ik), b = hn::GatherIndex(df, base, ik + hn::Set(di, 4));
            const VF d = hn::GatherIndex(df, base, ik + s),
                     e = hn::GatherIndex(df, base, ik + s + hn::Set(di, 4));
            c[k] = lerp(lerp(a, b, tx), lerp(d, e, tx), ty) * cov;
        }
    } else {
        const int32_t* base = static_cast<const int32_t*>(r.row0);
        const VI s = hn::Set(di, int32_t(r.stride));
        const VI off = y0 * s + hn::ShiftLeft<2>(x0);
        const VI a = hn::GatherOffset(di, base, off), b = hn::GatherOffset(di, base, off + hn::Set(di, 4));
        const VI d = hn::GatherOffset(di, base, off + s),
                 e = hn::GatherOffset(di, base, off + s + hn::Set(di, 4));
        const VF scale = cov * hn::Set(df, 1.0f / 255.0f);
        auto mix = [&](auto shift) {
            constexpr int S = decltype(shift)::value;
            return lerp(lerp(channel<S>(a), channel<S>(b), tx), lerp(channel<S>(d), channel<S>(e), tx), ty) *
                   scale;
        };
        const VF m0 = mix(std::integral_constant<int, 0>()), m1 = mix(std::integral_constant<int, 8>());
        const VF m2 = mix(std::integral_constant<int, 16>()), m3 = mix(std::integral_constant<int, 24>());
        const bool bgra = K == GridKind::BGRA8;
        c[0] = bgra ? m2 : m0, c[1] = m1, c[2] = bgra ? m0 : m2, c[3] = m3;
    }
    for (VF& v : c)
        v = hn::IfThenElseZero(drawn, v);
    hn::StoreInterleaved4(c[0], c[1], c[2], c[3], df, px);
}

template <GridKind K> void warpRowK(const WarpRow& r, int n, float* out) {
    const DF df;
    const int lanes = int(hn::Lanes(df));
    int i = 0;
    for (; i + lanes <= n; i += lanes)
        warpVector<K>(r, i, out + 4 * i);
    if (i < n) {
        // The last pixels through a whole vector of scratch; lanes past the row read valid taps.
        HWY_ALIGN float px[4 * kMaxPixels];
        warpVector<K>(r, i, px);
        std::memcpy(out + 4 * i, px, sizeof(float) * 4 * size_t(n - i));
    }
}

void WarpRowImpl(const WarpRow& r, int n, float* out) {
    switch (r.kind) {
    case GridKind::RGBA8:
        return warpRowK<GridKind::RGBA8>(r, n, out);
    case GridKind::BGRA8:
        return warpRowK<GridKind::BGRA8>(r, n, out);
    case GridKind::Float:
        return warpRowK<GridKind::Float>(r, n, out);
    }
}

// ---- the footprint sampler ----

// log2 to about 0.005, the series of the plain fastLog2.
HWY_INLINE VF log2Vector(VF x) {
    const DF df;
    const DI di;
    const VI bits = hn::BitCast(di, x);
    const VF e = hn::ConvertTo(df, hn::And(hn::ShiftRight<23>(bits), hn::Set(di, 255)) - hn::Set(di, 128));
    const VF m = hn::BitCast(df, hn::Or(hn::And(bits, hn::Set(di, 0x007fffff)), hn::Set(di, 0x3f800000)));
    return e + hn::MulAdd(hn::MulAdd(hn::Set(df, -0.34484843f), m, hn::Set(df, 2.02466578f)), m,
                          hn::Set(df, -0.67487759f));
}

// Pyramid level of a footprint of squared size s2: 0 up to the bilinear limit, joining log2 by 2 pixels.
HWY_INLINE VF levelVector(VF s2) {
    const DF df;
    const VF l = hn::Set(df, 0.5f) * log2Vector(hn::Max(s2, hn::Set(df, 1e-30f)));
    constexpr float l0 = 0.5849625f; // log2(1.5)
    const VF ramp = (l - hn::Set(df, l0)) * hn::Set(df, 1.0f / (1.0f - l0));
    const VF lod = hn::IfThenElse(l >= hn::Set(df, 1.0f), l, ramp);
    return hn::IfThenZeroElse(s2 <= hn::Set(df, kBilinearFootprint2), lod);
}

// How each lane samples: n taps (du, dv) apart from (u0, v0) off the centre, each at level lod.
struct Taps {
    VF lod, du, dv, u0, v0;
    VI n;
};

// The footprint is the pixel's image in the source, an ellipse whose squared axes are the eigenvalues of
// J Jt = (a b; b c). Taps run along the long axis (at most 8), the level follows the short one; a footprint
// less than twice as long as wide takes one tap at its long side.
HWY_INLINE Taps tapsOf(VF ux, VF uy, VF vx, VF vy) {
    const DF df;
    const DI di;
    const VF a = hn::MulAdd(ux, ux, uy * uy), c = hn::MulAdd(vx, vx, vy * vy),
             b = hn::MulAdd(ux, vx, uy * vy);
    const VF det = hn::MulSub(ux, vy, uy * vx), tr = a + c;
    const auto round = tr * tr < hn::Set(df, 6.25f) * det * det;
    Taps t;
    if (hn::AllTrue(df, round)) {
        // One tap each at its longer side, as below, without the axes' roots and divisions.
        const VF zero = hn::Zero(df);
        t.lod = levelVector(hn::Max(a, c));
        t.n = hn::Set(di, 1);
        t.du = t.dv = t.u0 = t.v0 = zero;
        return t;
    }
    const VF mid = hn::Set(df, 0.5f) * tr, h = hn::Set(df, 0.5f) * (a - c);
    const VF root = hn::Sqrt(hn::MulAdd(h, h, b * b));
    const VF l1 = mid + root;
    const VF l2 = hn::Max(mid - root, l1 * hn::Set(df, 1.0f / 64.0f));
    const VF spacing2 = hn::Max(l2, hn::Set(df, 1.0f));
    const auto aniso =
        hn::AndNot(round, hn::And(l1 > hn::Set(df, kBilinearFootprint2), l1 >= hn::Set(df, 4.0f) * spacing2));
    const VF s1 = hn::Sqrt(l1);
    VF nf = hn::Floor(s1 / hn::Sqrt(spacing2) + hn::Set(df, 0.5f));
    nf = hn::IfThenElse(aniso, hn::Min(hn::Max(nf, hn::Set(df, 2.0f)), hn::Set(df, 8.0f)), hn::Set(df, 1.0f));
    const VF s2 =
        hn::IfThenElse(round, hn::Max(a, c), hn::IfThenElse(aniso, hn::Max(l2, l1 / (nf * nf)), l1));
    t.lod = levelVector(s2);
    t.n = hn::ConvertTo(di, nf);
    // The long axis: the eigenvector of l1, from whichever form is better conditioned.
    const auto level = hn::Abs(b) < hn::Set(df, 1e-12f) * l1, wide = a >= c;
    const VF one = hn::Set(df, 1.0f), zero = hn::Zero(df);
    const VF ex = hn::IfThenElse(level, hn::IfThenElse(wide, one, zero), hn::IfThenElse(wide, l1 - c, b));
    const VF ey = hn::IfThenElse(level, hn::IfThenElse(wide, zero, one), hn::IfThenElse(wide, b, l1 - a));
    const VF inv = s1 / (hn::Sqrt(hn::MulAdd(ex, ex, ey * ey)) * nf);
    t.du = hn::IfThenElseZero(aniso, ex * inv), t.dv = hn::IfThenElseZero(aniso, ey * inv);
    const VF half = hn::Set(df, -0.5f) * (nf - one);
    t.u0 = t.du * half, t.v0 = t.dv * half;
    return t;
}

// The 8-bit pixels at byte offsets `at` and their right neighbours (at + dx, dx 4 or 0 for a level one
// pixel wide): both of a lane in one 64-bit gather where vectors have room for halves. Reads 4 bytes past a
// last column; levels are padded for it.
HWY_INLINE void pixelPairs(const void* from, VI at, VI dx, VI& left, VI& right) {
    const DI di;
#if HWY_TARGET == HWY_SCALAR
    const int32_t* base = static_cast<const int32_t*>(from);
    left = hn::GatherOffset(di, base, at), right = hn::GatherOffset(di, base, at + dx);
#else
    const hn::Repartition<int64_t, DI> d64;
    const hn::Half<DI> dh;
    const int64_t* base = static_cast<const int64_t*>(from);
    const VI lo = hn::BitCast(di, hn::GatherOffset(d64, base, hn::PromoteTo(d64, hn::LowerHalf(dh, at))));
    const VI hi = hn::BitCast(di, hn::GatherOffset(d64, base, hn::PromoteTo(d64, hn::UpperHalf(dh, at))));
    left = hn::ConcatEven(di, hi, lo);
    right = hn::IfThenElse(dx == hn::Zero(di), left, hn::ConcatOdd(di, hi, lo));
#endif
}

// The 8-bit pixels at (x0, y0) and (x0 + 1, y0) as left and right, and one row up as upLeft and upRight,
// for lanes `used` of one level (rows `stride` bytes apart from `from`, w x h pixels). Neighbouring output
// pixels mostly read a few rows within 31 columns: those rows are loaded whole and the pixels picked by
// index, several times cheaper than gathering them. False (nothing read) when the lanes spread further.
HWY_INLINE bool pixelWindow(const uint8_t* from, int32_t stride, int32_t w, int32_t h, VI x0, VI y0, MF used,
                            VI& left, VI& right, VI& upLeft, VI& upRight) {
#if HWY_TARGET == HWY_AVX3 || HWY_TARGET == HWY_AVX3_DL
    const DI di;
    if (w < 32 || h < 2) return false;
    const auto m = hn::RebindMask(di, used);
    // Along a row of a warp the taps mostly run one way: the first and last lanes hold the extremes. Checked
    // over the lanes used, else found by reducing them.
    const int xa = _mm512_cvtsi512_si32(x0.raw), ya = _mm512_cvtsi512_si32(y0.raw);
    const int xb = _mm512_cvtsi512_si32(_mm512_alignr_epi32(x0.raw, x0.raw, 15));
    const int yb = _mm512_cvtsi512_si32(_mm512_alignr_epi32(y0.raw, y0.raw, 15));
    int xmin = std::min(xa, xb), xmax = std::max(xa, xb), ymin = std::min(ya, yb), ymax = std::max(ya, yb);
    const auto outside = hn::Or(hn::Or(hn::Set(di, xmin) > x0, x0 > hn::Set(di, xmax)),
                                hn::Or(hn::Set(di, ymin) > y0, y0 > hn::Set(di, ymax)));
    if (!hn::AllFalse(di, hn::And(m, outside))) {
        const VI far = hn::Set(di, 1 << 30), near = hn::Set(di, -(1 << 30));
        xmin = hn::GetLane(hn::MinOfLanes(di, hn::IfThenElse(m, x0, far)));
        xmax = hn::GetLane(hn::MaxOfLanes(di, hn::IfThenElse(m, x0, near)));
        ymin = hn::GetLane(hn::MinOfLanes(di, hn::IfThenElse(m, y0, far)));
        ymax = hn::GetLane(hn::MaxOfLanes(di, hn::IfThenElse(m, y0, near)));
    }
    left = right = upLeft = upRight = hn::Zero(di);
    if (xmax < xmin) return true; // no lane is kept
    if (xmax - xmin > 30 || ymax - ymin > 5) return false;
    // 32 pixels from column X: inside the row (x0 + 1 < w), and reaching every lane's right neighbour.
    const int X = std::min(xmin, w - 32);
    const VI ix = hn::Min(hn::Max(x0 - hn::Set(di, X), hn::Zero(di)), hn::Set(di, 30));
    const VI ix1 = ix + hn::Set(di, 1);
    const VI row = y0 - hn::Set(di, ymin);
    const uint8_t* p = from + qsizetype(ymin) * stride + qsizetype(X) * 4;
    for (int r = 0; r <= ymax - ymin + 1; ++r, p += stride) {
        const __m512i lo = _mm512_loadu_si512(p), hi = _mm512_loadu_si512(p + 64);
        const VI l{_mm512_permutex2var_epi32(lo, ix.raw, hi)}, rt{_mm512_permutex2var_epi32(lo, ix1.raw, hi)};
        const auto here = row == hn::Set(di, r), below = row == hn::Set(di, r - 1);
        left = hn::IfThenElse(here, l, left), right = hn::IfThenElse(here, rt, right);
        upLeft = hn::IfThenElse(below, l, upLeft), upRight = hn::IfThenElse(below, rt, upRight);
    }
    return true;
#else
    (void)from, (void)stride, (void)w, (void)h, (void)x0, (void)y0, (void)used;
    (void)left, (void)right, (void)upLeft, (void)upRight;
    return false;
#endif
}

// Bilinear taps of level L (per lane) at (u, v) in that level's units, edge pixels repeated; channels as
// read (0..255 in memory order for bytes). Lanes not `used` may read anything.
template <GridKind K>
HWY_INLINE void bilinearLevels(const WarpLevels& lv, const void* from, VI L, VF u, VF v, MF used, VF c[4]) {
    const DF df;
    const DI di;
    // Neighbouring pixels mostly read one level: its sizes then need no gathers.
    const int l = hn::GetLane(L);
    const bool one = hn::AllTrue(di, L == hn::Set(di, l));
    const VI w = one ? hn::Set(di, lv.w[l]) : hn::GatherIndex(di, lv.w, L);
    const VI h = one ? hn::Set(di, lv.h[l]) : hn::GatherIndex(di, lv.h, L);
    const VI stride = one ? hn::Set(di, lv.stride[l]) : hn::GatherIndex(di, lv.stride, L);
    const VI offset = one ? hn::Set(di, lv.offset[l]) : hn::GatherIndex(di, lv.offset, L);
    const VI unit = hn::Set(di, 1), zero = hn::Zero(di);
    const VF half = hn::Set(df, 0.5f), fzero = hn::Zero(df);
    VF fx = hn::Min(hn::Max(u - half, fzero), hn::ConvertTo(df, w - unit));
    VF fy = hn::Min(hn::Max(v - half, fzero), hn::ConvertTo(df, h - unit));
    fx = hn::IfThenElseZero(fx == fx, fx), fy = hn::IfThenElseZero(fy == fy, fy);
    const VI x0 = hn::Min(hn::ConvertTo(di, fx), hn::Max(w - hn::Set(di, 2), zero));
    const VI y0 = hn::Min(hn::ConvertTo(di, fy), hn::Max(h - hn::Set(di, 2), zero));
    const VI dx = hn::ShiftLeft<2>(hn::Min(w - unit, unit)), dy = hn::Min(h - unit, unit) * stride;
    const VF tx = fx - hn::ConvertTo(df, x0), ty = fy - hn::ConvertTo(df, y0);
    const VI at = offset + y0 * stride + hn::ShiftLeft<2>(x0);
    if constexpr (K == GridKind::Float) {
        const float* base = static_cast<const float*>(from);
        for (int k = 0; k < 4; ++k) {
            const VI ik = at + hn::Set(di, k);
            const VF a = hn::GatherIndex(df, base, ik), b = hn::GatherIndex(df, base, ik + dx);
            const VF d = hn::GatherIndex(df, base, ik + dy), e = hn::GatherIndex(df, base, ik + dy + dx);
            c[k] = lerp(lerp(a, b, tx), lerp(d, e, tx), ty);
        }
    } else {
        VI a, b, d, e;
        if (!one || !pixelWindow(static_cast<const uint8_t*>(from) + lv.offset[l], lv.stride[l], lv.w[l],
                                 lv.h[l], x0, y0, used, a, b, d, e)) {
            pixelPairs(from, at, dx, a, b);
            pixelPairs(from, at + dy, dx, d, e);
        }
        c[0] = lerp(lerp(channel<0>(a), channel<0>(b), tx), lerp(channel<0>(d), channel<0>(e), tx), ty);
        c[1] = lerp(lerp(channel<8>(a), channel<8>(b), tx), lerp(channel<8>(d), channel<8>(e), tx), ty);
        c[2] = lerp(lerp(channel<16>(a), channel<16>(b), tx), lerp(channel<16>(d), channel<16>(e), tx), ty);
        c[3] = lerp(lerp(channel<24>(a), channel<24>(b), tx), lerp(channel<24>(d), channel<24>(e), tx), ty);
    }
}

// Trilinear taps at (u, v) in level-0 units: level floor(lod), blended towards the next by its fraction.
template <GridKind K> HWY_INLINE void trilinear(const WarpLevels& lv, VF u, VF v, VF lod, MF used, VF c[4]) {
    const DF df;
    const DI di;
    const int top = lv.n - 1;
    const VF lf = hn::Min(hn::Max(lod, hn::Zero(df)), hn::Set(df, float(top)));
    const VI l0 = hn::ConvertTo(di, lf);
    VF t = hn::Min(lf - hn::ConvertTo(df, l0), hn::Set(df, 1.0f));
    t = hn::IfThenZeroElse(t <= hn::Set(df, 0.001f), t);
    // 2^-l0 from the exponent bits.
    const VF s0 = hn::BitCast(df, hn::ShiftLeft<23>(hn::Set(di, 127) - l0));
    const auto first = hn::RebindMask(df, l0 == hn::Zero(di));
    if (hn::AllTrue(df, first)) {
        bilinearLevels<K>(lv, lv.level0, l0, u, v, used, c);
    } else if (hn::AllFalse(df, first)) {
        bilinearLevels<K>(lv, lv.rest, l0, u * s0, v * s0, used, c);
    } else {
        // Both bases, each lane reading a level that lies in the one read: the other result is dropped.
        VF r[4];
        const VI one = hn::Set(di, 1);
        bilinearLevels<K>(lv, lv.level0, hn::Zero(di), u, v, hn::And(used, first), c);
        bilinearLevels<K>(lv, lv.rest, hn::Max(l0, one), u * s0, v * s0, hn::AndNot(first, used), r);
        for (int k = 0; k < 4; ++k)
            c[k] = hn::IfThenElse(first, c[k], r[k]);
    }
    if (hn::AllTrue(df, t == hn::Zero(df))) return;
    VF d[4];
    const VF s1 = s0 * hn::Set(df, 0.5f);
    bilinearLevels<K>(lv, lv.rest, hn::Min(l0 + hn::Set(di, 1), hn::Set(di, top)), u * s1, v * s1, used, d);
    for (int k = 0; k < 4; ++k)
        c[k] = lerp(c[k], d[k], t);
}

template <GridKind K>
HWY_INLINE void footprintVector(const WarpRow& r, const WarpLevels& lv, int i, float* px) {
    const DF df;
    const DI di;
    const Projected p = project(r, i);
    const auto drawn = p.drawn;
    const VF zero = hn::Zero(df);
    if (hn::AllFalse(df, drawn)) {
        hn::StoreInterleaved4(zero, zero, zero, zero, df, px);
        return;
    }
    // Lanes not drawn take one tap at the origin and are dropped.
    Taps t = tapsOf(p.ux, p.uy, p.vx, p.vy);
    const VF u = hn::IfThenElseZero(drawn, p.lu), v = hn::IfThenElseZero(drawn, p.lv);
    t.lod = hn::IfThenElseZero(hn::And(drawn, t.lod == t.lod), t.lod);
    t.n = hn::IfThenElse(hn::RebindMask(di, drawn), hn::Min(hn::Max(t.n, hn::Set(di, 1)), hn::Set(di, 8)),
                         hn::Set(di, 1));
    t.du = hn::IfThenElseZero(drawn, t.du), t.dv = hn::IfThenElseZero(drawn, t.dv);
    t.u0 = hn::IfThenElseZero(drawn, t.u0), t.v0 = hn::IfThenElseZero(drawn, t.v0);
    const int most = int(hn::GetLane(hn::MaxOfLanes(di, t.n)));
    VF sum[4] = {zero, zero, zero, zero};
    VF tu = u + t.u0, tv = v + t.v0;
    for (int k = 0; k < most; ++k, tu = tu + t.du, tv = tv + t.dv) {
        VF c[4];
        const auto used = hn::RebindMask(df, hn::Set(di, k) < t.n);
        trilinear<K>(lv, tu, tv, t.lod, hn::And(drawn, used), c);
        for (int j = 0; j < 4; ++j)
            sum[j] = sum[j] + hn::IfThenElseZero(used, c[j]);
    }
    VF scale = p.cov / hn::ConvertTo(df, t.n);
    if constexpr (K != GridKind::Float) scale = scale * hn::Set(df, 1.0f / 255.0f);
    VF o[4];
    for (int j = 0; j < 4; ++j)
        o[j] = hn::IfThenElseZero(drawn, sum[j] * scale);
    if constexpr (K == GridKind::BGRA8) std::swap(o[0], o[2]);
    hn::StoreInterleaved4(o[0], o[1], o[2], o[3], df, px);
}

template <GridKind K> void footprintRowK(const WarpRow& r, const WarpLevels& lv, int n, float* out) {
    const DF df;
    const int lanes = int(hn::Lanes(df));
    int i = 0;
    for (; i + lanes <= n; i += lanes)
        footprintVector<K>(r, lv, i, out + 4 * i);
    if (i < n) {
        HWY_ALIGN float px[4 * kMaxPixels];
        footprintVector<K>(r, lv, i, px);
        std::memcpy(out + 4 * i, px, sizeof(float) * 4 * size_t(n - i));
    }
}

void FootprintRowImpl(const WarpRow& r, const WarpLevels& lv, int n, float* out) {
    switch (r.kind) {
    case GridKind::RGBA8:
        return footprintRowK<GridKind::RGBA8>(r, lv, n, out);
    case GridKind::BGRA8:
        return footprintRowK<GridKind::BGRA8>(r, lv, n, out);
    case GridKind::Float:
        return footprintRowK<GridKind::Float>(r, lv, n, out);
    }
}

template <typename T> void accumulate(const T* src, int n, float weight, float* acc) {
    const DF df;
    const int lanes = int(hn::Lanes(df));
    const VF w = hn::Set(df, weight);
    int i = 0;
    for (; i + lanes <= n; i += lanes) {
        VF v;
        if constexpr (sizeof(T) == 1)
            v = hn::ConvertTo(df, hn::PromoteTo(DI(), hn::LoadU(hn::Rebind<uint8_t, DF>(), src + i)));
        else
            v = hn::LoadU(df, src + i);
        hn::StoreU(hn::MulAdd(v, w, hn::LoadU(df, acc + i)), df, acc + i);
    }
    for (; i < n; ++i)
        acc[i] += weight * float(src[i]);
}

template <typename T> HWY_INLINE VF loadAsFloats(const T* src) {
    if constexpr (sizeof(T) == 1)
        return hn::ConvertTo(DF(), hn::PromoteTo(DI(), hn::LoadU(hn::Rebind<uint8_t, DF>(), src)));
    else
        return hn::LoadU(DF(), src);
}

// The sum of the weighted rows, each tap added in order onto zero as accumulate adds them (the same
// pixels), but every output vector held in registers across the taps instead of read and written again
// for each; four vectors at once so that their chains of multiply-adds overlap.
template <typename T>
void weightedRows(const T* const* rows, const float* weights, int taps, int n, float* out) {
    const DF df;
    const int lanes = int(hn::Lanes(df));
    int i = 0;
    for (; i + 4 * lanes <= n; i += 4 * lanes) {
        VF s0 = hn::Zero(df), s1 = hn::Zero(df), s2 = hn::Zero(df), s3 = hn::Zero(df);
        for (int k = 0; k < taps; ++k) {
            const T* row = rows[k] + i;
            const VF w = hn::Set(df, weights[k]);
            s0 = hn::MulAdd(loadAsFloats(row), w, s0);
            s1 = hn::MulAdd(loadAsFloats(row + lanes), w, s1);
            s2 = hn::MulAdd(loadAsFloats(row + 2 * lanes), w, s2);
            s3 = hn::MulAdd(loadAsFloats(row + 3 * lanes), w, s3);
        }
        hn::StoreU(s0, df, out + i);
        hn::StoreU(s1, df, out + i + lanes);
        hn::StoreU(s2, df, out + i + 2 * lanes);
        hn::StoreU(s3, df, out + i + 3 * lanes);
    }
    for (; i + lanes <= n; i += lanes) {
        VF sum = hn::Zero(df);
        for (int k = 0; k < taps; ++k)
            sum = hn::MulAdd(loadAsFloats(rows[k] + i), hn::Set(df, weights[k]), sum);
        hn::StoreU(sum, df, out + i);
    }
    for (; i < n; ++i) {
        float sum = 0;
        for (int k = 0; k < taps; ++k)
            sum += weights[k] * float(rows[k][i]);
        out[i] = sum;
    }
}

// Pixels stay in place in the vectors, four lanes each: a pixel's own alpha is lane 3 of its block, and
// BGRA order is a swap of lanes 0 and 2 within each block.
// Worked out in registers: indices stored lane by lane and loaded whole wait for the stores (per call, a
// tile's row, that cost more than the row).
HWY_INLINE auto swapRedBlue() {
    const DF df;
    const DI di;
    const VI k = hn::Iota(di, 0);
    // Lanes 0 and 2 of each pixel trade places: the even lanes flip bit 1.
    return hn::IndicesFromVec(df, hn::Xor(k, hn::ShiftLeft<1>(hn::AndNot(k, hn::Set(di, 1)))));
}

#if HWY_TARGET != HWY_SCALAR
// The 8-bit pixels of one vector as floats 0..1 in RGBA order, in place.
template <class Swap> HWY_INLINE VF loadPixels(const uint8_t* p, bool bgra, Swap swap) {
    const DF df;
    const DI di;
    const VF v = hn::ConvertTo(df, hn::PromoteTo(di, hn::LoadU(hn::Rebind<uint8_t, DI>(), p))) *
                 hn::Set(df, 1.0f / 255.0f);
    return bgra ? hn::TableLookupLanes(v, swap) : v;
}
#endif

// One 8-bit pixel as floats 0..1 in RGBA order.
HWY_INLINE void loadPixel(const uint8_t* p, bool bgra, float* o) {
    o[0] = float(p[bgra ? 2 : 0]) * (1.0f / 255.0f), o[1] = float(p[1]) * (1.0f / 255.0f);
    o[2] = float(p[bgra ? 0 : 2]) * (1.0f / 255.0f), o[3] = float(p[3]) * (1.0f / 255.0f);
}

void BytesToFloatsImpl(const uint8_t* src, int n, bool bgra, float* out) {
    int i = 0;
#if HWY_TARGET != HWY_SCALAR
    const DF df;
    const auto swap = swapRedBlue();
    for (const int pixels = int(hn::Lanes(df)) / 4; i + pixels <= n; i += pixels)
        hn::StoreU(loadPixels(src + 4 * i, bgra, swap), df, out + 4 * i);
#endif
    for (; i < n; ++i)
        loadPixel(src + 4 * i, bgra, out + 4 * i);
}

// Source-over of 8-bit pixels onto 8-bit pixels bg, or onto the floats already in out when bg is null.
HWY_INLINE void overBytes(const uint8_t* fg, const uint8_t* bg, int n, bool bgra, float* out) {
    int i = 0;
#if HWY_TARGET != HWY_SCALAR
    const DF df;
    const VF one = hn::Set(df, 1.0f);
    const auto swap = swapRedBlue();
    for (const int pixels = int(hn::Lanes(df)) / 4; i + pixels <= n; i += pixels) {
        const VF f = loadPixels(fg + 4 * i, bgra, swap);
        const VF b = bg ? loadPixels(bg + 4 * i, bgra, swap) : hn::LoadU(df, out + 4 * i);
        hn::StoreU(hn::MulAdd(b, one - hn::Broadcast<3>(f), f), df, out + 4 * i);
    }
#endif
    for (; i < n; ++i) {
        float f[4], b[4];
        loadPixel(fg + 4 * i, bgra, f);
        float* o = out + 4 * i;
        if (bg)
            loadPixel(bg + 4 * i, bgra, b);
        else
            std::memcpy(b, o, sizeof(b));
        for (int c = 0; c < 4; ++c)
            o[c] = f[c] + b[c] * (1.0f - f[3]);
    }
}

void OverBytesImpl(const uint8_t* fg, int n, bool bgra, float* dst) {
    overBytes(fg, nullptr, n, bgra, dst);
}

void OverTwoBytesImpl(const uint8_t* fg, const uint8_t* bg, int n, bool bgra, float* out) {
    overBytes(fg, bg, n, bgra, out);
}

// A mask's weight per pixel: its alpha, or its luma, with the weights in its byte order, scaled to 0..1.
struct MaskWeights {
    float w[4];
    MaskWeights(bool bgra, bool alpha) {
        const float wr = alpha ? 0.0f : 0.299f, wg = alpha ? 0.0f : 0.587f, wb = alpha ? 0.0f : 0.114f;
        w[0] = (bgra ? wb : wr) / 255.0f, w[1] = wg / 255.0f, w[2] = (bgra ? wr : wb) / 255.0f;
        w[3] = (alpha ? 1.0f : 0.0f) / 255.0f;
    }
    float of(const uint8_t* q) const {
        return std::clamp(float(q[0]) * w[0] + float(q[1]) * w[1] + float(q[2]) * w[2] + float(q[3]) * w[3],
                          0.0f, 1.0f);
    }
#if HWY_TARGET != HWY_SCALAR
    // The weights spread over each pixel's four lanes.
    VF lanes() const {
        const DF df;
        const DI di;
        const VI k = hn::And(hn::Iota(di, 0), hn::Set(di, 3));
        VF v = hn::Zero(df);
        for (int c = 0; c < 4; ++c)
            v = hn::IfThenElse(hn::RebindMask(df, k == hn::Set(di, c)), hn::Set(df, w[c]), v);
        return v;
    }
    // The weight of each pixel of one vector of mask pixels, in all four of its lanes.
    static VF of(const uint8_t* q, VF lanes) {
        const DF df;
        const DI di;
        const VF m = hn::ConvertTo(df, hn::PromoteTo(di, hn::LoadU(hn::Rebind<uint8_t, DI>(), q))) * lanes;
        // Each pixel's four products summed across its block.
        const VF pairs = m + hn::Shuffle2301(m);
        return hn::Min(hn::Max(pairs + hn::Shuffle1032(pairs), hn::Zero(df)), hn::Set(df, 1.0f));
    }
#endif
};

void BlendByMaskImpl(const float* fg, const uint8_t* mask, int n, bool bgra, bool alpha, float* dst) {
    const MaskWeights weights(bgra, alpha);
    int i = 0;
#if HWY_TARGET != HWY_SCALAR
    const DF df;
    const VF lanes = weights.lanes();
    for (const int pixels = int(hn::Lanes(df)) / 4; i + pixels <= n; i += pixels) {
        const VF a = MaskWeights::of(mask + 4 * i, lanes);
        const VF d = hn::LoadU(df, dst + 4 * i);
        hn::StoreU(hn::MulAdd(hn::LoadU(df, fg + 4 * i) - d, a, d), df, dst + 4 * i);
    }
#endif
    for (; i < n; ++i) {
        const float a = weights.of(mask + 4 * i);
        for (int c = 0; c < 4; ++c)
            dst[4 * i + c] += (fg[4 * i + c] - dst[4 * i + c]) * a;
    }
}

// The same blend of two 8-bit rows, each pixel read as bytesToFloats reads it: the same sums.
void BlendBytesByMaskImpl(const uint8_t* fg, const uint8_t* bg, const uint8_t* mask, int n,
                          const BlendOrder& o, float* out) {
    const MaskWeights weights(o.maskBgra, o.alpha);
    int i = 0;
#if HWY_TARGET != HWY_SCALAR
    const DF df;
    const VF lanes = weights.lanes();
    const auto swap = swapRedBlue();
    for (const int pixels = int(hn::Lanes(df)) / 4; i + pixels <= n; i += pixels) {
        const VF a = MaskWeights::of(mask + 4 * i, lanes);
        const VF d = loadPixels(bg + 4 * i, o.bgBgra, swap);
        hn::StoreU(hn::MulAdd(loadPixels(fg + 4 * i, o.fgBgra, swap) - d, a, d), df, out + 4 * i);
    }
#endif
    for (; i < n; ++i) {
        const float a = weights.of(mask + 4 * i);
        float f[4], d[4];
        loadPixel(fg + 4 * i, o.fgBgra, f);
        loadPixel(bg + 4 * i, o.bgBgra, d);
        for (int c = 0; c < 4; ++c)
            out[4 * i + c] = d[c] + (f[c] - d[c]) * a;
    }
}

void OverFloatsImpl(const float* fg, int n, float* dst) {
    int i = 0;
#if HWY_TARGET != HWY_SCALAR
    const DF df;
    const int pixels = int(hn::Lanes(df)) / 4;
    const VF one = hn::Set(df, 1.0f);
    for (; i + pixels <= n; i += pixels) {
        const VF f = hn::LoadU(df, fg + 4 * i), d = hn::LoadU(df, dst + 4 * i);
        hn::StoreU(hn::MulAdd(d, one - hn::Broadcast<3>(f), f), df, dst + 4 * i);
    }
#endif
    for (; i < n; ++i)
        for (int c = 0; c < 4; ++c)
            dst[4 * i + c] = fg[4 * i + c] + dst[4 * i + c] * (1.0f - fg[4 * i + 3]);
}

// OverFloatsImpl's arithmetic with the pixels as foreground and the colour as what they lie over.
void OverColourImpl(float* px, int n, const float* colour) {
    int i = 0;
#if HWY_TARGET != HWY_SCALAR
    const DF df;
    const int pixels = int(hn::Lanes(df)) / 4;
    const VF one = hn::Set(df, 1.0f);
    float repeated[hn::MaxLanes(DF())];
    for (size_t k = 0; k < hn::Lanes(df); ++k)
        repeated[k] = colour[k % 4];
    const VF d = hn::LoadU(df, repeated);
    for (; i + pixels <= n; i += pixels) {
        const VF f = hn::LoadU(df, px + 4 * i);
        hn::StoreU(hn::MulAdd(d, one - hn::Broadcast<3>(f), f), df, px + 4 * i);
    }
#endif
    for (; i < n; ++i) {
        const float a = px[4 * i + 3];
        for (int c = 0; c < 4; ++c)
            px[4 * i + c] = px[4 * i + c] + colour[c] * (1.0f - a);
    }
}

#if HWY_TARGET != HWY_SCALAR
// Half a step to round plus the dither on colour (bias4[k] for pixel phase k, or none), for a vector whose
// first pixel has phase 0 .. 3; in registers, for the reason above.
HWY_INLINE void roundingPattern(const float* bias4, VF pattern[4]) {
    const DF df;
    const DI di;
    const VI k = hn::Iota(di, 0);
    const auto colour = hn::RebindMask(df, hn::And(k, hn::Set(di, 3)) != hn::Set(di, 3));
    for (int phase = 0; phase < 4; ++phase) {
        VF b = hn::Zero(df);
        if (bias4) {
            const VI at = hn::And(hn::ShiftRight<2>(k) + hn::Set(di, phase), hn::Set(di, 3));
            for (int j = 0; j < 4; ++j)
                b = hn::IfThenElse(hn::RebindMask(df, at == hn::Set(di, j)), hn::Set(df, bias4[j]), b);
        }
        pattern[phase] = hn::Set(df, 0.5f) + hn::IfThenElseZero(colour, b);
    }
}
#endif

// One float pixel stored as 8-bit, clamped to a valid premultiplied pixel, bias added to its colour.
HWY_INLINE void storePixel(const float* p, float bias, bool bgra, uint8_t* o) {
    const float a = std::min(std::max(p[3], 0.0f), 1.0f);
    const float colour = 0.5f + bias;
    for (int c = 0; c < 4; ++c) {
        const float v = std::max(std::min(p[c], a), 0.0f);
        const float q = std::max(std::min(v * 255.0f + (c == 3 ? 0.5f : colour), a * 255.0f + 0.5f), 0.0f);
        o[bgra && c != 1 && c != 3 ? 2 - c : c] = uint8_t(int(q));
    }
}

#if HWY_TARGET != HWY_SCALAR
// One vector of float pixels stored as storePixel stores each; pattern from roundingPattern.
template <class Swap> HWY_INLINE void storePixels(VF v, VF pattern, bool bgra, Swap swap, uint8_t* out) {
    const DF df;
    const DI di;
    const hn::Rebind<uint8_t, DI> du8;
    const VF a = hn::Min(hn::Max(hn::Broadcast<3>(v), hn::Zero(df)), hn::Set(df, 1.0f));
    const VF k255 = hn::Set(df, 255.0f);
    // Below 0 the conversion's saturation gives 0, as the plain form's clamps do.
    VF q = hn::MulAdd(hn::Min(v, a), k255, pattern);
    q = hn::Min(q, hn::MulAdd(a, k255, hn::Set(df, 0.5f)));
    if (bgra) q = hn::TableLookupLanes(q, swap);
    hn::StoreU(hn::DemoteTo(du8, hn::ConvertTo(di, q)), du8, out);
}
#endif

void FloatsToBytesImpl(const float* src, int n, bool bgra, const float* bias4, uint8_t* out) {
    int i = 0;
#if HWY_TARGET != HWY_SCALAR
    const DF df;
    const int pixels = int(hn::Lanes(df)) / 4;
    const auto swap = swapRedBlue();
    VF pattern[4];
    roundingPattern(bias4, pattern);
    for (; i + pixels <= n; i += pixels)
        storePixels(hn::LoadU(df, src + 4 * i), pattern[i & 3], bgra, swap, out + 4 * i);
#endif
    for (; i < n; ++i)
        storePixel(src + 4 * i, bias4 ? bias4[i & 3] : 0.0f, bgra, out + 4 * i);
}

template <class D>
void boxPassD(D d, const float* HWY_RESTRICT in, qsizetype inStep, float* HWY_RESTRICT out, qsizetype outStep,
              int n, int r, int width, float* HWY_RESTRICT acc) {
    const int lanes = int(hn::Lanes(d));
    const auto scale = hn::Set(d, 1.0f / float(2 * r + 1));
    for (int c = 0; c < width; c += lanes)
        hn::StoreU(hn::Zero(d), d, acc + c);
    for (int k = 0; k < 2 * r; ++k) {
        const float* s = in + qsizetype(k) * inStep;
        for (int c = 0; c < width; c += lanes)
            hn::StoreU(hn::LoadU(d, acc + c) + hn::LoadU(d, s + c), d, acc + c);
    }
    // Running sums: add the sample entering the window, subtract the one leaving it.
    for (int i = 0; i < n; ++i) {
        const float* add = in + qsizetype(i + 2 * r) * inStep;
        const float* sub = in + qsizetype(i) * inStep;
        float* o = out + qsizetype(i) * outStep;
        for (int c = 0; c < width; c += lanes) {
            const auto a = hn::LoadU(d, acc + c) + hn::LoadU(d, add + c);
            hn::StoreU(a * scale, d, o + c);
            hn::StoreU(a - hn::LoadU(d, sub + c), d, acc + c);
        }
    }
}

void BoxPassImpl(const float* in, qsizetype inStep, float* out, qsizetype outStep, int n, int r, int width,
                 float* acc) {
    const DF df;
    // Samples of a pixel or two take vectors of four floats.
    if (width % int(hn::Lanes(df)) == 0)
        boxPassD(df, in, inStep, out, outStep, n, r, width, acc);
    else
        boxPassD(hn::CappedTag<float, 4>(), in, inStep, out, outStep, n, r, width, acc);
}

void ColorClampRowImpl(float* px, int n, const std::array<float, 4>& lo, const std::array<float, 4>& hi) {
    const DF df;
    const int lanes = int(hn::Lanes(df));
    int i = 0;
    for (; i + lanes <= n; i += lanes) {
        VF c[4];
        hn::LoadInterleaved4(df, px + 4 * i, c[0], c[1], c[2], c[3]);
        const VF a0 = c[3];
        const VF ia = hn::IfThenElseZero(a0 > hn::Zero(df), hn::Set(df, 1.0f) / a0);
        const VF a = hn::Min(hn::Max(a0, hn::Set(df, lo[3])), hn::Set(df, hi[3]));
        for (size_t k = 0; k < 3; ++k)
            c[k] = hn::Min(hn::Max(c[k] * ia, hn::Set(df, lo[k])), hn::Set(df, hi[k])) * a;
        hn::StoreInterleaved4(c[0], c[1], c[2], a, df, px + 4 * i);
    }
    for (; i < n; ++i) {
        float* q = px + 4 * i;
        const float a0 = q[3];
        const float ia = a0 > 0 ? 1.0f / a0 : 0.0f;
        const float a = std::min(std::max(a0, lo[3]), hi[3]);
        for (size_t k = 0; k < 3; ++k)
            q[k] = std::min(std::max(q[k] * ia, lo[k]), hi[k]) * a;
        q[3] = a;
    }
}

void LerpRowImpl(const float* a, const float* b, float t, int n, float* out) {
    const DF df;
    const int lanes = int(hn::Lanes(df));
    const VF vt = hn::Set(df, t);
    int i = 0;
    for (; i + lanes <= n; i += lanes)
        hn::StoreU(lerp(hn::LoadU(df, a + i), hn::LoadU(df, b + i), vt), df, out + i);
    for (; i < n; ++i)
        out[i] = a[i] + (b[i] - a[i]) * t;
}

// Group g's four outputs into out (16 floats).
#if HWY_TARGET != HWY_SCALAR
using DR = hn::CappedTag<float, 16>; // one to four outputs a vector
using ResampleIndices = decltype(hn::IndicesFromVec(DR(), hn::Zero(hn::RebindToSigned<DR>())));
#endif

// Group g's four outputs into out (16 floats).
HWY_INLINE void resampleGroup(const float* src, int srcFirst, const RowTaps& t, int g, bool bgra,
                              float* out) {
    const float* w = t.weights.data() + size_t(g) * size_t(t.window) * 4;
    const float* s = src + 4 * qsizetype(t.start[size_t(g)] - srcFirst);
    for (int c = 0; c < 16; ++c) {
        float sum = 0;
        const int from = bgra && (c & 1) == 0 ? 2 - (c & 3) : (c & 3);
        for (int k = 0; k < t.window; ++k)
            sum += w[4 * k + c / 4] * s[4 * k + from];
        out[c] = sum;
    }
}

#if HWY_TARGET != HWY_SCALAR
// The same in vectors: each source pixel, repeated in every output of a vector, times the outputs' weights
// spread over their four lanes (spread[h / lanes] for the vector from output float h).
HWY_INLINE void resampleGroup(const float* src, int srcFirst, const RowTaps& t, int g,
                              const ResampleIndices* spread, const ResampleIndices& swap, bool bgra,
                              float* out) {
    const DR d;
    const float* w = t.weights.data() + size_t(g) * size_t(t.window) * 4;
    const float* s = src + 4 * qsizetype(t.start[size_t(g)] - srcFirst);
    const int lanes = int(hn::Lanes(d));
    for (int h = 0; h < 16; h += lanes) {
        auto sum = hn::Zero(d);
        for (int k = 0; k < t.window; ++k)
            sum = hn::MulAdd(hn::LoadDup128(d, s + 4 * k),
                             hn::TableLookupLanes(hn::LoadDup128(d, w + 4 * k), spread[h / lanes]), sum);
        hn::StoreU(bgra ? hn::TableLookupLanes(sum, swap) : sum, d, out + h);
    }
}

// Groups g and g + 1 side by side, their chains of multiply-adds overlapping.
HWY_INLINE void resampleGroupPair(const float* src, int srcFirst, const RowTaps& t, int g,
                                  const ResampleIndices* spread, const ResampleIndices& swap, bool bgra,
                                  float* out) {
    const DR d;
    const float* w0 = t.weights.data() + size_t(g) * size_t(t.window) * 4;
    const float* w1 = w0 + size_t(t.window) * 4;
    const float* s0 = src + 4 * qsizetype(t.start[size_t(g)] - srcFirst);
    const float* s1 = src + 4 * qsizetype(t.start[size_t(g) + 1] - srcFirst);
    const int lanes = int(hn::Lanes(d));
    for (int h = 0; h < 16; h += lanes) {
        auto a = hn::Zero(d), b = hn::Zero(d);
        for (int k = 0; k < t.window; ++k) {
            a = hn::MulAdd(hn::LoadDup128(d, s0 + 4 * k),
                           hn::TableLookupLanes(hn::LoadDup128(d, w0 + 4 * k), spread[h / lanes]), a);
            b = hn::MulAdd(hn::LoadDup128(d, s1 + 4 * k),
                           hn::TableLookupLanes(hn::LoadDup128(d, w1 + 4 * k), spread[h / lanes]), b);
        }
        hn::StoreU(bgra ? hn::TableLookupLanes(a, swap) : a, d, out + h);
        hn::StoreU(bgra ? hn::TableLookupLanes(b, swap) : b, d, out + 16 + h);
    }
}
#endif

void ResampleRowImpl(const float* src, int srcFirst, const RowTaps& t, int first, int n, bool bgra,
                     float* out) {
#if HWY_TARGET != HWY_SCALAR
    const DR d;
    const hn::RebindToSigned<DR> di;
    const int lanes = int(hn::Lanes(d));
    const auto k = hn::Iota(di, 0);
    const ResampleIndices swap =
        hn::IndicesFromVec(d, hn::Xor(k, hn::ShiftLeft<1>(hn::AndNot(k, hn::Set(di, 1)))));
    ResampleIndices spread[4] = {swap, swap, swap, swap};
    if (lanes >= 4)
        for (int h = 0; h < 16; h += lanes)
            spread[h / lanes] = hn::IndicesFromVec(d, hn::ShiftRight<2>(k) + hn::Set(di, h / 4));
#endif
    auto group = [&](int g, float* o) {
#if HWY_TARGET != HWY_SCALAR
        if (lanes >= 4) return resampleGroup(src, srcFirst, t, g, spread, swap, bgra, o);
#endif
        resampleGroup(src, srcFirst, t, g, bgra, o);
    };
    const int end = first + n;
    for (int g = first / 4; 4 * g < end; ++g) {
        const int o0 = std::max(first, 4 * g), o1 = std::min(end, 4 * g + 4);
        if (o0 == 4 * g && o1 == 4 * g + 4) {
#if HWY_TARGET != HWY_SCALAR
            if (lanes >= 4 && 4 * g + 8 <= end) {
                resampleGroupPair(src, srcFirst, t, g, spread, swap, bgra, out + 4 * (o0 - first));
                ++g;
                continue;
            }
#endif
            group(g, out + 4 * (o0 - first));
            continue;
        }
        // A group cut by the row's ends.
        HWY_ALIGN float part[16];
        group(g, part);
        std::memcpy(out + 4 * (o0 - first), part + 4 * (o0 - 4 * g), sizeof(float) * 4 * size_t(o1 - o0));
    }
}

void AccumulateBytesImpl(const uint8_t* src, int n, float weight, float* acc) {
    accumulate(src, n, weight, acc);
}

void AccumulateFloatsImpl(const float* src, int n, float weight, float* acc) {
    accumulate(src, n, weight, acc);
}

void WeightedByteRowsImpl(const uint8_t* const* rows, const float* weights, int taps, int n, float* out) {
    weightedRows(rows, weights, taps, n, out);
}

void WeightedFloatRowsImpl(const float* const* rows, const float* weights, int taps, int n, float* out) {
    weightedRows(rows, weights, taps, n, out);
}

void ColorMatrixRowImpl(float* px, int n, const ColorMatrix& m) {
    const DF df;
    const int lanes = int(hn::Lanes(df));
    int i = 0;
    // Products summed left to right, as the tail below does them.
    auto channel = [&](int k, VF c0, VF c1, VF c2, VF c3) {
        return hn::Set(df, m[size_t(k)][0]) * c0 + hn::Set(df, m[size_t(k)][1]) * c1 +
               hn::Set(df, m[size_t(k)][2]) * c2 + hn::Set(df, m[size_t(k)][3]) * c3 +
               hn::Set(df, m[4][size_t(k)]);
    };
    for (; i + lanes <= n; i += lanes) {
        VF r, g, b, a;
        hn::LoadInterleaved4(df, px + 4 * i, r, g, b, a);
        const VF ia = hn::IfThenElseZero(a > hn::Zero(df), hn::Set(df, 1.0f) / a);
        const VF c0 = r * ia, c1 = g * ia, c2 = b * ia;
        const VF na = channel(3, c0, c1, c2, a);
        hn::StoreInterleaved4(channel(0, c0, c1, c2, a) * na, channel(1, c0, c1, c2, a) * na,
                              channel(2, c0, c1, c2, a) * na, na, df, px + 4 * i);
    }
    for (; i < n; ++i) {
        float* q = px + 4 * i;
        const float a = q[3];
        const float ia = a > 0 ? 1.0f / a : 0.0f;
        const float c[4] = {q[0] * ia, q[1] * ia, q[2] * ia, a};
        float o[4];
        for (size_t k = 0; k < 4; ++k)
            o[k] = m[k][0] * c[0] + m[k][1] * c[1] + m[k][2] * c[2] + m[k][3] * c[3] + m[4][k];
        const float na = o[3];
        q[0] = o[0] * na, q[1] = o[1] * na, q[2] = o[2] * na, q[3] = na;
    }
}

// x^p as 2^(p log2 x), the same series as the plain fastPow.
HWY_INLINE VF powVector(VF x, float p) {
    const DF df;
    const DI di;
    const auto tiny = hn::Not(x > hn::Set(df, 1e-30f));
    const VI bits = hn::BitCast(di, x);
    VI e = hn::And(hn::ShiftRight<23>(bits), hn::Set(di, 255)) - hn::Set(di, 127);
    VF m = hn::BitCast(df, hn::Or(hn::And(bits, hn::Set(di, 0x007fffff)), hn::Set(di, 0x3f800000)));
    const auto high = m > hn::Set(df, 1.41421356f);
    m = hn::IfThenElse(high, m * hn::Set(df, 0.5f), m);
    e = hn::IfThenElse(hn::RebindMask(di, high), e + hn::Set(di, 1), e);
    const VF one = hn::Set(df, 1.0f);
    const VF t = (m - one) / (m + one), t2 = t * t;
    VF poly = hn::MulAdd(t2, hn::Set(df, 0.41219858f), hn::Set(df, 0.57707801f));
    poly = hn::MulAdd(t2, poly, hn::Set(df, 0.96179669f));
    poly = hn::MulAdd(t2, poly, hn::Set(df, 2.88539008f));
    const VF l = hn::MulAdd(t, poly, hn::ConvertTo(df, e));
    const VF y = hn::Min(hn::Max(l * hn::Set(df, p), hn::Set(df, -126.0f)), hn::Set(df, 126.0f));
    const VF n = hn::Floor(y + hn::Set(df, 0.5f)), f = (y - n) * hn::Set(df, 0.69314718f);
    VF ef = hn::MulAdd(f, hn::Set(df, 0.0013888889f), hn::Set(df, 0.0083333338f));
    ef = hn::MulAdd(f, ef, hn::Set(df, 0.041666668f));
    ef = hn::MulAdd(f, ef, hn::Set(df, 0.16666667f));
    ef = hn::MulAdd(f, ef, hn::Set(df, 0.5f));
    ef = hn::MulAdd(f, ef, one);
    ef = hn::MulAdd(f, ef, one);
    const VF scale = hn::BitCast(df, hn::ShiftLeft<23>(hn::ConvertTo(di, n) + hn::Set(di, 127)));
    return hn::IfThenZeroElse(tiny, ef * scale);
}

HWY_INLINE void gammaVector(float* q, float p) {
    const DF df;
    VF r, g, b, a;
    hn::LoadInterleaved4(df, q, r, g, b, a);
    const auto shown = a > hn::Zero(df);
    const VF ia = hn::Set(df, 1.0f) / hn::IfThenElse(shown, a, hn::Set(df, 1.0f));
    auto one = [&](VF c) {
        return hn::IfThenElse(shown, powVector(hn::Max(c * ia, hn::Zero(df)), p) * a, c);
    };
    hn::StoreInterleaved4(one(r), one(g), one(b), a, df, q);
}

void GammaRowImpl(float* px, int n, float power) {
    const DF df;
    const int lanes = int(hn::Lanes(df));
    int i = 0;
    for (; i + lanes <= n; i += lanes)
        gammaVector(px + 4 * i, power);
    if (i < n) {
        // Transparent padding is left as it is.
        HWY_ALIGN float tail[4 * kMaxPixels] = {};
        std::memcpy(tail, px + 4 * i, sizeof(float) * 4 * size_t(n - i));
        gammaVector(tail, power);
        std::memcpy(px + 4 * i, tail, sizeof(float) * 4 * size_t(n - i));
    }
}


// ---- pyramid halvings ----

// Output pixel i of a halving from the pixels 2i and 2i + 1 (the last column repeated past the row's end).
HWY_INLINE void halvePixel(const uint8_t* r0, const uint8_t* r1, int w, int i, uint8_t* out) {
    const int x0 = std::min(2 * i, w - 1), x1 = std::min(2 * i + 1, w - 1);
    for (int k = 0; k < 4; ++k)
        out[4 * i + k] = uint8_t((r0[4 * x0 + k] + r0[4 * x1 + k] + r1[4 * x0 + k] + r1[4 * x1 + k] + 2) >> 2);
}

HWY_INLINE void halvePixel(const float* r0, const float* r1, int w, int i, float* out) {
    const int x0 = std::min(2 * i, w - 1), x1 = std::min(2 * i + 1, w - 1);
    for (int k = 0; k < 4; ++k)
        out[4 * i + k] = (r0[4 * x0 + k] + r0[4 * x1 + k] + r1[4 * x0 + k] + r1[4 * x1 + k]) * 0.25f;
}

void HalveBytesImpl(const uint8_t* r0, const uint8_t* r1, int w, int n, uint8_t* out) {
    int i = 0;
#if HWY_TARGET != HWY_SCALAR
    // Words of both rows summed, then each pixel's four words (one 64-bit lane) added to its neighbour's.
    const hn::ScalableTag<uint16_t> d16;
    const hn::RebindToSigned<decltype(d16)> di16;
    const hn::Rebind<uint8_t, decltype(d16)> d8;
    const hn::Repartition<uint64_t, decltype(d16)> d64;
    const int outs = int(hn::Lanes(d16)) / 4;
    for (; i + outs <= n && 2 * (i + outs) <= w; i += outs) {
        const uint8_t *a = r0 + 8 * i, *b = r1 + 8 * i;
        const auto lo = hn::BitCast(d64, hn::Add(hn::PromoteTo(d16, hn::LoadU(d8, a)),
                                                  hn::PromoteTo(d16, hn::LoadU(d8, b))));
        const auto hi = hn::BitCast(d64, hn::Add(hn::PromoteTo(d16, hn::LoadU(d8, a + 4 * outs)),
                                                  hn::PromoteTo(d16, hn::LoadU(d8, b + 4 * outs))));
        const auto sum = hn::Add(hn::BitCast(d16, hn::ConcatEven(d64, hi, lo)),
                                 hn::BitCast(d16, hn::ConcatOdd(d64, hi, lo)));
        const auto mean = hn::ShiftRight<2>(hn::Add(sum, hn::Set(d16, 2)));
        hn::StoreU(hn::DemoteTo(d8, hn::BitCast(di16, mean)), d8, out + 4 * i);
    }
#endif
    for (; i < n; ++i)
        halvePixel(r0, r1, w, i, out);
}

void HalveFloatsImpl(const float* r0, const float* r1, int w, int n, float* out) {
    int i = 0;
#if HWY_TARGET != HWY_SCALAR
    const DF df;
    const int lanes = int(hn::Lanes(df)), outs = lanes / 4;
    const VF quarter = hn::Set(df, 0.25f);
    if (lanes == 4) {
        for (; i + 1 <= n && 2 * i + 2 <= w; ++i) {
            const VF a = hn::LoadU(df, r0 + 8 * i) + hn::LoadU(df, r1 + 8 * i);
            const VF b = hn::LoadU(df, r0 + 8 * i + 4) + hn::LoadU(df, r1 + 8 * i + 4);
            hn::StoreU((a + b) * quarter, df, out + 4 * i);
        }
    } else {
        // A pixel is a 128-bit block: each block added to its neighbour, the even blocks of two vectors
        // taken and put back in order.
        const DI di;
        const VI k = hn::Iota(di, 0), block = hn::ShiftRight<2>(k);
        const VI from = hn::And(k, hn::Set(di, 3)) +
                        hn::ShiftLeft<2>(hn::ShiftRight<1>(block) + hn::ShiftLeft<1>(hn::And(block, hn::Set(di, 1))));
        const auto order = hn::IndicesFromVec(df, lanes == 16 ? from : k);
        for (; i + outs <= n && 2 * (i + outs) <= w; i += outs) {
            const VF a = hn::LoadU(df, r0 + 8 * i) + hn::LoadU(df, r1 + 8 * i);
            const VF b = hn::LoadU(df, r0 + 8 * i + lanes) + hn::LoadU(df, r1 + 8 * i + lanes);
            const VF pairs = hn::OddEvenBlocks(b + hn::SwapAdjacentBlocks(b), a + hn::SwapAdjacentBlocks(a));
            hn::StoreU(hn::TableLookupLanes(pairs, order) * quarter, df, out + 4 * i);
        }
    }
#endif
    for (; i < n; ++i)
        halvePixel(r0, r1, w, i, out);
}


// ---- 8-bit pixels stored straight from 8-bit pixels ----

// Colour clamped to alpha, as a store through floats clamps it; red and blue traded when swap.
HWY_INLINE void copyPixel(const uint8_t* p, bool swap, uint8_t* o) {
    const uint8_t a = p[3];
    o[0] = std::min(p[swap ? 2 : 0], a), o[1] = std::min(p[1], a), o[2] = std::min(p[swap ? 0 : 2], a);
    o[3] = a;
}

void CopyPixelsImpl(const uint8_t* src, int n, bool swap, uint8_t* out) {
    int i = 0;
#if HWY_TARGET != HWY_SCALAR
    const hn::ScalableTag<uint8_t> d8;
    const auto k = hn::Iota(d8, 0);
    const auto three = hn::Set(d8, 3);
    // Within each pixel: its alpha byte everywhere; bytes 0 and 2 traded.
    const auto alpha = hn::Or(hn::AndNot(three, k), three);
    const auto order = swap ? hn::Xor(k, hn::ShiftLeft<1>(hn::AndNot(k, hn::Set(d8, 1)))) : k;
    const int pixels = int(hn::Lanes(d8)) / 4;
    for (; i + pixels <= n; i += pixels) {
        const auto v = hn::LoadU(d8, src + 4 * i);
        const auto clamped = hn::Min(v, hn::TableLookupBytes(v, alpha));
        hn::StoreU(swap ? hn::TableLookupBytes(clamped, order) : clamped, d8, out + 4 * i);
    }
#endif
    for (; i < n; ++i)
        copyPixel(src + 4 * i, swap, out + 4 * i);
}

// Source-over of two 8-bit rows of one byte order stored as 8-bit: the same sums as overRow and then
// floatsToBytes, without the floats in between.
void OverToBytesImpl(const uint8_t* fg, const uint8_t* bg, int n, bool bgra, bool outBgra, const float* bias4,
                     uint8_t* out) {
    int i = 0;
#if HWY_TARGET != HWY_SCALAR
    const DF df;
    const VF one = hn::Set(df, 1.0f);
    const auto swap = swapRedBlue();
    VF pattern[4];
    roundingPattern(bias4, pattern);
    for (const int pixels = int(hn::Lanes(df)) / 4; i + pixels <= n; i += pixels) {
        const VF f = loadPixels(fg + 4 * i, bgra, swap), b = loadPixels(bg + 4 * i, bgra, swap);
        storePixels(hn::MulAdd(b, one - hn::Broadcast<3>(f), f), pattern[i & 3], outBgra, swap, out + 4 * i);
    }
#endif
    for (; i < n; ++i) {
        float f[4], b[4], o[4];
        loadPixel(fg + 4 * i, bgra, f);
        loadPixel(bg + 4 * i, bgra, b);
        for (int c = 0; c < 4; ++c)
            o[c] = f[c] + b[c] * (1.0f - f[3]);
        storePixel(o, bias4 ? bias4[i & 3] : 0.0f, outBgra, out + 4 * i);
    }
}


// ---- a filter's taps down the columns of a grid ----

template <typename T> HWY_INLINE void weightedColumn(const T* row, const int* cols, const float* weights, int taps,
                                                     float* out) {
    float sum[4] = {0, 0, 0, 0};
    for (int k = 0; k < taps; ++k)
        for (int c = 0; c < 4; ++c)
            sum[c] += float(row[4 * qsizetype(cols[k]) + c]) * weights[k];
    std::memcpy(out, sum, sizeof(sum));
}

void WeightedByteColumnsImpl(const uint8_t* row0, qsizetype stride, const int* cols, const float* weights,
                             int taps, int n, float* out) {
    int c = 0;
#if HWY_TARGET != HWY_SCALAR
    // A vector of outputs is a few rows: each tap gathers one pixel from every one of them.
    const DF df;
    const DI di;
    const hn::Rebind<uint8_t, DF> d8;
    const hn::Repartition<int32_t, decltype(d8)> dp;
    const int rows = int(hn::Lanes(dp));
    if (std::abs(stride) * (rows + 1) < (qsizetype(1) << 30)) {
        const auto step = hn::Mul(hn::Iota(dp, 0), hn::Set(dp, int32_t(stride)));
        for (; c + rows <= n; c += rows) {
            const uint8_t* row = row0 + qsizetype(c) * stride;
            VF sum = hn::Zero(df);
            for (int k = 0; k < taps; ++k) {
                const auto px = hn::GatherOffset(
                    dp, reinterpret_cast<const int32_t*>(row + 4 * qsizetype(cols[k])), step);
                const VF v = hn::ConvertTo(df, hn::PromoteTo(di, hn::BitCast(d8, px)));
                sum = hn::MulAdd(v, hn::Set(df, weights[k]), sum);
            }
            hn::StoreU(sum, df, out + 4 * c);
        }
    }
#endif
    for (; c < n; ++c)
        weightedColumn(row0 + qsizetype(c) * stride, cols, weights, taps, out + 4 * c);
}

} // namespace brisma::picture_detail::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace brisma::picture_detail {

HWY_EXPORT(WarpRowImpl);
HWY_EXPORT(FootprintRowImpl);
HWY_EXPORT(GammaRowImpl);
HWY_EXPORT(AccumulateBytesImpl);
HWY_EXPORT(LerpRowImpl);
HWY_EXPORT(OverBytesImpl);
HWY_EXPORT(OverFloatsImpl);
HWY_EXPORT(OverColourImpl);
HWY_EXPORT(OverTwoBytesImpl);
HWY_EXPORT(BlendByMaskImpl);
HWY_EXPORT(BlendBytesByMaskImpl);
HWY_EXPORT(BoxPassImpl);
HWY_EXPORT(ColorClampRowImpl);
HWY_EXPORT(BytesToFloatsImpl);
HWY_EXPORT(FloatsToBytesImpl);
HWY_EXPORT(AccumulateFloatsImpl);
HWY_EXPORT(WeightedByteRowsImpl);
HWY_EXPORT(WeightedFloatRowsImpl);
HWY_EXPORT(ResampleRowImpl);
HWY_EXPORT(ColorMatrixRowImpl);
HWY_EXPORT(HalveBytesImpl);
HWY_EXPORT(HalveFloatsImpl);
HWY_EXPORT(CopyPixelsImpl);
HWY_EXPORT(OverToBytesImpl);
HWY_EXPORT(WeightedByteColumnsImpl);

void warpRow(const WarpRow& row, int n, float* out) {
    if (n > 0) HWY_DYNAMIC_DISPATCH(WarpRowImpl)(row, n, out);
}

void footprintRow(const WarpRow& row, const WarpLevels& levels, int n, float* out) {
    if (n > 0) HWY_DYNAMIC_DISPATCH(FootprintRowImpl)(row, levels, n, out);
}

void bytesToFloats(const uint8_t* src, int n, bool bgra, float* out) {
    if (n > 0) HWY_DYNAMIC_DISPATCH(BytesToFloatsImpl)(src, n, bgra, out);
}

void floatsToBytes(const float* src, int n, bool bgra, const float* bias4, uint8_t* out) {
    if (n > 0) HWY_DYNAMIC_DISPATCH(FloatsToBytesImpl)(src, n, bgra, bias4, out);
}

void boxPass(const float* in, qsizetype inStep, float* out, qsizetype outStep, int n, int r, int width,
             float* acc) {
    if (n > 0 && width > 0) HWY_DYNAMIC_DISPATCH(BoxPassImpl)(in, inStep, out, outStep, n, r, width, acc);
}

void colorClampRow(float* px, int n, const std::array<float, 4>& lo, const std::array<float, 4>& hi) {
    if (n > 0) HWY_DYNAMIC_DISPATCH(ColorClampRowImpl)(px, n, lo, hi);
}

void overRow(const uint8_t* fg, int n, bool bgra, float* dst) {
    if (n > 0) HWY_DYNAMIC_DISPATCH(OverBytesImpl)(fg, n, bgra, dst);
}

void overRow(const float* fg, int n, float* dst) {
    if (n > 0) HWY_DYNAMIC_DISPATCH(OverFloatsImpl)(fg, n, dst);
}

void overColourRow(float* px, int n, const std::array<float, 4>& colour) {
    if (n > 0) HWY_DYNAMIC_DISPATCH(OverColourImpl)(px, n, colour.data());
}

void overRow(const uint8_t* fg, const uint8_t* bg, int n, bool bgra, float* out) {
    if (n > 0) HWY_DYNAMIC_DISPATCH(OverTwoBytesImpl)(fg, bg, n, bgra, out);
}

void blendRow(const float* fg, const uint8_t* mask, int n, bool bgra, bool alpha, float* dst) {
    if (n > 0) HWY_DYNAMIC_DISPATCH(BlendByMaskImpl)(fg, mask, n, bgra, alpha, dst);
}

void blendRow(const uint8_t* fg, const uint8_t* bg, const uint8_t* mask, int n, const BlendOrder& order,
              float* out) {
    if (n > 0) HWY_DYNAMIC_DISPATCH(BlendBytesByMaskImpl)(fg, bg, mask, n, order, out);
}

void lerpRow(const float* a, const float* b, float t, int n, float* out) {
    if (n > 0) HWY_DYNAMIC_DISPATCH(LerpRowImpl)(a, b, t, n, out);
}

void accumulateRow(const uint8_t* src, int n, float weight, float* acc) {
    HWY_DYNAMIC_DISPATCH(AccumulateBytesImpl)(src, n, weight, acc);
}

void accumulateRow(const float* src, int n, float weight, float* acc) {
    HWY_DYNAMIC_DISPATCH(AccumulateFloatsImpl)(src, n, weight, acc);
}

void weightedRows(const uint8_t* const* rows, const float* weights, int taps, int n, float* out) {
    if (n > 0) HWY_DYNAMIC_DISPATCH(WeightedByteRowsImpl)(rows, weights, taps, n, out);
}

void weightedRows(const float* const* rows, const float* weights, int taps, int n, float* out) {
    if (n > 0) HWY_DYNAMIC_DISPATCH(WeightedFloatRowsImpl)(rows, weights, taps, n, out);
}

RowTaps groupTaps(const int* idx, const float* w, int n, int count) {
    RowTaps out;
    const int groups = (count + 3) / 4;
    out.start.assign(size_t(groups), 0);
    out.window = 1;
    for (int g = 0; g < groups; ++g) {
        int lo = INT_MAX, hi = INT_MIN;
        for (qsizetype k = qsizetype(4 * g) * n; k < qsizetype(std::min(count, 4 * g + 4)) * n; ++k)
            if (w[k] != 0) lo = std::min(lo, idx[k]), hi = std::max(hi, idx[k]);
        if (lo > hi) lo = hi = idx[qsizetype(4 * g) * n]; // nothing covered: one pixel read, weight 0
        out.start[size_t(g)] = lo;
        out.window = std::max(out.window, hi - lo + 1);
    }
    out.weights.assign(size_t(groups) * size_t(out.window) * 4, 0.0f);
    for (int i = 0; i < count; ++i) {
        const int g = i / 4;
        float* wg = out.weights.data() + size_t(g) * size_t(out.window) * 4 + i % 4;
        for (qsizetype k = qsizetype(i) * n; k < qsizetype(i + 1) * n; ++k)
            if (w[k] != 0) wg[4 * (idx[k] - out.start[size_t(g)])] += w[k];
    }
    return out;
}

void resampleRow(const float* src, int srcFirst, const RowTaps& taps, int first, int n, bool bgra,
                 float* out) {
    if (n > 0) HWY_DYNAMIC_DISPATCH(ResampleRowImpl)(src, srcFirst, taps, first, n, bgra, out);
}

void colorMatrixRow(float* px, int n, const ColorMatrix& m) {
    if (n > 0) HWY_DYNAMIC_DISPATCH(ColorMatrixRowImpl)(px, n, m);
}

void gammaRow(float* px, int n, float power) {
    if (n > 0) HWY_DYNAMIC_DISPATCH(GammaRowImpl)(px, n, power);
}

void halveRow(const uint8_t* r0, const uint8_t* r1, int w, int n, uint8_t* out) {
    if (n > 0) HWY_DYNAMIC_DISPATCH(HalveBytesImpl)(r0, r1, w, n, out);
}

void halveRow(const float* r0, const float* r1, int w, int n, float* out) {
    if (n > 0) HWY_DYNAMIC_DISPATCH(HalveFloatsImpl)(r0, r1, w, n, out);
}

void copyPixels(const uint8_t* src, int n, bool swap, uint8_t* out) {
    if (n > 0) HWY_DYNAMIC_DISPATCH(CopyPixelsImpl)(src, n, swap, out);
}

void overToBytes(const uint8_t* fg, const uint8_t* bg, int n, bool bgra, bool outBgra, const float* bias4,
                 uint8_t* out) {
    if (n > 0) HWY_DYNAMIC_DISPATCH(OverToBytesImpl)(fg, bg, n, bgra, outBgra, bias4, out);
}

void weightedColumns(const uint8_t* row0, qsizetype stride, const int* cols, const float* weights, int taps,
                     int n, float* out) {
    if (n > 0) HWY_DYNAMIC_DISPATCH(WeightedByteColumnsImpl)(row0, stride, cols, weights, taps, n, out);
}

void usePlainKernels(bool plain) {
    hwy::SetSupportedTargetsForTest(plain ? HWY_SCALAR : 0);
    hwy::GetChosenTarget().Update(hwy::SupportedTargets());
}

} // namespace brisma::picture_detail
#endif
