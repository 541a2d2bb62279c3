// The SIMD kernels against their plain form: the same recipes rendered both ways give the same pixels.
#include "Cadrion/picture/PictureKernels.h"

#include "Cadrion/picture/Picture.h"
#include "tests/support/FloatRender.h"

#include <QPainter>
#include <cmath>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <vector>

using brisma::Picture;
using brisma::PixelFormat;
using brisma::RenderTarget;
using brisma::float_render::largestDifference;
using brisma::float_render::renderFloat;

namespace {

// Detail at every scale, with transparent holes: stripes, soft discs and per-pixel noise.
QImage busyImage(int w, int h, QImage::Format format) {
    // Everything is drawn in one fixed format and converted only on return, so images asked for in
    // different formats start from the same drawing.
    QImage img(w, h, QImage::Format_RGBA8888_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Stripes 4 wide every 9 pixels leave 5 transparent columns between them. The modulo keeps the
    // hue inside the 0 to 359 that fromHsv accepts.
    for (int x = 0; x < w; x += 9)
        p.fillRect(QRect(x, 0, 4, h), QColor::fromHsv(x * 7 % 360, 200, 230));
    for (int i = 0; i < 12; ++i) {
        // Alpha climbs from 120 for the first disc to 230 for the twelfth, so every disc is
        // translucent and what lies under it shows through.
        p.setBrush(QColor::fromHsv(i * 53 % 360, 150, 250, 120 + i * 10));
        p.setPen(Qt::NoPen);
        // The multipliers scatter the centres without a random source: at 300 x 460, disc 1 lands
        // at (119, 309). Discs near an edge are cut off by it.
        p.drawEllipse(QPointF((i * 7919) % w, (i * 104729) % h), w / 6.0, w / 7.0);
    }
    // The painter has to let go of the image before the loop below writes its pixels directly.
    p.end();
    // A constant seed makes every call with the same size and format return the same pixels. The
    // test depends on this, because it builds its bitmaps separately for each form.
    uint32_t seed = 12345;
    for (int y = 0; y < h; y += 3)
        for (int x = 0; x < w; x += 2) {
            // Unsigned arithmetic wraps modulo 2^32, so the overflow here is well defined.
            seed = seed * 1664525u + 1013904223u;
            const int a = int(seed >> 24);
            // This replaces the pixel instead of blending over it, so a low alpha punches a hole
            // in a stripe or disc. QColor is unpremultiplied; setPixelColor multiplies by alpha
            // when storing.
            img.setPixelColor(x, y, QColor(int(seed >> 8) & 255, int(seed >> 16) & 255, a, a));
        }
    return img.convertToFormat(format);
}

// The picture is built only when make is called, which lets the test choose the kernels first.
struct Recipe {
    const char* name;
    std::function<Picture()> make;
};

// Larger than the 300 x 460 sources, so renders also take in the area around a picture's edges.
const QRect kRegion(0, 0, 420, 520);

// Each call creates new source bitmaps, and the lambdas capture their pictures by value, so they
// stay usable after this function returns.
std::vector<Recipe> recipes() {
    const Picture rgba = Picture::fromImage(busyImage(300, 460, QImage::Format_RGBA8888_Premultiplied));
    const Picture bgra = Picture::fromImage(busyImage(300, 460, QImage::Format_ARGB32_Premultiplied));
    const QRectF src(0, 0, 300, 460);
    return {
        {"gentle perspective, RGBA bytes",
         [=] {
             return rgba.perspective(src, {40, 480}, {380, 440}, {380, 60}, {40, 30});
         }},
        {"steep perspective, BGRA bytes (shrunk pixels take the footprint sampler)",
         [=] {
             // The quad narrows from 400 wide at one end to 180 at the other, so the 300-wide
             // source is enlarged at one end and shrunk at the other.
             return bgra.perspective(src, {120, 300}, {300, 300}, {410, 20}, {10, 20});
         }},
        {"rotation and scale, one tap a pixel",
         [=] {
             return rgba.rotated(17, {150, 230}).scaled(1.1, 0.95).translated(40, 20);
         }},
        {"rotation that shrinks, footprint taps",
         [=] {
             // At 0.4 by 0.45, one drawn pixel covers about 2.5 by 2.2 source pixels, so a single
             // tap would miss detail.
             return bgra.rotated(-33, {150, 230}).scaled(0.4, 0.45).translated(150, 150);
         }},
        {"perspective of a composite, float input drawn once",
         [=] {
             // The backdrop reaches 20 pixels beyond the bitmap on each side, so the bitmap's
             // transparent holes and its border both have colour behind them.
             return bgra.over(Picture::solid(QColor(20, 30, 200)).cropped(QRectF(-20, -20, 340, 500)))
                 .perspective(src, {60, 500}, {360, 470}, {400, 30}, {20, 60});
         }},
        {"steep perspective of a composite, float levels",
         [=] {
             return bgra.over(Picture::solid(QColor(20, 30, 200)).cropped(QRectF(-20, -20, 340, 500)))
                 .perspective(src, {150, 260}, {270, 260}, {415, 15}, {5, 15});
         }},
        {"scale down and up, separable taps over bytes",
         [=] { return rgba.scaled(0.47, 1.13).translated(10.3, 7.7).over(bgra.scaled(1.3, 0.8)); }},
        {"quarter turn and scale, separable taps across the source's columns",
         [=] { return bgra.quarterTurned(1).scaled(0.83, 0.61).translated(4.25, 30.5); }},
        {"scale of a composite, separable taps over floats",
         [=] {
             return bgra.over(Picture::solid(Qt::darkGreen))
                 .cropped(src)
                 .scaled(0.71, 0.66)
                 .translated(3.5, 9);
         }},
        {"perspective of a whole-pixel crop of a bitmap",
         [=] {
             return bgra.cropped(QRectF(20, 30, 200, 300))
                 .perspective(QRectF(20, 30, 200, 300), {30, 500}, {400, 420}, {390, 80}, {10, 10});
         }},
        {"source-over of two bitmaps, one pass over both",
         [=] {
             return Picture::fromImage(busyImage(300, 460, QImage::Format_RGBA8888_Premultiplied).mirrored())
                 .over(rgba);
         }},
        {"blends by a bitmap mask's alpha and luma",
         [=] {
             // Flipped left to right, so the mask's holes do not simply line up with those of the
             // pictures it blends.
             const Picture mask = Picture::fromImage(
                 busyImage(300, 460, QImage::Format_ARGB32_Premultiplied).mirrored(true, false));
             const Picture solid = Picture::solid(QColor(200, 40, 90)).cropped(src);
             return rgba.blendWithAlphaMask(solid, mask).blendWithMask(bgra.translated(7, 3), mask);
         }},
        {"blends two bitmaps by a third, each in its own byte order",
         [=] {
             const Picture mask = Picture::fromImage(
                 busyImage(300, 460, QImage::Format_ARGB32_Premultiplied).mirrored(true, false));
             return rgba
                 .blendWithAlphaMask(
                     Picture::fromImage(busyImage(300, 460, QImage::Format_ARGB32_Premultiplied).mirrored()),
                     mask)
                 .over(bgra.blendWithMask(rgba, mask));
         }},
        {"gamma of a gradient",
         [] {
             return Picture::linearGradient({10, 0}, Qt::black, {400, 0}, Qt::white)
                 .gamma(1.35f)
                 .cropped(QRectF(kRegion));
         }},
        {"gamma of transparent detail", [=] { return rgba.gamma(2.2f).translated(30, 20); }},
        {"small blur: the true kernel",
         [=] { return rgba.clampedToExtent().gaussianBlur(1.6).cropped(src); }},
        {"blur by box passes", [=] { return rgba.clampedToExtent().gaussianBlur(6).cropped(src); }},
        {"large blur: a reduced grid drawn back",
         [=] { return rgba.clampedToExtent().gaussianBlur(14).cropped(src); }},
        {"colour matrix of transparent detail",
         [=] {
             return rgba
                 .colorMatrix({0.2f, 0.7f, 0.1f, 0}, {0.5f, 0.5f, 0, 0}, {0, 0, 1.2f, 0}, {0, 0, 0, 0.8f},
                              {0.05f, 0, 0, 0})
                 .translated(10, 5);
         }},
        {"fold shade: a blur driven by a gamma ramp",
         [=] {
             // The gradient's start lies to the right of its end: black at x = 150, white at x =
             // 20.
             const Picture ramp =
                 Picture::linearGradient({150, 0}, Qt::black, {20, 0}, Qt::white).gamma(1.35f);
             return rgba.clampedToExtent().maskedVariableBlur(ramp, 9).cropped(src);
         }},
    };
}

} // namespace

TEST(PictureKernels, SimdAndPlainFormsDrawTheSamePixels) {
    // Each form draws from bitmaps of its own: a bitmap keeps the pyramid its first render made.
    const std::vector<Recipe> plainRecipes = recipes(), simdRecipes = recipes();
    for (size_t r = 0; r < plainRecipes.size(); ++r) {
        SCOPED_TRACE(plainRecipes[r].name);
        // Stored as floats, and as bytes in both orders, dithered or not.
        const auto bytes = [&](const Picture& picture) {
            // The order is fixed: RGBA undithered, RGBA dithered, then the same two for BGRA.
            // Equal indices in two such lists therefore hold the same kind of image.
            std::vector<QImage> out;
            for (bool bgra : {false, true})
                for (bool dither : {false, true})
                    out.push_back(picture.toImage(kRegion, bgra, brisma::RenderOptions{0, dither}));
            return out;
        };
        // The switch outlasts this statement, so the float render and all four byte renders of the
        // plain form must finish before it is turned off below. Each pass ends with it off,
        // leaving the SIMD kernels on for whatever runs next.
        brisma::picture_detail::usePlainKernels(true);
        const Picture plainPicture = plainRecipes[r].make();
        const std::vector<float> plain = renderFloat(plainPicture, kRegion);
        const std::vector<QImage> plain8 = bytes(plainPicture);
        brisma::picture_detail::usePlainKernels(false);
        const Picture simdPicture = simdRecipes[r].make();
        const std::vector<float> simd = renderFloat(simdPicture, kRegion);
        const std::vector<QImage> simd8 = bytes(simdPicture);

        // Something is drawn, and the two agree to far less than an 8-bit step.
        float brightest = 0;
        for (float v : simd)
            brightest = std::max(brightest, v);
        // Without this, two blank renders would agree perfectly and pass.
        EXPECT_GT(brightest, 0.2f);
        const float most = largestDifference(plain, simd);
        std::printf("%-72s max difference %.2e (%.3f of an 8-bit step)\n", plainRecipes[r].name, most, most * 255);
        // One 8-bit step is 1/255, about 0.0039, so the limit of 0.001 is roughly a quarter of a
        // step.
        EXPECT_LT(most, 1e-3f);
        int steps = 0;
        // Compares byte by byte, four to a pixel, so alpha counts as much as colour; steps keeps
        // the worst difference over all four images.
        for (size_t k = 0; k < plain8.size(); ++k)
            for (int y = 0; y < plain8[k].height(); ++y)
                for (int x = 0; x < plain8[k].width() * 4; ++x)
                    steps = std::max(steps, std::abs(int(plain8[k].constScanLine(y)[x]) -
                                                     int(simd8[k].constScanLine(y)[x])));
        // One step is allowed because a tiny float difference can straddle a rounding boundary:
        // 127.49 and 127.51 round to 127 and 128.
        EXPECT_LE(steps, 1);
    }
}
