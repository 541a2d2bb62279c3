// Halvings made ahead of a render against those the warp's render makes on first need.
#include "Cadrion/picture/Picture.h"
#include "Cadrion/picture/PictureBitmapNode.h"

#include <QImage>
#include <cstring>
#include <gtest/gtest.h>

using brisma::Picture;
using brisma::picture_detail::BitmapNode;
using brisma::picture_detail::Grid;

namespace {

// Odd sizes, so that the last block of every level is a part block; bgra as a video frame is.
Picture noise(bool bgra) {
    QImage image(301, 203,
                 bgra ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const unsigned n = unsigned(x * 7919 + y * 104729) * 2654435761u;
            image.setPixel(x, y, qRgba(n >> 24, (n >> 16) & 255, (n >> 8) & 255, 255));
        }
    return Picture::fromImage(image, QPointF(7, -3));
}

QImage warped(const Picture& bitmap, double shrink) {
    // A face seen at an angle, its far side shrunk most.
    const double w = 301 / shrink, h = 203 / shrink;
    const Picture face = bitmap.perspective(QRectF(7, -3, 301, 203), {2, h + 2}, {w + 2, 0.8 * h + 2},
                                            {w + 2, 0.2 * h + 2}, {2, 2});
    return face.toImage(QRect(0, 0, int(w) + 4, int(h) + 4));
}

} // namespace

TEST(PictureLevels, AWarpSamplesLevelsMadeAheadAsItsOwn) {
    for (const bool bgra : {false, true})
        for (const double shrink : {1.3, 2.5, 7.0, 30.0})
            // Levels made for the warp's footprint, for less (the render makes the rest) and for more.
            for (const double footprint : {shrink * 1.5, 1.6, shrink * 8})
                for (const int threads : {1, 0}) {
                    SCOPED_TRACE(testing::Message() << (bgra ? "bgra" : "rgba") << " shrink " << shrink
                                                    << " footprint " << footprint << " threads " << threads);
                    const Picture ahead = noise(bgra);
                    ahead.prepareLevels(footprint, threads);
                    const QImage a = warped(ahead, shrink), b = warped(noise(bgra), shrink);
                    ASSERT_EQ(a.size(), b.size());
                    bool same = true;
                    for (int y = 0; y < a.height() && same; ++y)
                        same =
                            std::memcmp(a.constScanLine(y), b.constScanLine(y), size_t(4 * a.width())) == 0;
                    EXPECT_TRUE(same);
                }
    // Anything but a plain bitmap is left as it is.
    Picture::solid(Qt::red).prepareLevels(4);
    noise(false).gaussianBlur(3).prepareLevels(4);
}

// Levels of several bitmaps made together, in one pool phase for all of them, are each bitmap's own: each
// warped as one whose levels its render made. A bitmap named twice gets the deeper of its levels; what is
// not a bitmap is passed over.
TEST(PictureLevels, LevelsMadeTogetherAreEachBitmapsOwn) {
    for (const int threads : {1, 0}) {
        SCOPED_TRACE(testing::Message() << "threads " << threads);
        const Picture rgba = noise(false), bgra = noise(true), twice = noise(false);
        const struct {
            Picture ahead;
            bool bgra;
            double shrink;
        } warps[] = {{rgba, false, 2.5}, {bgra, true, 7.0}, {twice, false, 30.0}};
        Picture::prepareLevels({rgba, bgra, twice, noise(false).gaussianBlur(3), twice},
                               {2.5 * 1.5, 7.0 * 1.5, 1.6, 4, 30.0 * 1.5}, threads);
        const auto* made = dynamic_cast<const BitmapNode*>(twice.node().get());
        EXPECT_FALSE(made->lacks(brisma::picture_detail::levelsFor(30.0f * 1.5f * 1.25f)))
            << "the deeper of a bitmap's two asks was not made ahead";
        for (const auto& [ahead, isBgra, shrink] : warps) {
            const QImage a = warped(ahead, shrink), b = warped(noise(isBgra), shrink);
            ASSERT_EQ(a.size(), b.size());
            bool same = true;
            for (int y = 0; y < a.height() && same; ++y)
                same = std::memcmp(a.constScanLine(y), b.constScanLine(y), size_t(4 * a.width())) == 0;
            EXPECT_TRUE(same) << "shrunk " << shrink;
        }
    }
}

// Every level, however many are made in one pass and on however many threads, is the rounded mean of each
// 2 x 2 block of the level above (its last column and row repeated where that level is odd).
TEST(PictureLevels, EachLevelIsTheRoundedMeanOfTheOneAbove) {
    const auto pixel = [](const Grid& g, int x, int y) {
        return static_cast<const uint8_t*>(g.row0) + qsizetype(y) * g.stride + 4 * qsizetype(x);
    };
    struct Size {
        int w, h;
    };
    // Square and odd, wide and short (many levels a pass), narrow and tall, even.
    for (const Size size : {Size{301, 203}, Size{1503, 37}, Size{29, 911}, Size{640, 480}})
        for (const int threads : {1, 0}) {
            SCOPED_TRACE(testing::Message() << size.w << " x " << size.h << " threads " << threads);
            QImage image(size.w, size.h, QImage::Format_RGBA8888_Premultiplied);
            for (int y = 0; y < size.h; ++y)
                for (int x = 0; x < size.w; ++x) {
                    const unsigned n = unsigned(x * 7919 + y * 104729) * 2654435761u;
                    image.setPixel(x, y, qRgba(n >> 24, (n >> 16) & 255, (n >> 8) & 255, 255));
                }
            const Picture picture = Picture::fromImage(image);
            const auto* bitmap = dynamic_cast<const BitmapNode*>(picture.node().get());
            ASSERT_NE(bitmap, nullptr);
            const auto levels = bitmap->pyramid(30, threads);
            ASSERT_GT(levels.n, 5);
            int wrong = 0;
            for (int l = 1; l < levels.n; ++l) {
                const Grid &above = levels.g[l - 1], &g = levels.g[l];
                ASSERT_EQ(g.w, (above.w + 1) / 2);
                ASSERT_EQ(g.h, (above.h + 1) / 2);
                for (int y = 0; y < g.h; ++y)
                    for (int x = 0; x < g.w; ++x) {
                        const int x0 = 2 * x, x1 = std::min(2 * x + 1, above.w - 1);
                        const int y0 = 2 * y, y1 = std::min(2 * y + 1, above.h - 1);
                        for (int k = 0; k < 4; ++k) {
                            const int sum = pixel(above, x0, y0)[k] + pixel(above, x1, y0)[k] +
                                            pixel(above, x0, y1)[k] + pixel(above, x1, y1)[k];
                            wrong += pixel(g, x, y)[k] != (sum + 2) >> 2;
                        }
                    }
            }
            EXPECT_EQ(wrong, 0);
        }
}
