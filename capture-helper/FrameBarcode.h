#pragma once

#include <cstdint>
#include <optional>

namespace brisma::capture {

// The simulated phone draws its frame number into every picture as rows of black and white blocks, so a
// recording can be checked picture by picture after lossy encoding.
namespace FrameBarcode {

constexpr int dataBits = 24;
constexpr int top = 150;
constexpr int height = 56;
constexpr int gap = 8;
// Row 0 holds the frame number, row 1 the capture time in milliseconds of the monotonic clock.
constexpr int rows = 2;

// Draws number (modulo 2^24) into row of an 8-bit luma plane, and neutral chroma under it when planes are
// given (4:2:0 subsampling).
void draw(uint8_t* luma, int lumaStride, uint8_t* cb, uint8_t* cr, int chromaStride, int width,
          uint32_t number, int row = 0);

// Reads a number back from a luma plane; nothing when the guard blocks are not where they belong.
std::optional<uint32_t> read(const uint8_t* luma, int lumaStride, int width, int pictureHeight, int row = 0);

} // namespace FrameBarcode
} // namespace brisma::capture
