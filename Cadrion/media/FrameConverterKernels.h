#pragma once

// The per-pixel colour conversions of FrameConverter and EncoderFrameConverter: 8-bit planar YUV to RGBA
// and RGBA to YUV 4:2:0, in integer arithmetic split into bands over a few threads. Stateless; any thread.
// Internal to the media layer.

#include "Cadrion/media/DrawnSource.h"

#include <cstddef>
#include <cstdint>
#include <functional>

// The kernels' loops are plain arithmetic written for the vectoriser: full optimisation, and AVX-512 and AVX2
// copies picked at load time where the processor has them. The 32-bit lanes keep every copy's pixels the
// same; AVX-512 holds twice as many, and converts a frame in less than half the time.
#define BRISMA_PIXEL_LOOP __attribute__((target_clones("arch=x86-64-v4", "avx2", "default"), optimize("O3")))

namespace brisma::kernels {

// How a YUV picture's numbers mean colours: the matrix's red and blue weights and the range.
struct YuvMatrix {
    double kr = 0.2126;
    double kb = 0.0722;
    bool fullRange = false;

    // The weights of a swscale colour-space code (SWS_CS_*); unknown codes are BT.601's.
    static YuvMatrix ofSwsCode(int code, bool fullRange);
};

// Planes of an 8-bit YUV picture; chroma is subsampled by 2^chromaShiftX across and 2^chromaShiftY down.
struct YuvPlanes {
    const uint8_t* data[3] = {};
    std::ptrdiff_t stride[3] = {};
    int width = 0;
    int height = 0;
    int chromaShiftX = 0;
    int chromaShiftY = 0;
};

// Opaque RGBA (alpha 255), each chroma sample used for the pixels it covers. Within one level of the exact
// result. Only 4:4:4, 4:2:2 and 4:2:0 (shifts 0 or 1 across, the same or less down) are handled.
bool yuvToRgba(const YuvPlanes& source, const YuvMatrix& matrix, uint8_t* rgba, std::ptrdiff_t rgbaStride,
               int threads);

// Row y of yuvToRgba's picture (the source's width). The planes must be of a form yuvToRgba handles.
void yuvRowToRgba(const YuvPlanes& source, const YuvMatrix& matrix, int y, uint8_t* rgba);

// yuvToRgba's picture resampled as it is made, without making it whole: output pixel (i, j) is the weighted
// sum, through columns' taps i and rows' taps j, of its pixels, so premultiplied by the coverage the weights
// sum to, and rounded. Each source row is converted once per band of output rows, just before the rows that
// weigh it. False for what yuvToRgba does not handle, or taps reaching outside the picture.
bool yuvToRgbaResampled(const YuvPlanes& source, const YuvMatrix& matrix, const ResampleTaps& columns,
                        const ResampleTaps& rows, uint8_t* rgba, std::ptrdiff_t rgbaStride, int threads);

// RGBA (opaque) of even width and height to BT.709 limited-range 4:2:0, each chroma sample the mean of
// its 2 × 2 block.
void rgbaToYuv420(const uint8_t* rgba, std::ptrdiff_t rgbaStride, int width, int height,
                  uint8_t* const planes[3], const int strides[3], int threads);

// Runs `band(from, to)` over [0, count) split into at most `threads` bands, the calling thread taking the
// first. Small counts run in one band.
void inBands(int count, int threads, const std::function<void(int from, int to)>& band);

} // namespace brisma::kernels
