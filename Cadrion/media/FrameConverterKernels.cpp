#include "Cadrion/media/FrameConverterKernels.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include <QThreadPool>
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <latch>

namespace brisma::kernels {

namespace {

// 16.16 fixed point.
constexpr int fixed(double v) {
    return int(v * 65536.0 + (v < 0 ? -0.5 : 0.5));
}

struct Coefficients {
    int yOffset, yScale, crR, cbG, crG, cbB;
};

Coefficients coefficients(const YuvMatrix& m) {
    const double kg = 1 - m.kr - m.kb;
    const double c = m.fullRange ? 1.0 : 255.0 / 224.0;
    return {m.fullRange ? 0 : 16,
            fixed(m.fullRange ? 1.0 : 255.0 / 219.0),
            fixed(2 * (1 - m.kr) * c),
            fixed(2 * m.kb * (1 - m.kb) / kg * c),
            fixed(2 * m.kr * (1 - m.kr) / kg * c),
            fixed(2 * (1 - m.kb) * c)};
}

inline uint8_t clamp8(int v) {
    return uint8_t(std::clamp(v, 0, 255));
}

static_assert(std::endian::native == std::endian::little, "pixels are stored as little-endian words");

// The pixel stored as one 32-bit word: byte by byte, the vectoriser extracts every byte on its own, which
// took more than half the conversion's time.
inline void storePixel(uint8_t* out, int luma, int r, int g, int b) {
    const uint32_t pixel = uint32_t(clamp8((luma + r) >> 16)) | uint32_t(clamp8((luma + g) >> 16)) << 8 |
                           uint32_t(clamp8((luma + b) >> 16)) << 16 | 0xff000000u;
    std::memcpy(out, &pixel, 4);
}

// One row with a chroma sample per pixel.
BRISMA_PIXEL_LOOP void rowOfFullChroma(const uint8_t* y, const uint8_t* u, const uint8_t* v, int width,
                                       uint8_t* out, Coefficients c) {
    for (int x = 0; x < width; ++x) {
        const int luma = (y[x] - c.yOffset) * c.yScale + 32768;
        const int cb = u[x] - 128, cr = v[x] - 128;
        storePixel(out + 4 * x, luma, c.crR * cr, -c.cbG * cb - c.crG * cr, c.cbB * cb);
    }
}

// One row with a chroma sample per pair of pixels (the last one alone when the width is odd).
BRISMA_PIXEL_LOOP void rowOfHalfChroma(const uint8_t* y, const uint8_t* u, const uint8_t* v, int width,
                                       uint8_t* out, Coefficients c) {
    const int pairs = width / 2;
    for (int i = 0; i < pairs; ++i) {
        const int cb = u[i] - 128, cr = v[i] - 128;
        const int r = c.crR * cr, g = -c.cbG * cb - c.crG * cr, b = c.cbB * cb;
        storePixel(out + 8 * i, (y[2 * i] - c.yOffset) * c.yScale + 32768, r, g, b);
        storePixel(out + 8 * i + 4, (y[2 * i + 1] - c.yOffset) * c.yScale + 32768, r, g, b);
    }
    if (width % 2) {
        const int cb = u[pairs] - 128, cr = v[pairs] - 128;
        storePixel(out + 8 * pairs, (y[width - 1] - c.yOffset) * c.yScale + 32768, c.crR * cr,
                   -c.cbG * cb - c.crG * cr, c.cbB * cb);
    }
}

// BT.709 with limited range: Y from 16 to 235, Cb and Cr from 16 to 240.
constexpr int kYR = fixed(0.2126 * 219 / 255), kYG = fixed(0.7152 * 219 / 255),
              kYB = fixed(0.0722 * 219 / 255);
constexpr int kUR = fixed(-0.2126 / 1.8556 * 224 / 255), kUG = fixed(-0.7152 / 1.8556 * 224 / 255),
              kUB = fixed(0.5 * 224 / 255);
constexpr int kVR = fixed(0.5 * 224 / 255), kVG = fixed(-0.7152 / 1.5748 * 224 / 255),
              kVB = fixed(-0.0722 / 1.5748 * 224 / 255);

// A pixel's red, green and blue, read as one 32-bit word.
struct Rgb {
    int r, g, b;
};
inline Rgb rgbAt(const uint8_t* pixel) {
    uint32_t word;
    std::memcpy(&word, pixel, 4);
    return {int(word & 0xff), int((word >> 8) & 0xff), int((word >> 16) & 0xff)};
}

// Two rows of RGBA into two rows of Y and one row each of Cb and Cr.
BRISMA_PIXEL_LOOP void rowPairToYuv420(const uint8_t* row0, const uint8_t* row1, int width, uint8_t* y0,
                                       uint8_t* y1, uint8_t* u, uint8_t* v) {
    for (int x = 0; x < width; ++x) {
        const Rgb p = rgbAt(row0 + 4 * x), q = rgbAt(row1 + 4 * x);
        y0[x] = uint8_t((kYR * p.r + kYG * p.g + kYB * p.b + (16 << 16) + 32768) >> 16);
        y1[x] = uint8_t((kYR * q.r + kYG * q.g + kYB * q.b + (16 << 16) + 32768) >> 16);
    }
    const int pairs = width / 2;
    for (int x = 0; x < pairs; ++x) {
        const Rgb p0 = rgbAt(row0 + 8 * x), p1 = rgbAt(row0 + 8 * x + 4), q0 = rgbAt(row1 + 8 * x),
                  q1 = rgbAt(row1 + 8 * x + 4);
        const int r = p0.r + p1.r + q0.r + q1.r;
        const int g = p0.g + p1.g + q0.g + q1.g;
        const int b = p0.b + p1.b + q0.b + q1.b;
        // Sums of four: divide by 4 inside the shift.
        u[x] = uint8_t((kUR * r + kUG * g + kUB * b + (128 << 18) + (1 << 17)) >> 18);
        v[x] = uint8_t((kVR * r + kVG * g + kVB * b + (128 << 18) + (1 << 17)) >> 18);
    }
}

constexpr int kMaxBands = 8;

// Workers kept for the bands of every conversion: starting threads for each frame would cost more than a
// band of a small picture. A band never waits for another, so a busy pool only delays.
QThreadPool& bandWorkers() {
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool; // never destroyed: conversions may run during static teardown
        p->setMaxThreadCount(kMaxBands - 1);
        return p;
    }();
    return *pool;
}

} // namespace

YuvMatrix YuvMatrix::ofSwsCode(int code, bool fullRange) {
    switch (code) {
    case SWS_CS_ITU709:
        return {0.2126, 0.0722, fullRange};
    case SWS_CS_FCC:
        return {0.30, 0.11, fullRange};
    case SWS_CS_SMPTE240M:
        return {0.212, 0.087, fullRange};
    case SWS_CS_BT2020:
        return {0.2627, 0.0593, fullRange};
    default:
        return {0.299, 0.114, fullRange};
    }
}

bool yuvToRgba(const YuvPlanes& s, const YuvMatrix& matrix, uint8_t* rgba, std::ptrdiff_t rgbaStride,
               int threads) {
    if (s.width <= 0 || s.height <= 0 || s.chromaShiftX < 0 || s.chromaShiftX > 1 || s.chromaShiftY < 0 ||
        s.chromaShiftY > s.chromaShiftX)
        return false;
    const Coefficients c = coefficients(matrix);
    const auto row = s.chromaShiftX ? rowOfHalfChroma : rowOfFullChroma;
    inBands(s.height, threads, [&](int from, int to) {
        for (int y = from; y < to; ++y) {
            const int cy = y >> s.chromaShiftY;
            row(s.data[0] + y * s.stride[0], s.data[1] + cy * s.stride[1], s.data[2] + cy * s.stride[2],
                s.width, rgba + y * rgbaStride, c);
        }
    });
    return true;
}

void yuvRowToRgba(const YuvPlanes& s, const YuvMatrix& matrix, int y, uint8_t* rgba) {
    const int cy = y >> s.chromaShiftY;
    (s.chromaShiftX ? rowOfHalfChroma : rowOfFullChroma)(s.data[0] + y * s.stride[0], s.data[1] + cy * s.stride[1],
                                                          s.data[2] + cy * s.stride[2], s.width, rgba,
                                                          coefficients(matrix));
}

void rgbaToYuv420(const uint8_t* rgba, std::ptrdiff_t rgbaStride, int width, int height,
                  uint8_t* const planes[3], const int strides[3], int threads) {
    inBands(height / 2, threads, [&](int from, int to) {
        for (int j = from; j < to; ++j) {
            const int y = 2 * j;
            rowPairToYuv420(
                rgba + y * rgbaStride, rgba + (y + 1) * rgbaStride, width,
                planes[0] + std::ptrdiff_t(y) * strides[0], planes[0] + std::ptrdiff_t(y + 1) * strides[0],
                planes[1] + std::ptrdiff_t(j) * strides[1], planes[2] + std::ptrdiff_t(j) * strides[2]);
        }
    });
}

void inBands(int count, int threads, const std::function<void(int, int)>& band) {
    // Below this a band costs more to hand over than it saves.
    constexpr int kRowsPerBand = 64;
    const int n = std::clamp(std::min(threads, count / kRowsPerBand), 1, kMaxBands);
    if (n <= 1) {
        band(0, count);
        return;
    }
    const int step = (count + n - 1) / n;
    const int others = (count - 1) / step; // the bands after the first
    std::latch done(others);
    for (int from = step; from < count; from += step)
        bandWorkers().start([&band, &done, from, to = std::min(count, from + step)] {
            band(from, to);
            done.count_down();
        });
    band(0, std::min(count, step));
    done.wait();
}

} // namespace brisma::kernels
