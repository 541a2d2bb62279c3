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

} // namespace brisma::picture_detail
