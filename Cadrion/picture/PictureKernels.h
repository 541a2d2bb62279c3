#pragma once

// SIMD inner loops of the picture layer, compiled for every instruction set the processor may offer and
// picked when first called; the plain form is one of them. Callable from any thread.

#include <QtGlobal>
#include <array>
#include <cstdint>
#include <vector>

namespace brisma::picture_detail {

// Pixels of a grid the kernels read.
enum class GridKind : int { RGBA8 = 0, BGRA8 = 1, Float = 2 };

// One row of a warp sampled bilinearly from a grid (pixel (i, j) covering [i, i+1] x [j, j+1]). The source
// point of the row's pixel i, in grid units, is (nu + du i, nv + dv i) / (nw + dw i); (hu, hv, hw) is the
// change of (nu, nv, nw) per output row, for the footprint and edge coverage. Pixels are scaled by their
// coverage of the grid's area.
struct WarpRow {
    const void* row0 = nullptr; // row 0 is the bottom row
    qsizetype stride = 0;       // bytes for 8-bit grids, floats for float grids
    int w = 0, h = 0;           // at least 2 x 2
    GridKind kind = GridKind::RGBA8;
    double nu = 0, nv = 0, nw = 1;
    double du = 0, dv = 0, dw = 0;
    double hu = 0, hv = 0, hw = 0;
};

// Footprints up to this many source pixels per output pixel are sampled bilinearly from level 0: sharper,
// and far cheaper than blending two levels, with no visible aliasing yet.
constexpr float kBilinearFootprint = 1.5f;
constexpr float kBilinearFootprint2 = kBilinearFootprint * kBilinearFootprint;

// Writes n pixels (four floats each, premultiplied RGBA), one bilinear tap each, to out. Pixels beyond the
// horizon (denominator ≤ 1e-9) are transparent.
void warpRow(const WarpRow& row, int n, float* out);

// Most levels an area-averaged pyramid has (level 0 the picture itself).
constexpr int kMaxLevels = 31;

// The levels of a pyramid as the footprint sampler reads them: level 0 where it lies, the halvings in one
// block, each level's row 0 at a 32-bit offset (in bytes or floats, as the grid's stride) from its base.
struct WarpLevels {
    const void* level0 = nullptr;
    const void* rest = nullptr; // levels 1 .. n - 1
    int n = 0;
    int32_t offset[kMaxLevels] = {}; // level 0's is 0
    int32_t stride[kMaxLevels] = {};
    int32_t w[kMaxLevels] = {}, h[kMaxLevels] = {};
};

// Writes n pixels of a warp sampled through each pixel's footprint: bilinear up to kBilinearFootprint, then
// trilinear between two levels at the footprint's short axis, taps spread along its long axis. row's grid
// fields are level 0's; its footprint test is ignored.
void footprintRow(const WarpRow& row, const WarpLevels& levels, int n, float* out);

// acc[i] += weight × src[i] for i in [0, n): one tap of a filter over a row of bytes or floats.
void accumulateRow(const uint8_t* src, int n, float weight, float* acc);
void accumulateRow(const float* src, int n, float weight, float* acc);
// out[i] = Σ weights[k] × rows[k][i] over k in [0, taps), i in [0, n): a filter's taps down the columns of
// a span of rows at once, the same sums as accumulateRow tap after tap onto zeros.
void weightedRows(const uint8_t* const* rows, const float* weights, int taps, int n, float* out);
void weightedRows(const float* const* rows, const float* weights, int taps, int n, float* out);

// out[4c .. 4c + 3] = Σ weights[k] × pixel cols[k] of row c over k in [0, taps), c in [0, n): a filter's taps
// across the columns of a span of 8-bit rows, row c lying c × stride bytes from row0 (a quarter turn's pass).
void weightedColumns(const uint8_t* row0, qsizetype stride, const int* cols, const float* weights, int taps,
                     int n, float* out);

// A resampling along a row, worked out for four outputs at a time: group g (outputs 4g .. 4g + 3) reads
// `window` source pixels from pixel start[g]; weights[(g × window + s) × 4 + p] is what source pixel
// start[g] + s gives output 4g + p.
struct RowTaps {
    int window = 0;
    std::vector<int> start;
    std::vector<float> weights;
};

// The taps of count outputs, n each (source pixel idx[i n + k] weighing w[i n + k] for output i), grouped: an
// edge pixel repeated by several taps weighs their sum.
RowTaps groupTaps(const int* idx, const float* w, int n, int count);

// Outputs first .. first + n - 1 of taps (four floats each) from the pixels of src, src[0] being source pixel
// srcFirst; src holds every pixel those outputs' groups read. bgra swaps channels 0 and 2 on the way.
void resampleRow(const float* src, int srcFirst, const RowTaps& taps, int first, int n, bool bgra,
                 float* out);

// n 8-bit premultiplied pixels (BGRA byte order when bgra) to float RGBA 0..1.
void bytesToFloats(const uint8_t* src, int n, bool bgra, float* out);
// n float RGBA pixels to 8-bit, clamped to a valid premultiplied pixel and rounded; bias4 (or null) adds
// bias4[i & 3] 8-bit steps to the colour of pixel i, a dither.
void floatsToBytes(const float* src, int n, bool bgra, const float* bias4, uint8_t* out);

// One box pass along a line of n outputs: output sample i is the mean of input samples i .. i + 2r (in holds
// n + 2r). A sample is `width` floats (a multiple of 4); samples lie inStep / outStep floats apart; acc holds
// width floats of scratch.
void boxPass(const float* in, qsizetype inStep, float* out, qsizetype outStep, int n, int r, int width,
             float* acc);

// Straight colour clamped to [lo, hi] per channel (R, G, B, A) over n premultiplied pixels, premultiplied
// again by the clamped alpha.
void colorClampRow(float* px, int n, const std::array<float, 4>& lo, const std::array<float, 4>& hi);

// Source-over onto float RGBA: dst = fg + dst × (1 - fg alpha) over n pixels, fg as 8-bit premultiplied
// pixels (BGRA byte order when bgra) or as float RGBA.
void overRow(const uint8_t* fg, int n, bool bgra, float* dst);
void overRow(const float* fg, int n, float* dst);
// out = fg + bg × (1 - fg alpha) over n pixels of two 8-bit premultiplied rows of one byte order.
void overRow(const uint8_t* fg, const uint8_t* bg, int n, bool bgra, float* out);
// px = px + colour × (1 - px alpha) over n float RGBA pixels, in place: the pixels over one premultiplied
// colour, to the bit what overRow of them onto a row of the colour gives.
void overColourRow(float* px, int n, const std::array<float, 4>& colour);

// dst += (fg - dst) × m over n float RGBA pixels, m each pixel's alpha of an 8-bit mask (BGRA byte order when
// bgra), or its luma (0.299 R + 0.587 G + 0.114 B) when not alpha, as 0..1.
void blendRow(const float* fg, const uint8_t* mask, int n, bool bgra, bool alpha, float* dst);
// out = bg + (fg - bg) × m over n pixels of three 8-bit rows, each in its own byte order; m as above.
struct BlendOrder {
    bool fgBgra = false, bgBgra = false, maskBgra = false;
    bool alpha = true; // the mask's alpha, else its luma
};
void blendRow(const uint8_t* fg, const uint8_t* bg, const uint8_t* mask, int n, const BlendOrder& order,
              float* out);

// out[i] = a[i] + (b[i] - a[i]) × t for i in [0, n): a blend of two rows of floats.
void lerpRow(const float* a, const float* b, float t, int n, float* out);

// Straight colour raised to power > 0 over n premultiplied pixels, premultiplied again; transparent pixels
// are left as they are.
void gammaRow(float* px, int n, float power);

// A colour matrix over n premultiplied pixels: channel k of each straight colour c (alpha included) becomes
// m[k]·c + m[4][k], premultiplied again by the new alpha; a transparent pixel counts as transparent black.
// Rows R, G, B, A, then the bias.
using ColorMatrix = std::array<std::array<float, 4>, 5>;
void colorMatrixRow(float* px, int n, const ColorMatrix& m);

// n 8-bit premultiplied pixels as floatsToBytes stores them read through bytesToFloats: colour clamped to alpha,
// red and blue traded when swap.
void copyPixels(const uint8_t* src, int n, bool swap, uint8_t* out);
// overRow of two 8-bit rows of one byte order (BGRA when bgra) and then floatsToBytes into out (BGRA when
// outBgra), in one pass.
void overToBytes(const uint8_t* fg, const uint8_t* bg, int n, bool bgra, bool outBgra, const float* bias4,
                 uint8_t* out);

// One row of an area-averaged halving: output pixel i (of n) is the mean of pixels 2i and 2i + 1 of rows r0 and
// r1, w pixels wide, the last column standing in for pixels past it. Bytes keep their order and round as
// (a + b + c + d + 2) >> 2.
void halveRow(const uint8_t* r0, const uint8_t* r1, int w, int n, uint8_t* out);
void halveRow(const float* r0, const float* r1, int w, int n, float* out);

// For tests and benchmarks: true runs every kernel in its plain form, false lets them pick the best.
void usePlainKernels(bool plain);

} // namespace brisma::picture_detail
