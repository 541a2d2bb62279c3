#pragma once

// Pictures rendered to float pixels, and how far two such renders stand apart: what the picture layer's and
// the foldable's tests compare a faster path with the recipe it replaces by. Header only.

#include "Cadrion/picture/Picture.h"

#include <QRect>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <vector>

namespace brisma::float_render {

inline std::vector<float> renderFloat(const Picture& p, const QRect& region) {
    std::vector<float> px(size_t(region.width()) * region.height() * 4);
    const RenderTarget t{px.data(), region.width(), region.height(), qsizetype(region.width()) * 16,
                         PixelFormat::RGBA32F};
    EXPECT_TRUE(p.render(region, t));
    return px;
}

inline float largestDifference(const std::vector<float>& a, const std::vector<float>& b) {
    EXPECT_EQ(a.size(), b.size());
    float most = 0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i)
        most = std::max(most, std::abs(a[i] - b[i]));
    return most;
}

} // namespace brisma::float_render
