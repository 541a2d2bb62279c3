#pragma once

// Four-channel pixel arithmetic on the compiler's vector types: one pixel per SSE/NEON register.

#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace brisma::picture_detail {

typedef float v4 __attribute__((vector_size(16)));
typedef int32_t v4i __attribute__((vector_size(16)));
typedef uint8_t v4b __attribute__((vector_size(4)));

inline v4 splat(float f) {
    return v4{f, f, f, f};
}

inline v4 loadF(const float* p) {
    v4 v;
    std::memcpy(&v, p, 16);
    return v;
}
inline void storeF(float* p, v4 v) {
    std::memcpy(p, &v, 16);
}

// 8-bit premultiplied pixel to float RGBA (BGRA byte order swapped on the way).
template <bool Bgra> inline v4 load8(const uint8_t* p) {
#if defined(__SSE2__)
    int32_t word;
    std::memcpy(&word, p, 4);
    const __m128i z = _mm_setzero_si128();
    const __m128i x = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(word), z), z);
    v4 v = v4(_mm_cvtepi32_ps(x)) * splat(1.0f / 255.0f);
#else
    v4b b;
    std::memcpy(&b, p, 4);
    v4 v = __builtin_convertvector(b, v4) * splat(1.0f / 255.0f);
#endif
    if constexpr (Bgra) v = __builtin_shufflevector(v, v, 2, 1, 0, 3);
    return v;
}

inline v4 vmin(v4 a, v4 b) {
    return a < b ? a : b;
}
inline v4 vmax(v4 a, v4 b) {
    return a > b ? a : b;
}

// Float RGBA to 8-bit, clamped to a valid premultiplied pixel, rounded (bias in 8-bit steps, for dither).
template <bool Bgra> inline void store8(uint8_t* p, v4 v, float bias = 0.0f) {
    const float a = v[3] < 0.0f ? 0.0f : (v[3] > 1.0f ? 1.0f : v[3]);
    v = vmax(vmin(v, splat(a)), splat(0.0f));
    v4 s = v * splat(255.0f) + v4{0.5f + bias, 0.5f + bias, 0.5f + bias, 0.5f};
    s = vmax(vmin(s, splat(a * 255.0f + 0.5f)), splat(0.0f));
    if constexpr (Bgra) s = __builtin_shufflevector(s, s, 2, 1, 0, 3);
#if defined(__SSE2__)
    const __m128i i = _mm_cvttps_epi32(__m128(s));
    const __m128i b16 = _mm_packs_epi32(i, i);
    const int32_t word = _mm_cvtsi128_si32(_mm_packus_epi16(b16, b16));
    std::memcpy(p, &word, 4);
#else
    const v4b b = __builtin_convertvector(__builtin_convertvector(s, v4i), v4b);
    std::memcpy(p, &b, 4);
#endif
}

// 8-bit pixel as floats 0..255 in memory order: sampling works on these and converts once at the end.
__attribute__((always_inline)) inline v4 load8raw(const uint8_t* p) {
#if defined(__SSE2__)
    int32_t word;
    std::memcpy(&word, p, 4);
    const __m128i z = _mm_setzero_si128();
    return v4(_mm_cvtepi32_ps(_mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(word), z), z)));
#else
    v4b b;
    std::memcpy(&b, p, 4);
    return __builtin_convertvector(b, v4);
#endif
}

// A row of 8-bit pixels to float RGBA.
template <bool Bgra> inline void rowToFloat(const uint8_t* s, float* o, int n) {
    int i = 0;
#if defined(__SSE2__)
    const __m128i z = _mm_setzero_si128();
    const __m128 k = _mm_set1_ps(1.0f / 255.0f);
    for (; i + 4 <= n; i += 4) {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 4 * i));
        const __m128i lo = _mm_unpacklo_epi8(b, z), hi = _mm_unpackhi_epi8(b, z);
        __m128 p[4] = {_mm_cvtepi32_ps(_mm_unpacklo_epi16(lo, z)), _mm_cvtepi32_ps(_mm_unpackhi_epi16(lo, z)),
                       _mm_cvtepi32_ps(_mm_unpacklo_epi16(hi, z)),
                       _mm_cvtepi32_ps(_mm_unpackhi_epi16(hi, z))};
        for (int j = 0; j < 4; ++j) {
            __m128 v = _mm_mul_ps(p[j], k);
            if constexpr (Bgra) v = _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 0, 1, 2));
            _mm_storeu_ps(o + 4 * (i + j), v);
        }
    }
#endif
    for (; i < n; ++i)
        storeF(o + 4 * i, load8<Bgra>(s + 4 * i));
}

// A row of float RGBA to 8-bit; bias (four per pixel phase, or null) is a dither in 8-bit steps.
template <bool Bgra> inline void rowTo8(const float* s, uint8_t* o, int n, const float* bias4 = nullptr) {
    int i = 0;
#if defined(__SSE2__)
    const __m128 zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f), k = _mm_set1_ps(255.0f);
    const __m128 half = _mm_set1_ps(0.5f);
    for (; i + 4 <= n; i += 4) {
        __m128i q[4];
        for (int j = 0; j < 4; ++j) {
            __m128 v = _mm_loadu_ps(s + 4 * (i + j));
            __m128 a = _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 3, 3));
            a = _mm_min_ps(_mm_max_ps(a, zero), one);
            v = _mm_max_ps(_mm_min_ps(v, a), zero);
            const __m128 cap = _mm_add_ps(_mm_mul_ps(a, k), half);
            __m128 r = _mm_add_ps(_mm_mul_ps(v, k), half);
            if (bias4) {
                const float b = bias4[(i + j) & 3];
                r = _mm_add_ps(r, _mm_set_ps(0.0f, b, b, b));
            }
            r = _mm_max_ps(_mm_min_ps(r, cap), zero);
            if constexpr (Bgra) r = _mm_shuffle_ps(r, r, _MM_SHUFFLE(3, 0, 1, 2));
            q[j] = _mm_cvttps_epi32(r);
        }
        const __m128i b = _mm_packus_epi16(_mm_packs_epi32(q[0], q[1]), _mm_packs_epi32(q[2], q[3]));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(o + 4 * i), b);
    }
#endif
    for (; i < n; ++i)
        store8<Bgra>(o + 4 * i, loadF(s + 4 * i), bias4 ? bias4[i & 3] : 0.0f);
}

} // namespace brisma::picture_detail
