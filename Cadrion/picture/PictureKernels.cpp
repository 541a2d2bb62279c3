// The SIMD kernels, compiled once per instruction set (Highway's foreach_target includes this file again for
// each) and dispatched at run time.
#include "Cadrion/picture/PictureKernels.h"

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

// Pixels i .. i + lanes - 1 of a row into px (interleaved RGBA) and their slow flags into `slow`.
template <GridKind K> HWY_INLINE void warpVector(const WarpRow& r, int i, float* px, uint8_t* slow) {
    const DF df;
    const DI di;
    const VF fi = hn::Iota(df, float(i));
    const VF nw = hn::MulAdd(fi, hn::Set(df, float(r.dw)), hn::Set(df, float(r.nw)));
    const auto valid = nw > hn::Set(df, 1e-9f);
    const VF iw = hn::Set(df, 1.0f) / hn::IfThenElse(valid, nw, hn::Set(df, 1.0f));
    const VF dw = hn::Set(df, float(r.dw)), hw = hn::Set(df, float(r.hw));
    const VF lu = hn::MulAdd(fi, hn::Set(df, float(r.du)), hn::Set(df, float(r.nu))) * iw;
    const VF lv = hn::MulAdd(fi, hn::Set(df, float(r.dv)), hn::Set(df, float(r.nv))) * iw;
    // The derivative of the source point by the output point: edge coverage and the footprint.
    const VF ux = hn::NegMulAdd(lu, dw, hn::Set(df, float(r.du))) * iw;
    const VF vx = hn::NegMulAdd(lv, dw, hn::Set(df, float(r.dv))) * iw;
    const VF uy = hn::NegMulAdd(lu, hw, hn::Set(df, float(r.hu))) * iw;
    const VF vy = hn::NegMulAdd(lv, hw, hn::Set(df, float(r.hv))) * iw;
    const VF gu2 = hn::MulAdd(ux, ux, uy * uy), gv2 = hn::MulAdd(vx, vx, vy * vy);
    const VF W = hn::Set(df, float(r.w)), H = hn::Set(df, float(r.h));
    const VF cov = coverage(lu, W, gu2) * coverage(lv, H, gv2);
    const auto drawn = hn::And(valid, cov > hn::Zero(df));

    auto slowMask = hn::FirstN(df, 0);
    if (r.testFootprint) {
        const VF big = hn::Max(gu2, gv2) + hn::Abs(hn::MulAdd(ux, vx, uy * vy));
        slowMask = hn::And(drawn, big > hn::Set(df, kBilinearFootprint2));
    }
    HWY_ALIGN int32_t flags[kMaxPixels];
    hn::Store(hn::IfThenElseZero(hn::RebindMask(di, slowMask), hn::Set(di, 1)), di, flags);
    for (size_t k = 0; k < hn::Lanes(df); ++k)
        slow[k] = uint8_t(flags[k]);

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

template <GridKind K> void warpRowK(const WarpRow& r, int n, float* out, uint8_t* slow) {
    const DF df;
    const int lanes = int(hn::Lanes(df));
    int i = 0;
    for (; i + lanes <= n; i += lanes)
        warpVector<K>(r, i, out + 4 * i, slow + i);
    if (i < n) {
        // The last pixels through a whole vector of scratch; lanes past the row read valid taps.
        HWY_ALIGN float px[4 * kMaxPixels];
        uint8_t flags[kMaxPixels];
        warpVector<K>(r, i, px, flags);
        std::memcpy(out + 4 * i, px, sizeof(float) * 4 * size_t(n - i));
        std::memcpy(slow + i, flags, size_t(n - i));
    }
}

void WarpRowImpl(const WarpRow& r, int n, float* out, uint8_t* slow) {
    switch (r.kind) {
    case GridKind::RGBA8:
        return warpRowK<GridKind::RGBA8>(r, n, out, slow);
    case GridKind::BGRA8:
        return warpRowK<GridKind::BGRA8>(r, n, out, slow);
    case GridKind::Float:
        return warpRowK<GridKind::Float>(r, n, out, slow);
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

void AccumulateBytesImpl(const uint8_t* src, int n, float weight, float* acc) {
    accumulate(src, n, weight, acc);
}

void AccumulateFloatsImpl(const float* src, int n, float weight, float* acc) {
    accumulate(src, n, weight, acc);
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

} // namespace brisma::picture_detail::HWY_NAMESPACE
HWY_AFTER_NAMESPACE();

#if HWY_ONCE
namespace brisma::picture_detail {

HWY_EXPORT(WarpRowImpl);
HWY_EXPORT(GammaRowImpl);
HWY_EXPORT(AccumulateBytesImpl);
HWY_EXPORT(AccumulateFloatsImpl);
HWY_EXPORT(ColorMatrixRowImpl);

void warpRow(const WarpRow& row, int n, float* out, uint8_t* slow) {
    if (n > 0) HWY_DYNAMIC_DISPATCH(WarpRowImpl)(row, n, out, slow);
}

void accumulateRow(const uint8_t* src, int n, float weight, float* acc) {
    HWY_DYNAMIC_DISPATCH(AccumulateBytesImpl)(src, n, weight, acc);
}

void accumulateRow(const float* src, int n, float weight, float* acc) {
    HWY_DYNAMIC_DISPATCH(AccumulateFloatsImpl)(src, n, weight, acc);
}

void colorMatrixRow(float* px, int n, const ColorMatrix& m) {
    if (n > 0) HWY_DYNAMIC_DISPATCH(ColorMatrixRowImpl)(px, n, m);
}

void gammaRow(float* px, int n, float power) {
    if (n > 0) HWY_DYNAMIC_DISPATCH(GammaRowImpl)(px, n, power);
}

void usePlainKernels(bool plain) {
    hwy::SetSupportedTargetsForTest(plain ? HWY_SCALAR : 0);
    hwy::GetChosenTarget().Update(hwy::SupportedTargets());
}

} // namespace brisma::picture_detail
#endif
