#include "Cadrion/engine/ClearRectangle.h"

#include <vector>

namespace brisma {

namespace {

qint64 area(const QRect& r) {
    return qint64(r.width()) * r.height();
}

// The largest rectangle standing on row `bottom` under the clear columns' heights: each column's height
// reaches as far left and right as the columns beside it are at least as high.
QRect largestOnRow(const std::vector<int>& heights, int bottom) {
    const int w = int(heights.size());
    QRect best;
    std::vector<int> rising; // columns of heights that rise from left to right
    for (int x = 0; x <= w; ++x) {
        const int h = x < w ? heights[size_t(x)] : 0;
        while (!rising.empty() && heights[size_t(rising.back())] >= h) {
            const int tall = heights[size_t(rising.back())];
            rising.pop_back();
            const int left = rising.empty() ? 0 : rising.back() + 1;
            const QRect r(left, bottom - tall + 1, x - left, tall);
            if (tall > 0 && area(r) > area(best)) best = r;
        }
        rising.push_back(x);
    }
    return best;
}

} // namespace

QRect clearRectangle(const QImage& bezel, const QImage& mask) {
    const int w = bezel.width(), h = bezel.height();
    if (mask.width() != w || mask.height() != h || bezel.depth() != 32 || mask.depth() != 32) return {};
    std::vector<int> heights(size_t(w), 0); // clear pixels in each column, down to the row
    QRect best;
    for (int y = 0; y < h; ++y) {
        const uchar* b = bezel.constScanLine(y);
        const uchar* m = mask.constScanLine(y);
        for (int x = 0; x < w; ++x) {
            const bool clear = b[4 * x + 3] == 0 && m[4 * x + 3] == 255;
            heights[size_t(x)] = clear ? heights[size_t(x)] + 1 : 0;
        }
        if (const QRect r = largestOnRow(heights, y); area(r) > area(best)) best = r;
    }
    return best;
}

} // namespace brisma
