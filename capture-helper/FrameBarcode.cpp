/*
 * Turns a number into a row of light and dark luma blocks, and turns such a row back into the
 * number. Writing and reading share the same geometry helpers, so a row is found again only with
 * the same picture width and row index. The reader averages the middle of each block and trusts
 * the data bits only after both guards look right.
 */
#include "capture-helper/FrameBarcode.h"

#include <algorithm>
#include <cstring>

namespace brisma::capture::FrameBarcode {

// A white guard, the data bits (most significant first), a black guard.
constexpr int blocks = dataBits + 2;

// One block of margin stays free on each side, hence 28 parts for 26 blocks. Clearing the lowest
// bit keeps the width even for the halved chroma: 390 / 28 = 13 becomes 12. Widths under 56 give
// 0, which both callers refuse.
static int blockWidth(int width) {
    return std::min(40, width / (blocks + 2)) & ~1;
}

static int rowTop(int row) {
    return top + row * (height + gap);
}

void draw(uint8_t* luma, int lumaStride, uint8_t* cb, uint8_t* cr, int chromaStride, int width,
          uint32_t number, int row) {
    const int block = blockWidth(width);
    const int top = rowTop(row);
    if (block < 2) return;
    // Block 1 carries bit 23 and block 24 carries bit 0.
    for (int i = 0; i < blocks; ++i) {
        bool white = false;
        if (i == 0)
            white = true;
        else if (i <= dataBits)
            white = (number >> (dataBits - i)) & 1u;
        const int x = block * (i + 1);
        for (int y = top; y < top + height; ++y)
            std::memset(luma + ptrdiff_t(y) * lumaStride + x, white ? 235 : 16, size_t(block));
    }
    if (cb && cr) {
        const int x = block / 2;
        const int span = block * blocks / 2;
        for (int y = top / 2; y < (top + height) / 2; ++y) {
            std::memset(cb + ptrdiff_t(y) * chromaStride + x, 128, size_t(span));
            std::memset(cr + ptrdiff_t(y) * chromaStride + x, 128, size_t(span));
        }
    }
}

std::optional<uint32_t> read(const uint8_t* luma, int lumaStride, int width, int pictureHeight, int row) {
    const int block = blockWidth(width);
    const int top = rowTop(row);
    if (block < 2 || pictureHeight < top + height) return std::nullopt;
    auto sample = [&](int i) {
        // The middle of a block, away from the edges where compression smears.
        const int x0 = block * (i + 1) + block / 4, x1 = block * (i + 2) - block / 4;
        const int y0 = top + height / 4, y1 = top + height - height / 4;
        int sum = 0, count = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x, ++count)
                sum += luma[ptrdiff_t(y) * lumaStride + x];
        return sum / std::max(1, count);
    };
    // Drawn levels are 235 and 16; these limits leave room for coding loss, while data bits split
    // near the midpoint.
    if (sample(0) < 160 || sample(blocks - 1) > 90) return std::nullopt;
    uint32_t number = 0;
    for (int i = 1; i <= dataBits; ++i)
        number = (number << 1) | (sample(i) > 125 ? 1u : 0u);
    return number;
}

} // namespace brisma::capture::FrameBarcode
