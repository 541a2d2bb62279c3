// Halvings made ahead of a render against those the warp's render makes on first need.
#include "Cadrion/picture/Picture.h"

#include <QImage>
#include <cstring>
#include <gtest/gtest.h>

using brisma::Picture;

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
