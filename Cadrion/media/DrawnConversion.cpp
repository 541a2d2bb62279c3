// YUV to RGBA resampled by separable weights on the way: each source row converted as yuvToRgba converts it
// (so the colours, clamped to range, are its own), weighted down into one line of sums, then along that line
// through the column weights. No picture of the source's size is written or read back.
//
// The weights cannot be taken on the planes before the colour matrix: a pixel the matrix puts out of range
// is clamped, and at a saturated colour's edge (where 4:2:0 chroma spans both sides) that moves the shrunk
// pixel by tens of levels.
#include "Cadrion/media/FrameConverterKernels.h"

#include <algorithm>
#include <cstring>
#include <immintrin.h>
#include <vector>

namespace brisma::kernels {

namespace {

// sums[x] = Σ weights[k] · rows[k][x].
BRISMA_PIXEL_LOOP void weighRows(const uint8_t* const* rows, const float* weights, int taps, int n,
                                 float* sums) {
    const uint8_t* r0 = rows[0];
    const float w0 = weights[0];
    for (int x = 0; x < n; ++x)
        sums[x] = w0 * float(r0[x]);
    for (int k = 1; k < taps; ++k) {
        const uint8_t* r = rows[k];
        const float w = weights[k];
        for (int x = 0; x < n; ++x)
            sums[x] += w * float(r[x]);
    }
}

// The column weights as the column pass reads them: per pair of output pixels and tap, where each one's
// pixel of sums starts and its weight in four lanes, the pair's eight weights side by side. An odd width's
// last pair has a second pixel of weight 0.
struct ColumnTaps {
    int n = 0, width = 0;
    std::vector<std::ptrdiff_t> at;
    std::vector<float> weight;

    explicit ColumnTaps(const ResampleTaps& columns) : n(columns.n), width(columns.count()) {
        const int pairs = (width + 1) / 2;
        at.assign(size_t(pairs) * 2 * n, 0);
        weight.assign(size_t(pairs) * 8 * n, 0.0f);
        for (int i = 0; i < width; ++i)
            for (int k = 0; k < n; ++k) {
                const int p = i / 2, side = i % 2;
                const size_t tap = size_t(p) * n + k;
                at[2 * tap + side] = std::ptrdiff_t(columns.index[size_t(i) * n + k]) * 4;
                for (int c = 0; c < 4; ++c)
                    weight[8 * tap + 4 * side + c] = columns.weight[size_t(i) * n + k];
            }
    }
};

inline int packed(__m128 sum) {
    // Sums are never negative; the packs saturate above 255.
    const __m128i whole = _mm_cvttps_epi32(_mm_add_ps(sum, _mm_set1_ps(0.5f)));
    const __m128i words = _mm_packs_epi32(whole, whole);
    return _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
}

// One output row of RGBA from a line of RGBA sums, through the column weights: a pixel's four channels in
// one register. N taps a pixel, or columns.n when N is 0.
template <int N>
void weighColumns(const float* sums, const ColumnTaps& columns, uint8_t* out) {
    const int n = N > 0 ? N : columns.n;
    for (int i = 0; i < columns.width; ++i) {
        const size_t tap0 = size_t(i / 2) * n;
        const int side = i % 2;
        __m128 sum = _mm_setzero_ps();
        for (int k = 0; k < n; ++k)
            sum = _mm_add_ps(sum, _mm_mul_ps(_mm_loadu_ps(sums + columns.at[2 * (tap0 + k) + side]),
                                             _mm_loadu_ps(columns.weight.data() + 8 * (tap0 + k) + 4 * side)));
        const int bytes = packed(sum);
        std::memcpy(out + 4 * i, &bytes, 4);
    }
}

// The same two pixels at a time, one in each half of a register.
template <int N>
__attribute__((target("avx2,fma"))) void weighColumnPairs(const float* sums, const ColumnTaps& columns,
                                                          uint8_t* out) {
    const int n = N > 0 ? N : columns.n;
    const std::ptrdiff_t* at = columns.at.data();
    const float* weight = columns.weight.data();
    const int pairs = (columns.width + 1) / 2;
    for (int p = 0; p < pairs; ++p, at += 2 * n, weight += 8 * n) {
        __m256 sum = _mm256_setzero_ps();
#pragma GCC unroll 8
        for (int k = 0; k < n; ++k) {
            const __m256 pixels = _mm256_set_m128(_mm_loadu_ps(sums + at[2 * k + 1]), _mm_loadu_ps(sums + at[2 * k]));
            sum = _mm256_fmadd_ps(pixels, _mm256_loadu_ps(weight + 8 * k), sum);
        }
        const int first = packed(_mm256_castps256_ps128(sum));
        std::memcpy(out + 8 * p, &first, 4);
        if (2 * p + 1 < columns.width) {
            const int second = packed(_mm256_extractf128_ps(sum, 1));
            std::memcpy(out + 8 * p + 4, &second, 4);
        }
    }
}

using ColumnPass = void (*)(const float*, const ColumnTaps&, uint8_t*);

// The pass for this processor, unrolled for the usual tap counts (shrinks up to 3.5 times).
template <template <int> class Pass> struct Unrolled;

template <int N> struct Single {
    static constexpr ColumnPass pass = weighColumns<N>;
};
template <int N> struct Paired {
    static constexpr ColumnPass pass = weighColumnPairs<N>;
};

template <template <int> class Pass> ColumnPass unrolled(int n) {
    switch (n) {
    case 3:
        return Pass<3>::pass;
    case 4:
        return Pass<4>::pass;
    case 5:
        return Pass<5>::pass;
    case 6:
        return Pass<6>::pass;
    case 7:
        return Pass<7>::pass;
    case 8:
        return Pass<8>::pass;
    default:
        return Pass<0>::pass;
    }
}

ColumnPass columnPassFor(int n) {
    static const bool wide = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    return wide ? unrolled<Paired>(n) : unrolled<Single>(n);
}

bool reaches(const ResampleTaps& taps, int size) {
    return std::all_of(taps.index.begin(), taps.index.end(), [size](int i) { return i >= 0 && i < size; });
}

} // namespace

bool yuvToRgbaResampled(const YuvPlanes& s, const YuvMatrix& matrix, const ResampleTaps& columns,
                        const ResampleTaps& rows, uint8_t* rgba, std::ptrdiff_t rgbaStride, int threads) {
    if (s.width <= 0 || s.height <= 0 || s.chromaShiftX < 0 || s.chromaShiftX > 1 || s.chromaShiftY < 0 ||
        s.chromaShiftY > s.chromaShiftX || columns.n <= 0 || rows.n <= 0 || columns.count() <= 0 ||
        rows.count() <= 0 || !reaches(columns, s.width) || !reaches(rows, s.height))
        return false;
    const ColumnPass weighColumnsOf = columnPassFor(columns.n);
    const ColumnTaps columnTaps(columns);
    inBands(rows.count(), threads, [&](int from, int to) {
        // The rows one output row weighs lie within rows.n of each other and move down with it: a ring of
        // one more converted row than that holds them, and a row that leaves it is not asked for again.
        const int ring = rows.n + 1;
        const std::ptrdiff_t rowBytes = std::ptrdiff_t(s.width) * 4;
        std::vector<uint8_t> converted(size_t(ring) * size_t(rowBytes));
        std::vector<int> held(static_cast<size_t>(ring), -1);
        std::vector<float> sums(static_cast<size_t>(rowBytes));
        std::vector<const uint8_t*> weighed(static_cast<size_t>(rows.n));
        for (int j = from; j < to; ++j) {
            for (int k = 0; k < rows.n; ++k) {
                const int y = rows.index[size_t(j) * rows.n + k];
                const int slot = y % ring;
                uint8_t* line = converted.data() + slot * rowBytes;
                if (held[size_t(slot)] != y) {
                    yuvRowToRgba(s, matrix, y, line);
                    held[size_t(slot)] = y;
                }
                weighed[size_t(k)] = line;
            }
            weighRows(weighed.data(), rows.weight.data() + size_t(j) * rows.n, rows.n, int(rowBytes), sums.data());
            weighColumnsOf(sums.data(), columnTaps, rgba + j * rgbaStride);
        }
    });
    return true;
}

} // namespace brisma::kernels
