#pragma once

#include <cstdint>
#include <optional>

namespace brisma::capture {

// The simulated phone draws its frame number into every picture as a row of black and white blocks, so a
// recording can be checked picture by picture after lossy encoding.
namespace FrameBarcode {

constexpr int dataBits = 24;
constexpr int top = 160;
constexpr int height = 64;

// Draws number (modulo 2^24) into an 8-bit luma plane, and neutral chroma under it when planes are given
// (4:2:0 subsampling).
void draw(uint8_t* luma, int lumaStride, uint8_t* cb, uint8_t* cr, int chromaStride, int width,
          uint32_t number);

// Reads the number back from a luma plane; nothing when the guard blocks are not where they belong.
std::optional<uint32_t> read(const uint8_t* luma, int lumaStride, int width, int pictureHeight);

} // namespace FrameBarcode
} // namespace brisma::capture
