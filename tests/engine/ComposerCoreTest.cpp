/*
 * Checks the Composer's groundwork: the errors it reports, the baking of picture recipes into
 * bitmaps and the moment its caches empty. Baking is judged against the unbaked picture, by extent
 * and by pixels, and pictures that can't be baked must come back equal to what went in. The cache
 * rule is tried first on a bare LayerCache and then through the Composer's backgrounds. Each test
 * makes its own Composer or cache, so entry counts start from nothing.
 */
#include "ComposerFixtures.h"

#include <gtest/gtest.h>

using namespace brisma;
using namespace brisma::testing;

TEST(EngineError, CarriesTheDomainCodeAndSentence) {
    struct Case {
        EngineError::Code code;
        int number;
        const char* sentence;
    };
    // The numbers are written out instead of taken from the enum, so reordering or renumbering the
    // codes fails here. They go from 2 to 4.
    const Case cases[] = {
        {EngineError::NoPicture, 1, "This video has no picture."},
        {EngineError::ExportUnavailable, 2, "Export isn't available on this device."},
        {EngineError::FrameNotDrawn, 4, "This frame couldn't be drawn."},
    };
    for (const Case& c : cases) {
        const EngineError error(c.code);
        EXPECT_EQ(EngineError::domain(), QStringLiteral("Brisma"));
        EXPECT_EQ(int(error.code()), c.number);
        EXPECT_EQ(error.message(), QString::fromUtf8(c.sentence));
    }
}

TEST(ComposerBake, KeepsPixelsAndPlaceWithoutTheRecipe) {
    Composer composer;
    // A blurred square whose extent starts at x = 10.4: the baked bitmap starts at the whole pixel 10.
    const Picture square = Picture::solid(Qt::red).cropped(QRectF(10.4, 3, 20, 20));
    const Picture baked = composer.bake(square);
    EXPECT_TRUE(baked.isBitmap());
    EXPECT_EQ(baked.extent().x(), 10);
    EXPECT_EQ(baked.extent().y(), 3);
    EXPECT_EQ(pixel(baked, 15, 10), pixel(square, 15, 10));

    // Too wide, infinite or empty: returned as it is.
    const Picture wide = Picture::solid(Qt::blue).cropped(QRectF(0, 0, 8193, 100));
    EXPECT_EQ(composer.bake(wide), wide);
    const Picture endless = Picture::solid(Qt::blue);
    EXPECT_EQ(composer.bake(endless), endless);
    EXPECT_TRUE(composer.bake(Picture()).isEmpty());
}

TEST(ComposerBake, TogetherEachPictureComesBackAtItsPlaceWithItsPixels) {
    Composer composer;
    QImage noise(23, 17, QImage::Format_RGBA8888_Premultiplied);
    // Neighbouring pixels differ in colour, so a bitmap shifted by one pixel or read from the
    // wrong row doesn't compare equal.
    for (int y = 0; y < noise.height(); ++y)
        for (int x = 0; x < noise.width(); ++x)
            noise.setPixel(x, y, qRgba((x * 37 + y * 11) % 256, (x * 5 + y * 71) % 256, (x * y) % 256, 255));
    // The hard case for placing: it begins at negative coordinates, its edges fall between pixels
    // and its colour fades to half transparent.
    const Picture ramp = Picture::linearGradient({-7, 0}, Qt::red, {9, 0}, QColor(0, 0, 255, 128))
                             .cropped(QRectF(-7.6, -3.2, 16.5, 9.4));
    // An empty and an endless picture sit among the bakeable ones, so results that skipped them
    // would land at the wrong index.
    const std::vector<Picture> pictures = {Picture::fromImage(noise, {5, 7}), Picture(), ramp,
                                           Picture::solid(Qt::green), Picture::fromImage(noise, {-40, 2})};
    const std::vector<Picture> baked = composer.bakeTogether(pictures);
    ASSERT_EQ(baked.size(), pictures.size());
    for (size_t i = 0; i < pictures.size(); ++i) {
        SCOPED_TRACE(i);
        const QRect r = pictures[i].pixelExtent();
        if (r.isEmpty()) {
            EXPECT_EQ(baked[i], pictures[i]); // empty or endless: as it was
            continue;
        }
        EXPECT_TRUE(baked[i].isBitmap());
        EXPECT_EQ(baked[i].pixelExtent(), r);
        // One pixel around: nothing of a neighbour on the block spills in.
        const QRect around = r.adjusted(-1, -1, 1, 1);
        EXPECT_EQ(baked[i].toImage(around), pictures[i].toImage(around));
    }

    // One wider than a bake allows comes back as it was, the others baked beside it.
    const Picture wide = Picture::solid(Qt::blue).cropped(QRectF(0, 0, 9000, 10));
    const std::vector<Picture> tooWide = composer.bakeTogether({wide, ramp});
    EXPECT_EQ(tooWide[0], wide);
    EXPECT_TRUE(tooWide[1].isBitmap());
}

TEST(LayerCache, EmptiesWholeOnceBeyondItsBound) {
    // The bound is tested before an insert, and only a count above it empties the cache, so a
    // bound of 2 lets three entries stand. The new entry goes in after the emptying and survives
    // it.
    LayerCache<int> cache(2);
    cache.insert("a", 1);
    cache.insert("b", 2);
    cache.insert("c", 3); // holds 2, not more than the bound: kept
    EXPECT_EQ(cache.size(), 3);
    cache.insert("d", 4); // holds 3 > 2: emptied, then d
    EXPECT_EQ(cache.size(), 1);
    ASSERT_NE(cache.find("d"), nullptr);
    EXPECT_EQ(cache.find("a"), nullptr);

    // A negative bound means no limit.
    LayerCache<int> endless(-1);
    for (int i = 0; i < 5000; ++i)
        endless.insert(QString::number(i), i);
    EXPECT_EQ(endless.size(), 5000);
}

TEST(ComposerCaches, EighteenthBackgroundLeavesOneEntry) {
    Composer composer;
    CadrionProject p = project();
    for (int i = 0; i < 18; ++i) {
        // Counting in tens and padding to six digits gives 000000, 000010 and so on to 000170:
        // eighteen different valid colours, hence eighteen keys. A plain colour without a pattern
        // adds one entry each.
        p.background = QStringLiteral("solid:#%1").arg(i * 10, 6, 10, QLatin1Char('0'));
        composer.background(p, QSize(36, 64));
    }
    // The eighteenth insert finds 17 entries, empties the cache and leaves only its own.
    EXPECT_EQ(composer.cacheSizes().backgrounds, 1);
}
