#include "ComposerFixtures.h"

#include <gtest/gtest.h>

using namespace brisma;
using namespace brisma::testing;

namespace {

Picture grey(double level, QRectF extent) {
    return Picture::solid(QColor::fromRgbF(float(level), float(level), float(level))).cropped(extent);
}

void expectRect(const QRectF& actual, QRectF expected) {
    EXPECT_NEAR(actual.x(), expected.x(), 1e-9);
    EXPECT_NEAR(actual.y(), expected.y(), 1e-9);
    EXPECT_NEAR(actual.width(), expected.width(), 1e-9);
    EXPECT_NEAR(actual.height(), expected.height(), 1e-9);
}

} // namespace

TEST(StatusBar, PatchRectanglesOfAPhoneScreen) {
    // 1179 × 2556, s = 3.
    const auto rects = Composer::statusBarRects(1179, 2556);
    expectRect(rects[0], QRectF(304.5, 2403, 570, 132));
    expectRect(rects[1], QRectF(42, 2418, 280.5, 102));
    expectRect(rects[2], QRectF(856.5, 2418, 286.5, 102));

    // The glyph picture runs along the top edge, 56 points high.
    Composer composer;
    const Picture glyphs = composer.statusBarGlyphs(1179, 2556, Composer::kDefaultIsland, false);
    EXPECT_EQ(glyphs.extent(), QRectF(0, 2556 - 168, 1179, 168));
}

TEST(StatusBar, PatchFadesFromTheColourBelowToTheColourAbove) {
    // A 393 × 852 screen (s = 1): white from the row just above rectangle A up, black below it.
    const QRectF screenRect(0, 0, 393, 852);
    const Picture screen =
        Picture::solid(Qt::white).cropped(QRectF(0, 846, 393, 6)).over(grey(0, screenRect));
    Composer composer;
    const QRectF a = Composer::statusBarRects(393, 852)[0]; // rounded out: y 801 to 845
    const Picture patch = composer.statusBarPatch(a, 1, screen);
    const int bottom = pixel(patch, 196, 801).red(), middle = pixel(patch, 196, 823).red(),
              top = pixel(patch, 196, 844).red();
    EXPECT_LT(bottom, 15);
    EXPECT_NEAR(middle, 128, 12);
    EXPECT_GT(top, 240);
    // The patch stays within 8 points of its rectangle.
    EXPECT_LE(patch.extent().right(), std::ceil(a.right()) + 8);
}

TEST(StatusBar, DarkGlyphsWithHysteresis) {
    Composer composer;
    const CadrionProject p = project();
    struct Step {
        double level;
        bool dark;
    };
    // No history: 0.55; after dark: 0.4; after light: 0.64.
    const Step steps[] = {{0.6, true}, {0.5, true}, {0.35, false}, {0.6, false}, {0.7, true}};
    qint64 half = 0;
    for (const Step& step : steps) {
        EXPECT_EQ(composer.prefersDarkGlyphs(grey(step.level, QRectF(0, 0, 40, 6)), p, half), step.dark)
            << step.level;
        ++half;
    }
    // A half second keeps its first decision; another half second or another project's decides anew.
    const Picture black = grey(0.0, QRectF(0, 0, 40, 6));
    EXPECT_TRUE(composer.prefersDarkGlyphs(black, p, 0));
    EXPECT_FALSE(composer.prefersDarkGlyphs(black, p, half));
    CadrionProject other = p;
    other.id = QUuid::createUuid();
    EXPECT_FALSE(composer.prefersDarkGlyphs(black, other, 0));
}

TEST(StatusBar, OnlyPortraitPhoneScreensAreCleaned) {
    Composer composer;
    CadrionProject p = project();
    p.cleanStatusBar = true;
    for (QSize size : {QSize(2556, 1179), QSize(1536, 2048), QSize(393, 393)}) {
        const Picture screen = grey(0.5, QRectF(QPointF(0, 0), size));
        EXPECT_EQ(composer.cleanStatusBar(screen, p, Composer::kDefaultIsland, 0), screen) << size.width();
    }
    const Picture phone = grey(0.5, QRectF(0, 0, 393, 852));
    p.cleanStatusBar = false;
    EXPECT_EQ(composer.cleanStatusBar(phone, p, Composer::kDefaultIsland, 0), phone);

    // Cleaned: same extent; t = 3.51 and 3.74 share half second 7.
    p.cleanStatusBar = true;
    const Picture cleaned = composer.cleanStatusBar(phone, p, Composer::kDefaultIsland, 3.51);
    EXPECT_NE(cleaned, phone);
    EXPECT_EQ(cleaned.extent(), phone.extent());
    composer.cleanStatusBar(grey(0.0, QRectF(0, 0, 393, 852)), p, Composer::kDefaultIsland, 3.74);
    EXPECT_EQ(composer.cacheSizes().darkGlyphs, 1);
}

TEST(StatusBar, RecordedBarIsReplacedByTheCleanOne) {
    // A light screen whose status bar holds dark noise: after cleaning the bar is the screen's colour with
    // dark glyphs only where the clock and icons are; below the bar nothing changes.
    QImage image(393, 852, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(235, 235, 240));
    QPainter painter(&image);
    for (int x = 20; x < 370; x += 7)
        painter.fillRect(QRect(x, 16, 3, 26), QColor(20, 20, 20));
    painter.end();
    const Picture screen = Picture::fromImage(image);
    Composer composer;
    CadrionProject p = project();
    p.cleanStatusBar = true;
    const QImage cleaned =
        render(composer.cleanStatusBar(screen, p, Composer::kDefaultIsland, 0), QSize(393, 852));
    int dark = 0;
    for (int x = 20; x < 370; ++x)
        for (int y = 16; y < 42; ++y)
            dark += qRed(cleaned.pixel(x, y)) < 100;
    // The noise covered 43 % of this band; the clean bar's glyphs cover far less.
    EXPECT_LT(dark, 350 * 26 * 15 / 100);
    EXPECT_GT(dark, 50); // but the glyphs are there, dark on the light screen
    EXPECT_EQ(cleaned.pixel(200, 400), image.convertToFormat(QImage::Format_ARGB32).pixel(200, 400));
}

TEST(StatusBar, AScreenPlacedAtAFractionOfAPixelKeepsItsOutline) {
    // A fitted recording lies at a fraction of a pixel: the columns and rows its edges cover in part must
    // stay as they were, in the bar and below it.
    CadrionProject p = project();
    p.cleanStatusBar = true;
    Composer composer;
    const Picture screen = grey(0.8, QRectF(0, 0, 393, 852)).translated(10.4, 20.6);
    const QSize size(420, 880);
    const QImage before = render(screen, size);
    const QImage after = render(composer.cleanStatusBar(screen, p, Composer::kDefaultIsland, 0), size);
    int partial = 0, changed = 0;
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            const QRgb a = before.pixel(x, y), b = after.pixel(x, y);
            partial += qAlpha(a) > 0 && qAlpha(a) < 255;
            changed += qAlpha(a) != qAlpha(b) || (y >= 100 && a != b);
        }
    EXPECT_GT(partial, 2 * 852);
    EXPECT_EQ(changed, 0);
}
