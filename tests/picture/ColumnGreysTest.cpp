// Greys known per column against the recipe they stand for: a gamma'd horizontal gradient, evaluated at
// every pixel.
#include "Cadrion/picture/Picture.h"
#include "tests/support/FloatRender.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

using brisma::Picture;
using brisma::PixelFormat;
using brisma::RenderTarget;
using brisma::float_render::renderFloat;

TEST(ColumnGreys, DrawTheGradientTheyAreSampledFrom) {
    const QRect area(-7, 3, 150, 9);
    const double x0 = 130, x1 = 10; // falling toward the right, clamped at both ends inside the area
    std::vector<float> greys;
    for (int x = area.left(); x <= area.right(); ++x) {
        const double t = std::clamp((x + 0.5 - x0) / (x1 - x0), 0.0, 1.0);
        greys.push_back(float(std::pow(t, 1.35)));
    }
    const Picture gradient =
        Picture::linearGradient(QPointF(x0, 0), Qt::black, QPointF(x1, 0), Qt::white).gamma(1.35f);
    const QRect region = area.adjusted(-4, -2, 4, 2);
    const std::vector<float> expected = renderFloat(gradient.cropped(QRectF(area)), region);
    const std::vector<float> drawn = renderFloat(Picture::columnGreys(area, greys), region);
    for (size_t i = 0; i < drawn.size(); ++i)
        ASSERT_NEAR(drawn[i], expected[i], 2e-6) << "float " << i % 4 << " of pixel " << i / 4;
    EXPECT_EQ(Picture::columnGreys(area, greys).extent(), QRectF(area));
}

TEST(ColumnGreys, NeedOneGreyPerColumn) {
    EXPECT_TRUE(Picture::columnGreys(QRect(0, 0, 3, 2), {0.1f, 0.2f}).isEmpty());
    EXPECT_TRUE(Picture::columnGreys(QRect(), {}).isEmpty());
    // Out-of-range greys are clamped, as a mask reads them.
    const std::vector<float> px =
        renderFloat(Picture::columnGreys(QRect(0, 0, 2, 1), {-0.5f, 3.0f}), QRect(0, 0, 2, 1));
    EXPECT_EQ(px, (std::vector<float>{0, 0, 0, 1, 1, 1, 1, 1}));
}
