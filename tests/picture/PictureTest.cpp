#include "Cadrion/picture/Picture.h"

#include <QPainter>
#include <QtConcurrent>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

using brisma::Picture;
using brisma::PixelFormat;
using brisma::RenderTarget;

namespace {

struct Px {
    float r, g, b, a;
};

// A rendered region, read in the picture's own y-up coordinates.
struct Rendered {
    QRect region;
    QImage image;
    Px at(int x, int y) const {
        const uchar* p = image.constScanLine(region.y() + region.height() - 1 - y) + 4 * (x - region.x());
        return {p[0] / 255.f, p[1] / 255.f, p[2] / 255.f, p[3] / 255.f};
    }
};

Rendered draw(const Picture& p, const QRect& region) {
    return {region, p.toImage(region)};
}

// A w x h image whose pixel colours are given in top-left coordinates.
QImage image(int w, int h, const std::function<QColor(int x, int yFromTop)>& f) {
    QImage img(w, h, QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixelColor(x, y, f(x, y));
    return img;
}

void expectNear(const Px& p, const Px& q, float tol, const char* what) {
    EXPECT_NEAR(p.r, q.r, tol) << what;
    EXPECT_NEAR(p.g, q.g, tol) << what;
    EXPECT_NEAR(p.b, q.b, tol) << what;
    EXPECT_NEAR(p.a, q.a, tol) << what;
}

const Px kRed{1, 0, 0, 1}, kBlue{0, 0, 1, 1}, kBlack{0, 0, 0, 1}, kClear{0, 0, 0, 0};

// The parts of picture around hole (below, above, left and right of it), one over the other: bounded as a
// whole by the picture's box, drawing nothing inside the hole, as the parts of a device around its screen.
Picture ring(const Picture& picture, const QRect& hole) {
    const QRectF all = picture.extent(), h(hole);
    return picture.cropped(QRectF(all.left(), all.top(), all.width(), h.top() - all.top()))
        .over(picture.cropped(QRectF(all.left(), h.bottom(), all.width(), all.bottom() - h.bottom()))
                  .over(picture.cropped(QRectF(all.left(), h.top(), h.left() - all.left(), h.height()))
                            .over(picture.cropped(QRectF(h.right(), h.top(), all.right() - h.right(), h.height())))));
}

} // namespace

TEST(Picture, ImageRoundTripKeepsTopRowOnTop) {
    const QImage src =
        image(5, 3, [](int x, int y) { return y == 0 ? QColor(255, 0, 0) : QColor(0, 0, x * 50); });
    const Picture p = Picture::fromImage(src);
    EXPECT_EQ(p.extent(), QRectF(0, 0, 5, 3));
    const Rendered r = draw(p, QRect(0, 0, 5, 3));
    expectNear(r.at(2, 2), kRed, 0.001f, "top row is at y = 2 in y-up space");
    EXPECT_EQ(r.image, src);
    // Every QImage format reads as the same pixels.
    for (auto fmt : {QImage::Format_ARGB32_Premultiplied, QImage::Format_ARGB32, QImage::Format_RGB888,
                     QImage::Format_RGB32}) {
        const QImage other = src.convertToFormat(fmt);
        EXPECT_EQ(Picture::fromImage(other).toImage(QRect(0, 0, 5, 3)), src) << fmt;
    }
    // A caller's BGRA buffer (rows top-down), used in place.
    const QImage bgra = src.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    auto keep = std::make_shared<QImage>(bgra);
    const Picture q =
        Picture::fromRgba(keep->constBits(), 5, 3, keep->bytesPerLine(), PixelFormat::BGRA8, keep);
    EXPECT_TRUE(q.isBitmap());
    EXPECT_EQ(q.toImage(QRect(0, 0, 5, 3)), src);
    EXPECT_EQ(q.toImage(QRect(0, 0, 5, 3), true), bgra);
}

TEST(Picture, OrientationsMoveTheMarkedCorner) {
    // 3 wide, 2 high; the top-left pixel is red.
    const Picture p = Picture::fromImage(image(3, 2, [](int x, int y) {
                          return x == 0 && y == 0 ? QColor(255, 0, 0) : QColor(0, 0, 255);
                      })).translated(10, 20);
    struct Case {
        int orientation;
        bool swaps;
        const char* corner; // where the red pixel ends, in top-left terms
    } cases[] = {{1, false, "tl"}, {2, false, "tr"}, {3, false, "br"}, {4, false, "bl"},
                 {5, true, "tl"},  {6, true, "tr"},  {7, true, "br"},  {8, true, "bl"}};
    for (const Case& c : cases) {
        const Picture o = p.oriented(c.orientation);
        const QRectF e = o.extent();
        EXPECT_EQ(e.topLeft(), QPointF(10, 20)) << c.orientation;
        EXPECT_EQ(e.size(), c.swaps ? QSizeF(2, 3) : QSizeF(3, 2)) << c.orientation;
        const int w = int(e.width()), h = int(e.height());
        const QString corner = c.corner;
        const int x = 10 + (corner.endsWith('r') ? w - 1 : 0);
        const int y = 20 + (corner.startsWith('t') ? h - 1 : 0);
        const Rendered r = draw(o, QRect(10, 20, w, h));
        for (int yy = 20; yy < 20 + h; ++yy)
            for (int xx = 10; xx < 10 + w; ++xx)
                expectNear(r.at(xx, yy), xx == x && yy == y ? kRed : kBlue, 0.001f,
                           qPrintable(QString("orientation %1 at %2,%3").arg(c.orientation).arg(xx).arg(yy)));
    }
    // Quarter turns: q = 1 is "left", -1 the same as 3 ("right").
    EXPECT_EQ(Picture::orientationForQuarterTurns(1), 8);
    EXPECT_EQ(Picture::orientationForQuarterTurns(-1), 6);
    EXPECT_EQ(Picture::orientationForQuarterTurns(6), 3);
    EXPECT_EQ(p.quarterTurned(1).toImage(QRect(10, 20, 2, 3)), p.oriented(8).toImage(QRect(10, 20, 2, 3)));
    // A rotation by 90 degrees about a point is the same exact pixel move.
    const Picture rot = p.rotated(90, QPointF(10, 20)).translated(2, 0);
    EXPECT_EQ(rot.toImage(QRect(10, 20, 2, 3)), p.oriented(8).toImage(QRect(10, 20, 2, 3)));
}

TEST(Picture, PerspectiveMapsTheQuadCorners) {
    // Four quadrants: top-left red, top-right green, bottom-right blue, bottom-left white.
    const Picture src = Picture::fromImage(image(64, 64, [](int x, int y) {
        if (y < 32) return x < 32 ? QColor(255, 0, 0) : QColor(0, 255, 0);
        return x < 32 ? QColor(255, 255, 255) : QColor(0, 0, 255);
    }));
    const QPointF tl(20, 180), tr(150, 160), br(170, 30), bl(10, 40);
    const Picture w = src.perspective(QRectF(0, 0, 64, 64), tl, tr, br, bl);
    const QRectF e = w.extent();
    EXPECT_NEAR(e.left(), 10, 1e-6);
    EXPECT_NEAR(e.right(), 170, 1e-6);
    EXPECT_NEAR(e.top(), 30, 1e-6);
    EXPECT_NEAR(e.bottom(), 180, 1e-6);
    const Rendered r = draw(w, QRect(0, 0, 200, 200));
    const QPointF c = (tl + tr + br + bl) / 4;
    auto near = [&](QPointF corner) {
        const QPointF p = corner + (c - corner) * 0.08;
        return r.at(int(p.x()), int(p.y()));
    };
    expectNear(near(tl), kRed, 0.01f, "top left");
    expectNear(near(tr), Px{0, 1, 0, 1}, 0.01f, "top right");
    expectNear(near(br), kBlue, 0.01f, "bottom right");
    expectNear(near(bl), Px{1, 1, 1, 1}, 0.01f, "bottom left");
    // Outside the quad nothing is drawn.
    expectNear(r.at(5, 190), kClear, 0.001f, "outside");
    expectNear(r.at(190, 5), kClear, 0.001f, "outside");
    // A degenerate quad draws nothing.
    EXPECT_TRUE(src.perspective(QRectF(0, 0, 64, 64), tl, tl, tl, tl).isEmpty());
}

TEST(Picture, AffineScaleSamplesAndShrinksByArea) {
    // Upscaling a 2 x 1 picture by 10: the pixel centres keep their colours, the middle blends.
    const Picture two =
        Picture::fromImage(image(2, 1, [](int x, int) { return x ? QColor(0, 0, 255) : QColor(255, 0, 0); }));
    const Picture up = two.scaled(10, 10);
    EXPECT_EQ(up.extent(), QRectF(0, 0, 20, 10));
    const Rendered r = draw(up, QRect(0, 0, 20, 10));
    expectNear(r.at(4, 5), kRed, 0.03f, "left centre");
    expectNear(r.at(15, 5), kBlue, 0.03f, "right centre");
    EXPECT_NEAR(r.at(9, 5).r, 0.55f, 0.03f);
    // Shrinking a fine checkerboard by 8 gives an even grey, not a moiré of black and white.
    const Picture board = Picture::fromImage(
        image(256, 256, [](int x, int y) { return (x + y) % 2 ? QColor(255, 255, 255) : QColor(0, 0, 0); }));
    for (double s : {0.125, 0.3, 0.7}) {
        const int n = int(256 * s);
        const Rendered d = draw(board.scaled(s, s), QRect(0, 0, n, n));
        for (int y = 2; y < n - 2; y += 3)
            for (int x = 2; x < n - 2; x += 3)
                ASSERT_NEAR(d.at(x, y).g, 0.5f, s > 0.5 ? 0.2f : 0.06f) << s;
    }
}

// A scale's taps are kept for later renders of the same scale: a scale that differs from one drawn just
// before in any one thing the taps depend on draws its own pixels, those it draws once the kept taps are
// gone, and a scale drawn again draws what it drew before. Drawn whole, a scale made after the taps of all
// its bounds are kept takes them as it is made, so each is made anew after the draws it follows.
TEST(Picture, AScaleDrawnAgainOrAlmostAgainDrawsItsOwnPixels) {
    const auto busy = [](int w, int h) {
        return Picture::fromImage(image(w, h, [](int x, int y) {
            const unsigned n = unsigned(x * 7919 + y * 104729) * 2654435761u;
            return QColor(int(n >> 24), int(n >> 16) & 255, int(n >> 8) & 255);
        }));
    };
    const Picture source = busy(97, 131);
    // Inside every scale's extent, so that the rectangle each is drawn over is the same; or around all.
    const QRect region(8, 8, 36, 44), moved(9, 8, 36, 44), whole(-8, -8, 120, 150);
    struct Case {
        const char* name;
        std::function<Picture()> twin;
        QRect region;
    };
    const auto first = [&] { return source.scaled(0.55, 0.45).translated(0.25, 0.75); };
    const Case twins[] = {
        {"moved across", [&] { return source.scaled(0.55, 0.45).translated(0.5, 0.75); }, region},
        {"moved up", [&] { return source.scaled(0.55, 0.45).translated(0.25, 0.5); }, region},
        {"wider scale", [&] { return source.scaled(0.56, 0.45).translated(0.25, 0.75); }, region},
        {"taller scale", [&] { return source.scaled(0.55, 0.46).translated(0.25, 0.75); }, region},
        {"another region", first, moved},
        {"a source placed further across",
         [&] { return source.translated(3, 0).scaled(0.55, 0.45).translated(0.25, 0.75); }, region},
        {"a source placed lower",
         [&] { return source.translated(0, -2).scaled(0.55, 0.45).translated(0.25, 0.75); }, region},
        {"after a quarter turn",
         [&] { return source.quarterTurned(1).scaled(0.45, 0.55).translated(65.25, 0.75); }, region},
    };
    for (const bool drawnWhole : {false, true})
        for (const Case& c : twins) {
            if (drawnWhole && c.region != region) continue; // drawn whole, only the same scale
            SCOPED_TRACE(std::string(c.name) + (drawnWhole ? ", drawn whole" : ""));
            const QRect over = drawnWhole ? whole : region, twinOver = drawnWhole ? whole : c.region;
            const QImage before = first().toImage(over), twin = c.twin().toImage(twinOver);
            // Scales enough to push both out of what is kept.
            for (int k = 0; k < 12; ++k)
                source.scaled(0.3 + 0.01 * k, 0.4).toImage(region);
            const QImage fresh = c.twin().toImage(twinOver);
            EXPECT_TRUE(twin == fresh);
            EXPECT_TRUE(c.twin().toImage(twinOver) == fresh);
            EXPECT_TRUE(first().toImage(over) == before);
            EXPECT_FALSE(twinOver == over && twin == before);
        }
}

TEST(Picture, BlurOfAStepEdgeIsSymmetricAndKeepsTheMean) {
    const int w = 400;
    const Picture step = Picture::fromImage(
        image(w, 8, [&](int x, int) { return x < w / 2 ? QColor(0, 0, 0) : QColor(255, 255, 255); }));
    for (double sigma : {1.5, 6.0, 20.0, 43.0}) { // a kernel, box passes, reduced grids of 4 and 8
        const Picture b = step.clampedToExtent().gaussianBlur(sigma).cropped(QRectF(0, 0, w, 8));
        EXPECT_EQ(b.extent(), QRectF(0, 0, w, 8));
        const Rendered r = draw(b, QRect(0, 0, w, 8));
        double mean = 0;
        for (int x = 0; x < w; ++x) {
            const Px p = r.at(x, 4), q = r.at(w - 1 - x, 4);
            ASSERT_NEAR(p.g + q.g, 1.0f, 2.5f / 255) << "sigma " << sigma << " x " << x;
            ASSERT_NEAR(p.a, 1.0f, 0.001f) << "clamped edges stay opaque";
            mean += p.g;
        }
        EXPECT_NEAR(mean / w, 0.5, 0.002) << sigma;
        // The spread matches the deviation: the edge follows the normal curve.
        for (int x : {w / 2 - 1 - int(std::lround(sigma)), w / 2 - 1 - int(std::lround(2 * sigma))}) {
            const double d = w / 2 - (x + 0.5);
            EXPECT_NEAR(r.at(x, 4).g, 0.5 * std::erfc(d / (sigma * std::sqrt(2.0))), 0.015)
                << sigma << " " << x;
        }
    }
    // Unclamped, the blur spreads into the surroundings and the total is kept.
    const Picture dot = Picture::solid(QColor(255, 255, 255)).cropped(QRectF(0, 0, 20, 20));
    const Picture spread = dot.gaussianBlur(4);
    EXPECT_TRUE(spread.extent().contains(QRectF(-9, -9, 38, 38)));
    EXPECT_EQ(spread.extent().center(), QPointF(10, 10));
    const auto avg = spread.averageColor(QRectF(-20, -20, 60, 60));
    EXPECT_NEAR(avg[3] * 60 * 60, 400, 400 * 0.01);
}

TEST(Picture, LargeBlurOfABitmapReadsItsBytesAsItsDrawing) {
    // A large blur reads a bitmap (or a clamp of one) from its bytes; the same pixels behind an identity
    // colour matrix are drawn as floats first. Both must agree wherever the blurred rectangle lies against
    // the bitmap.
    const QImage rgba = image(96, 80, [](int x, int y) {
        return QColor((x * 37 + y * 11) % 256, (x * 5 + y * 23) % 256, (x ^ y) * 3 % 256,
                      120 + (x + y) % 136);
    });
    const QRect regions[] = {
        {-50, -40, 200, 160}, {10, 5, 60, 50}, {-120, -10, 100, 100}, {300, 20, 80, 40}, {20, -300, 40, 90}};
    for (const QImage& img : {rgba, rgba.convertToFormat(QImage::Format_ARGB32_Premultiplied)})
        for (bool clamped : {true, false})
            for (double sigma : {24.0, 43.0}) { // grids reduced by 4 and 8
                const Picture bytes = Picture::fromImage(img);
                const Picture floats =
                    bytes.colorMatrix({1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}, {0, 0, 0, 0});
                auto blurred = [&](const Picture& p) {
                    return (clamped ? p.clampedToExtent() : p).gaussianBlur(sigma);
                };
                for (const QRect& r : regions) {
                    std::vector<float> a(size_t(r.width()) * r.height() * 4), b(a.size());
                    const qsizetype stride = qsizetype(r.width()) * 16;
                    ASSERT_TRUE(blurred(bytes).render(
                        r, RenderTarget{a.data(), r.width(), r.height(), stride, PixelFormat::RGBA32F}));
                    ASSERT_TRUE(blurred(floats).render(
                        r, RenderTarget{b.data(), r.width(), r.height(), stride, PixelFormat::RGBA32F}));
                    float worst = 0;
                    for (size_t i = 0; i < a.size(); ++i)
                        worst = std::max(worst, std::abs(a[i] - b[i]));
                    EXPECT_LT(worst, 1e-5f)
                        << (img.format() == QImage::Format_ARGB32_Premultiplied ? "BGRA" : "RGBA")
                        << (clamped ? " clamped" : " alone") << ", sigma " << sigma << ", at " << r.x()
                        << ", " << r.y();
                }
            }
}

TEST(Picture, MaskedVariableBlurFollowsTheMask) {
    const Picture stripes = Picture::fromImage(
        image(120, 40, [](int x, int) { return (x / 4) % 2 ? QColor(255, 255, 255) : QColor(0, 0, 0); }));
    // No blur on the left half, full blur on the right.
    const Picture mask = Picture::fromImage(
        image(120, 40, [](int x, int) { return x < 60 ? QColor(0, 0, 0) : QColor(255, 255, 255); }));
    const Picture b = stripes.clampedToExtent().maskedVariableBlur(mask, 8).cropped(QRectF(0, 0, 120, 40));
    const Rendered r = draw(b, QRect(0, 0, 120, 40));
    const Rendered s = draw(stripes, QRect(0, 0, 120, 40));
    for (int x = 0; x < 40; ++x)
        ASSERT_NEAR(r.at(x, 20).g, s.at(x, 20).g, 0.01f) << x;
    for (int x = 80; x < 100; ++x)
        ASSERT_NEAR(r.at(x, 20).g, 0.5f, 0.05f) << x;
}

TEST(Picture, MaskedVariableBlurOfAnEvenMaskIsThatBlur) {
    // Mid grey picks the blur of half the radius, on the right part only: there, up to the region's edges,
    // the result is that blur; on the left the stripes stay as they are.
    const Picture stripes = Picture::fromImage(image(120, 40, [](int x, int y) {
        return (x / 3 + y / 5) % 2 ? QColor(250, 240, 30) : QColor(10, 20, 200);
    }));
    const Picture mask = Picture::fromImage(
        image(120, 40, [](int x, int) { return x < 50 ? QColor(0, 0, 0) : QColor(128, 128, 128); }));
    const QRectF area(0, 0, 120, 40);
    const Rendered r =
        draw(stripes.clampedToExtent().maskedVariableBlur(mask, 8).cropped(area), QRect(0, 0, 120, 40));
    const Rendered even = draw(stripes.clampedToExtent().gaussianBlur(4).cropped(area), QRect(0, 0, 120, 40));
    const Rendered sharp = draw(stripes, QRect(0, 0, 120, 40));
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 50; ++x)
            expectNear(r.at(x, y), sharp.at(x, y), 0.01f, qPrintable(QString("sharp %1,%2").arg(x).arg(y)));
        for (int x = 50; x < 120; ++x)
            expectNear(r.at(x, y), even.at(x, y), 0.02f, qPrintable(QString("blurred %1,%2").arg(x).arg(y)));
    }
}

TEST(Picture, ClampRepeatsTheEdges) {
    const Picture p = Picture::fromImage(image(3, 3, [](int x, int y) {
                          return QColor(x * 100, y * 100, 50);
                      })).translated(5, 5);
    const Picture c = p.clampedToExtent();
    EXPECT_TRUE(c.isInfinite());
    const Rendered r = draw(c, QRect(0, 0, 14, 14));
    const Rendered o = draw(p, QRect(5, 5, 3, 3));
    struct Case {
        int x, y, sx, sy;
    } cases[] = {{0, 0, 5, 5}, {13, 13, 7, 7}, {0, 13, 5, 7}, {13, 0, 7, 5}, {6, 0, 6, 5},
                 {0, 6, 5, 6}, {6, 13, 6, 7},  {13, 6, 7, 6}, {6, 6, 6, 6}};
    for (const Case& k : cases)
        expectNear(r.at(k.x, k.y), o.at(k.sx, k.sy), 0.001f, qPrintable(QString("%1,%2").arg(k.x).arg(k.y)));
    // A region far from the picture repeats its nearest corner.
    const Rendered far = draw(c, QRect(100000, -100000, 4, 4));
    expectNear(far.at(100001, -99999), o.at(7, 5), 0.001f, "far corner");
}

TEST(Picture, AreaAverageOfTwoColours) {
    const Picture p = Picture::fromImage(
        image(10, 4, [](int x, int) { return x < 5 ? QColor(255, 0, 0) : QColor(0, 0, 255); }));
    struct Case {
        QRectF rect;
        Px expect;
    } cases[] = {{QRectF(0, 0, 10, 4), {0.5f, 0, 0.5f, 1}},
                 {QRectF(0, 0, 5, 4), kRed},
                 {QRectF(3, 1, 4, 2), {0.5f, 0, 0.5f, 1}},
                 {QRectF(5, 0, 10, 4), {0, 0, 0.5f, 0.5f}}}; // half of it outside the picture
    for (const Case& c : cases) {
        const auto a = p.averageColor(c.rect);
        expectNear({a[0], a[1], a[2], a[3]}, c.expect, 0.002f, "averageColor");
        const Picture one = p.areaAverage(c.rect);
        EXPECT_EQ(one.extent().size(), QSizeF(1, 1));
        const QRect at(int(one.extent().x()), int(one.extent().y()), 1, 1);
        expectNear(draw(one, at).at(at.x(), at.y()), c.expect, 0.003f, "areaAverage");
    }
}

TEST(Picture, GradientCentreAndFarField) {
    const Picture g =
        Picture::linearGradient(QPointF(0, 0), QColor(0, 0, 0), QPointF(100, 0), QColor(255, 255, 255));
    EXPECT_TRUE(g.isInfinite());
    const Rendered mid = draw(g, QRect(49, -3, 2, 2));
    EXPECT_NEAR(mid.at(49, -3).g, 0.495f, 0.003f);
    EXPECT_NEAR(mid.at(50, -2).g, 0.505f, 0.003f);
    const Rendered far = draw(g, QRect(1000000, 5000000, 1, 1));
    expectNear(far.at(1000000, 5000000), {1, 1, 1, 1}, 0.001f, "beyond the far point");
    const Rendered before = draw(g, QRect(-1000000, -5000000, 1, 1));
    expectNear(before.at(-1000000, -5000000), kBlack, 0.001f, "before the first point");
    // A vertical ramp made for a 10-row patch: its rows step evenly from black to white.
    const Picture v =
        Picture::linearGradient(QPointF(0, 10), QColor(0, 0, 0), QPointF(0, 20), QColor(255, 255, 255));
    const Rendered rows = draw(v, QRect(0, 10, 1, 10));
    for (int y = 10; y < 20; ++y)
        EXPECT_NEAR(rows.at(0, y).g, (y - 10 + 0.5f) / 10, 0.003f);
    // Float output keeps the steps of a slow ramp that 8 bits would band.
    const Picture slow = Picture::linearGradient(QPointF(0, 0), QColor(100, 100, 100), QPointF(1000, 0),
                                                 QColor(104, 104, 104));
    std::vector<float> buf(1000 * 4);
    ASSERT_TRUE(
        slow.render(QRect(0, 0, 1000, 1), RenderTarget{buf.data(), 1000, 1, 16000, PixelFormat::RGBA32F}));
    EXPECT_LT(buf[4 * 1], buf[4 * 500]);
    EXPECT_NEAR(buf[4 * 500], 102.0f / 255, 0.001f);
}

TEST(Picture, DitherKeepsExactColoursAndSpreadsTheRest) {
    const QImage flat = Picture::solid(QColor(10, 200, 30)).toImage(QRect(0, 0, 8, 8), false, {0, true});
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            ASSERT_EQ(flat.pixelColor(x, y), QColor(10, 200, 30));
    // Half-way between two steps: plain rounding gives one value, the dither a mix of both.
    const Picture between = Picture::solid(100.5f / 255, 100.5f / 255, 100.5f / 255, 1);
    const QImage plain = between.toImage(QRect(0, 0, 8, 8));
    const QImage mixed = between.toImage(QRect(0, 0, 8, 8), false, {0, true});
    int low = 0;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) {
            EXPECT_EQ(plain.pixelColor(x, y).red(), 101);
            const int v = mixed.pixelColor(x, y).red();
            ASSERT_TRUE(v == 100 || v == 101) << v;
            low += v == 100;
        }
    EXPECT_EQ(low, 32);
}

TEST(Picture, CompositingAndColourFilters) {
    const Picture red = Picture::solid(QColor(255, 0, 0));
    const Picture halfBlue = Picture::solid(QColor(0, 0, 255, 128)).cropped(QRectF(0, 0, 4, 4));
    const Picture white = Picture::solid(QColor(255, 255, 255)).cropped(QRectF(0, 0, 2, 4));
    const Picture halfAlpha = Picture::solid(QColor(255, 255, 255, 128)).cropped(QRectF(0, 0, 4, 4));
    const float h = 128 / 255.f;
    struct Case {
        const char* name;
        Picture p;
        int x, y;
        Px expect;
    } cases[] = {
        {"over", halfBlue.over(red), 1, 1, {1 - h, 0, h, 1}},
        {"over outside the foreground", halfBlue.over(red), 9, 9, kRed},
        {"blend with mask, white", Picture::solid(QColor(0, 0, 255)).blendWithMask(red, white), 1, 1, kBlue},
        {"blend with mask, outside the mask", Picture::solid(QColor(0, 0, 255)).blendWithMask(red, white), 3,
         1, kRed},
        {"blend with alpha mask",
         Picture::solid(QColor(0, 0, 255)).blendWithAlphaMask(red, halfAlpha),
         1,
         1,
         {1 - h, 0, h, 1}},
        {"alpha mask over nothing", Picture::solid(QColor(0, 0, 255)).blendWithAlphaMask(Picture(), white), 3,
         1, kClear},
        {"multiplied alpha", red.multipliedAlpha(0.5f), 0, 0, {0.5f, 0, 0, 0.5f}},
        {"colour matrix",
         Picture::solid(QColor(51, 102, 153))
             .colorMatrix({0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 0.5f, 0}, {0, 0, 0, 1}, {0, 0, 0.1f, 0}),
         0,
         0,
         {0.4f, 0.2f, 0.4f, 1}},
        {"colour matrix on straight colour",
         Picture::solid(0.2f, 0.1f, 0, 0.5f)
             .colorMatrix({0, 1, 0, 0}, {1, 0, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}),
         0,
         0,
         {0.1f, 0.2f, 0, 0.5f}},
        {"colour matrix clamped",
         Picture::solid(QColor(51, 102, 153))
             .colorMatrix({2, 0, 0, 0}, {0, 2, 0, 0}, {0, 0, 2, 0}, {0, 0, 0, 1})
             .colorClamp(),
         0,
         0,
         {0.4f, 0.8f, 1.0f, 1}},
        {"gamma", Picture::solid(0.25f, 0.25f, 0.25f, 1).gamma(0.5f), 0, 0, {0.5f, 0.5f, 0.5f, 1}},
        {"crop keeps inside", red.cropped(QRectF(0, 0, 2, 2)), 1, 1, kRed},
        {"crop drops outside", red.cropped(QRectF(0, 0, 2, 2)), 2, 1, kClear},
    };
    for (const Case& c : cases)
        expectNear(draw(c.p, QRect(c.x, c.y, 1, 1)).at(c.x, c.y), c.expect, 0.006f, c.name);
    // The colour matrix on straight colour: a gradient's ramp doubled and clamped.
    EXPECT_EQ(halfBlue.over(red).extent(), Picture::infiniteExtent());
    EXPECT_EQ(white.over(halfBlue).extent(), QRectF(0, 0, 4, 4));
}

TEST(Picture, ABitmapMaskBlendsByItsLumaOrAlphaInEitherByteOrder) {
    // Red at three-quarters alpha: its luma weighs red alone, its alpha is its own. Blue over red as
    // colours, or as bitmaps in either byte order (then the three are read from their bytes at once).
    const QImage redImage = image(19, 2, [](int, int) { return QColor(255, 0, 0, 191); });
    const float luma = 0.299f * 191 / 255, alpha = 191 / 255.f;
    const auto formats = {QImage::Format_RGBA8888_Premultiplied, QImage::Format_ARGB32_Premultiplied};
    const auto bitmap = [](QColor c, QImage::Format f) {
        return Picture::fromImage(image(19, 2, [&](int, int) { return c; }).convertToFormat(f));
    };
    for (auto format : formats)
        for (int layers = 0; layers < 3; ++layers) {
            const QImage::Format other = format == QImage::Format_RGBA8888_Premultiplied
                                             ? QImage::Format_ARGB32_Premultiplied
                                             : QImage::Format_RGBA8888_Premultiplied;
            const Picture blue = layers == 0 ? Picture::solid(QColor(0, 0, 255))
                                             : bitmap(QColor(0, 0, 255), layers == 1 ? format : other);
            const Picture red =
                layers == 0 ? Picture::solid(QColor(255, 0, 0)) : bitmap(QColor(255, 0, 0), other);
            const Picture mask = Picture::fromImage(redImage.convertToFormat(format));
            const Rendered byLuma = draw(blue.blendWithMask(red, mask), QRect(0, 0, 19, 2));
            const Rendered byAlpha = draw(blue.blendWithAlphaMask(red, mask), QRect(0, 0, 19, 2));
            for (int x = 0; x < 19; ++x) {
                expectNear(byLuma.at(x, 1), {1 - luma, 0, luma, 1}, 0.006f, "luma");
                expectNear(byAlpha.at(x, 0), {1 - alpha, 0, alpha, 1}, 0.006f, "alpha");
            }
        }
}

TEST(Picture, BakeRoundsTheExtentOutward) {
    const Picture p = Picture::fromImage(image(20, 10, [](int x, int) { return QColor(x * 10, 0, 0); }));
    const Picture moved = p.translated(10.4, 3);
    const Picture b = moved.baked();
    EXPECT_TRUE(b.isBitmap());
    EXPECT_EQ(b.extent(), QRectF(10, 3, 21, 10));
    EXPECT_EQ(b.toImage(QRect(10, 3, 21, 10)), moved.toImage(QRect(10, 3, 21, 10)));
    // Too large, infinite and empty pictures come back unbaked.
    const Picture wide = Picture::solid(QColor(255, 0, 0)).cropped(QRectF(0, 0, 8193, 100));
    EXPECT_EQ(wide.baked(), wide);
    EXPECT_FALSE(wide.baked().isBitmap());
    const Picture ok = Picture::solid(QColor(255, 0, 0)).cropped(QRectF(0, 0, 8192, 2));
    EXPECT_TRUE(ok.baked().isBitmap());
    const Picture inf = Picture::solid(QColor(255, 0, 0));
    EXPECT_EQ(inf.baked(), inf);
    EXPECT_TRUE(Picture().baked().isEmpty());
}

TEST(Picture, HugelyScaledPictureRendersASmallRectangle) {
    // 4 x 4 pixels scaled to 400000 x 400000 (a float copy of the whole would need 2.5 TB).
    const Picture p = Picture::fromImage(
        image(4, 4, [](int x, int y) { return x < 2 && y < 2 ? QColor(255, 0, 0) : QColor(0, 0, 255); }));
    const Picture huge = p.scaled(100000, 100000);
    EXPECT_EQ(huge.extent(), QRectF(0, 0, 400000, 400000));
    const Rendered r = draw(huge, QRect(50000, 350000, 16, 16)); // inside the top-left quarter
    expectNear(r.at(50008, 350008), kRed, 0.001f, "top-left quarter");
    const Rendered b =
        draw(huge.clampedToExtent().gaussianBlur(3).cropped(huge.extent()), QRect(300000, 100000, 16, 16));
    expectNear(b.at(300008, 100008), kBlue, 0.002f, "bottom-right quarter, blurred");
}

TEST(Picture, RendersFromManyThreadsAtOnce) {
    const Picture g =
        Picture::linearGradient(QPointF(0, 0), QColor(255, 0, 0), QPointF(300, 200), QColor(0, 0, 255));
    const Picture p =
        Picture::fromImage(image(100, 80, [](int x, int y) { return QColor(x * 2, y * 3, 100); }))
            .rotated(30, QPointF(50, 40))
            .over(g.clampedToExtent().gaussianBlur(5))
            .cropped(QRectF(0, 0, 300, 200));
    const QImage want = p.toImage(QRect(0, 0, 300, 200), false, {1, false});
    // Renders started on pool threads (as a video compositor does) must neither deadlock nor differ.
    QList<QFuture<QImage>> jobs;
    for (int i = 0; i < 24; ++i)
        jobs.append(QtConcurrent::run([&] { return p.toImage(QRect(0, 0, 300, 200)); }));
    for (auto& j : jobs)
        EXPECT_EQ(j.result(), want);
}

TEST(Picture, ARenderWritesEveryPixelAroundASmallPicture) {
    // The part a picture covers is cut into tiles apart from the rest of the region: every pixel of both
    // must be written once, wherever the picture lies in the region.
    const QRectF places[] = {
        {400, 300, 100, 60}, {0, 0, 37, 900}, {950, 690, 80, 80}, {-50, 200, 1100, 3}, {500, 0, 1, 1}};
    const QRect region(0, 0, 1000, 720);
    // A colour is only read; through a filter it is drawn, and its part cut finer.
    for (const bool drawn : {false, true})
        for (const QRectF& place : places) {
            const Picture solid = Picture::solid(QColor(200, 40, 10)).cropped(place);
            const Picture p = drawn ? solid.gamma(0.8f) : solid;
            std::vector<uint32_t> buf(size_t(region.width()) * region.height(), 0xabababab);
            ASSERT_TRUE(p.render(region, RenderTarget{buf.data(), region.width(), region.height(),
                                                      qsizetype(region.width()) * 4, PixelFormat::RGBA8}));
            const QRect inside = place.toAlignedRect().intersected(region);
            int wrong = 0;
            for (int y = 0; y < region.height(); ++y)
                for (int x = 0; x < region.width(); ++x) {
                    const uint32_t px = buf[size_t(region.height() - 1 - y) * region.width() + size_t(x)];
                    const bool in = inside.contains(x, y);
                    wrong += in ? (px & 0xff000000u) == 0 || px == 0xabababab : px != 0;
                }
            EXPECT_EQ(wrong, 0) << (drawn ? "filtered " : "") << "picture at " << place.x() << ", "
                                << place.y() << " sized " << place.width() << " x " << place.height();
        }
}

TEST(Picture, RenderRejectsATargetOfTheWrongSize) {
    std::vector<uint8_t> buf(16 * 4);
    const Picture red = Picture::solid(QColor(255, 0, 0));
    EXPECT_FALSE(red.render(QRect(0, 0, 4, 4), RenderTarget{buf.data(), 3, 4, 16, PixelFormat::RGBA8}));
    EXPECT_FALSE(red.render(QRect(0, 0, 4, 4), RenderTarget{buf.data(), 4, 4, 8, PixelFormat::RGBA8}));
    EXPECT_TRUE(red.render(QRect(0, 0, 4, 4), RenderTarget{buf.data(), 4, 4, 16, PixelFormat::BGRA8}));
    EXPECT_EQ(buf[0], 0);
    EXPECT_EQ(buf[2], 255);
}

TEST(Picture, SteepFacesStaySharpAcrossAndSmoothAlong) {
    // Stripes 4 pixels wide across a 256 x 512 picture, then the same turned a quarter.
    const QImage across =
        image(256, 512, [](int x, int) { return (x / 4) % 2 ? QColor(255, 255, 255) : QColor(0, 0, 0); });
    const Picture vertical = Picture::fromImage(across);
    const Picture horizontal = Picture::fromImage(across.transformed(QTransform().rotate(90)));
    // Contrast along a row of the middle of a rendered face: max - min of green.
    auto contrast = [](const Picture& p, const QRect& region, int y, int x0, int x1) {
        const Rendered r = draw(p, region);
        float lo = 1, hi = 0;
        for (int x = x0; x < x1; ++x)
            lo = std::min(lo, r.at(x, y).g), hi = std::max(hi, r.at(x, y).g);
        return hi - lo;
    };
    const QRect region(0, 0, 300, 80);
    struct Case {
        const char* name;
        QTransform t; // or a perspective when identity
        bool sharp;   // stripes run along the shrunk axis: they must stay; across it they average out
    } cases[] = {
        {"affine, shrunk 8x in height", QTransform::fromScale(1, 1.0 / 8).rotate(0.5), true},
        {"affine, shrunk 8x in height, stripes across", QTransform::fromScale(1, 1.0 / 8).rotate(0.5), false},
        {"tabletop face", QTransform(), true},
        {"tabletop face, stripes across", QTransform(), false},
    };
    for (const Case& c : cases) {
        const bool stripesAlongX = std::string(c.name).find("across") != std::string::npos;
        const Picture src = stripesAlongX ? horizontal.cropped(QRectF(0, 0, 256, 512)) : vertical;
        const Picture shown = c.t.isIdentity() ? src.perspective(QRectF(0, 0, 256, 512), {40, 70}, {216, 70},
                                                                 {256, 10}, {0, 10})
                                               : src.transformed(c.t * QTransform::fromTranslate(10, 5));
        const float k = contrast(shown, region, 40, 100, 160);
        if (c.sharp)
            EXPECT_GT(k, 0.6f) << c.name;
        else
            EXPECT_LT(k, 0.25f) << c.name;
    }
}

TEST(Picture, LevelEdgesOfAWarpKeepTheirCoverage) {
    // A face whose top edge lies level at y = 20.3: the row below it is covered by 0.3, not dropped.
    const Picture white = Picture::solid(QColor(255, 255, 255)).cropped(QRectF(0, 0, 64, 64));
    const Picture face =
        white.perspective(QRectF(0, 0, 64, 64), {10, 20.3}, {90, 20.3}, {100, 0.7}, {0, 0.7});
    const Rendered r = draw(face, QRect(0, 0, 100, 24));
    for (int x : {20, 50, 80}) {
        EXPECT_NEAR(r.at(x, 20).a, 0.3f, 0.03f) << x;
        EXPECT_NEAR(r.at(x, 10).a, 1.0f, 0.01f) << x;
        EXPECT_NEAR(r.at(x, 0).a, 0.3f, 0.03f) << x;
        EXPECT_EQ(r.at(x, 21).a, 0.0f) << x;
    }
}

TEST(Picture, GammaFollowsThePowerCurve) {
    // Ramps of straight colours from 0 to 1 at half alpha, in float output so no rounding hides an error:
    // along x (every row the same) and along a diagonal (every row different).
    const int n = 1024, rows = 4;
    struct Case {
        const char* name;
        QPointF end;
        double t(int x, int y) const {
            return ((x + 0.5) * end.x() + (y + 0.5) * end.y()) / QPointF::dotProduct(end, end);
        }
    } cases[] = {{"along x", {n, 0}}, {"diagonal", {n, n}}};
    std::vector<float> buf(size_t(n) * rows * 4);
    for (const Case& c : cases) {
        const Picture ramp =
            Picture::linearGradient(QPointF(0, 0), QColor(0, 0, 0, 128), c.end, QColor(255, 255, 255, 128));
        for (float power : {0.45f, 1.35f, 2.2f, 4.0f}) {
            ASSERT_TRUE(ramp.gamma(power).render(
                QRect(0, 0, n, rows),
                RenderTarget{buf.data(), n, rows, qsizetype(n) * 16, PixelFormat::RGBA32F}));
            for (int row = 0; row < rows; ++row)
                for (int x = 0; x < n; ++x) {
                    const float* px = buf.data() + (size_t(row) * n + x) * 4;
                    const float want = std::pow(float(c.t(x, rows - 1 - row)), power);
                    ASSERT_NEAR(px[0] / px[3], want, 1.0f / 4096)
                        << c.name << ", power " << power << " at " << x << ", row " << row;
                }
        }
    }
}

TEST(Picture, BitmapsStoredStraightAsBytesMatchTheirDrawingThroughFloats) {
    // Noise with colour above alpha in places (not a valid premultiplied pixel: a store clamps it).
    const auto noise = [](int w, int h, uint32_t seed, QImage::Format format) {
        QImage img(w, h, QImage::Format_RGBA8888_Premultiplied);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                seed = seed * 1664525u + 1013904223u;
                uchar* p = img.scanLine(y) + 4 * x;
                p[0] = uchar(seed >> 24), p[1] = uchar(seed >> 16), p[2] = uchar(seed >> 8), p[3] = uchar(seed);
            }
        return img.reinterpretAsFormat(format) ? img : QImage();
    };
    const Picture rgba = Picture::fromImage(noise(300, 200, 7, QImage::Format_RGBA8888_Premultiplied));
    const Picture bgra = Picture::fromImage(noise(300, 200, 9, QImage::Format_ARGB32_Premultiplied));
    const Picture other = Picture::fromImage(noise(300, 200, 11, QImage::Format_RGBA8888_Premultiplied));
    // Around the bitmaps, and inside them (the rectangle a tile of a full-width region takes).
    const QRect around(-10, -20, 380, 320), inside(10, 10, 280, 180);
    const struct {
        const char* name;
        Picture picture;
        QRect region;
    } cases[] = {
        {"a bitmap partly in the region", rgba.translated(-40, 150), around},
        {"a bitmap of the other byte order", bgra.translated(13, 5), around},
        {"a crop of a bitmap", bgra.cropped(QRectF(20.5, 10, 200, 170)).translated(60, 9), around},
        {"a bitmap over another", other.over(rgba), inside},
        {"a bitmap over another, beyond them", other.over(rgba), around},
        {"bitmaps over each other in two byte orders", bgra.over(rgba), inside},
        {"bitmaps side by side with a gap",
         rgba.cropped(QRectF(0, 0, 120, 200)).over(other.cropped(QRectF(170, 0, 130, 200))), around},
        {"a bitmap inside parts around it, their box over all of it", rgba.cropped(QRectF(40, 30, 200, 140))
             .over(ring(other, QRect(40, 30, 200, 140))), around},
    };
    for (const auto& c : cases) {
        // A warp by nothing draws its input through floats.
        const QRectF e = c.picture.extent();
        const Picture viaFloats =
            c.picture.perspective(e, {e.left(), e.bottom()}, {e.right(), e.bottom()}, {e.right(), e.top()},
                                  {e.left(), e.top()});
        for (const bool bgraOut : {false, true})
            for (const bool dither : {false, true}) {
                const brisma::RenderOptions options{0, dither};
                EXPECT_EQ(c.picture.toImage(c.region, bgraOut, options),
                          viaFloats.toImage(c.region, bgraOut, options))
                    << c.name << (bgraOut ? ", stored BGRA" : ", stored RGBA") << (dither ? ", dithered" : "");
            }
    }
}

// Over parts that draw nothing where it lies, a picture is drawn alone, and parts that draw nothing where
// they lie are left out: the same pixels as drawing every part, to a level (an identity colour matrix of
// the background, which its bounds alone keep from being left out, rounds its colours).
TEST(Picture, AnOverOfPartsAroundAHoleDrawsWhatEveryPartDraws) {
    // Drawn, not a bitmap: its crops are crops of a drawing.
    const Picture frame = Picture::fromImage(image(300, 240, [](int x, int y) {
                              return QColor::fromRgb((x * 7) % 256, (y * 5) % 256, 90, 255);
                          })).multipliedAlpha(0.9f);
    const Picture screen = Picture::fromImage(image(600, 400, [](int x, int y) {
        return QColor::fromRgb(200, (x + y) % 256, (x * 3) % 256, 40 + (x % 200));
    }));
    const QRect hole(40, 30, 200, 170);
    const Picture parts = ring(frame, hole);
    const Picture drawnWhole = parts.colorMatrix({1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1});
    const struct {
        const char* name;
        Picture over; // drawn over the parts
    } cases[] = {
        {"a scaled picture filling the hole", screen.scaled(200.0 / 600, 170.0 / 400).translated(40, 30)},
        {"one reaching over the parts", screen.scaled(0.4, 0.5).translated(20, 10)},
        {"one inside the hole, a gap around it", screen.scaled(0.25, 0.3).translated(80, 60)},
        {"one beside the frame", screen.scaled(0.1, 0.1).translated(310, 0)},
    };
    const QRect region(-8, -8, 380, 260);
    for (const auto& c : cases) {
        const QImage fast = c.over.over(parts).toImage(region), whole = c.over.over(drawnWhole).toImage(region);
        int most = 0;
        for (int y = 0; y < fast.height(); ++y)
            for (int x = 0; x < 4 * fast.width(); ++x)
                most = std::max(most, std::abs(int(fast.constScanLine(y)[x]) - int(whole.constScanLine(y)[x])));
        EXPECT_LE(most, 1) << c.name;
    }
}

// Pictures whose pixels lie apart are each drawn in place, whatever the tiles cut across both: the floats of
// one where it draws, the other's elsewhere, and the bytes stored straight where both are bitmaps.
TEST(Picture, PicturesApartDrawEachItsOwnPixels) {
    const Picture bitmap = Picture::fromImage(image(300, 240, [](int x, int y) {
        return QColor::fromRgb((x * 7) % 256, (y * 5) % 256, 90, 60 + (x + y) % 196);
    }));
    const Picture drawn = bitmap.scaled(0.45, 0.4);
    const QRect hole(40, 30, 200, 170);
    const struct {
        const char* name;
        Picture front, back;
    } cases[] = {
        {"drawn pictures beside each other", drawn.translated(3.5, 2), drawn.translated(150, 20)},
        {"a drawn picture inside the parts of a bitmap around it", drawn.translated(60, 50), ring(bitmap, hole)},
        {"the parts of a bitmap around a drawn picture", ring(bitmap, hole), drawn.translated(60, 50)},
        {"bitmap parts apart", bitmap.cropped(QRectF(hole)), ring(bitmap, hole)},
    };
    const QRect region(-8, -8, 330, 260);
    const auto floats = [&](const Picture& p) {
        std::vector<float> px(size_t(region.width()) * region.height() * 4, -1.0f);
        EXPECT_TRUE(p.render(region, RenderTarget{px.data(), region.width(), region.height(),
                                                  qsizetype(region.width()) * 16, PixelFormat::RGBA32F}));
        return px;
    };
    for (const auto& c : cases) {
        const std::vector<float> both = floats(c.front.over(c.back)), front = floats(c.front),
                                 back = floats(c.back);
        qsizetype differ = 0;
        for (size_t i = 0; i < both.size(); ++i)
            differ += both[i] != front[i] + back[i];
        EXPECT_EQ(differ, 0) << c.name;
        const QImage bytes = c.front.over(c.back).toImage(region), f = c.front.toImage(region),
                     b = c.back.toImage(region);
        for (int y = 0; y < bytes.height(); ++y)
            for (int x = 0; x < 4 * bytes.width(); ++x)
                differ += bytes.constScanLine(y)[x] != (f.constScanLine(y)[x] | b.constScanLine(y)[x]);
        EXPECT_EQ(differ, 0) << c.name << ", stored";
    }
}

// Over one colour, a picture is drawn in place and the colour put under it: the same floats, to the bit, as
// the colour drawn first and the picture laid over it (a crop of the colour is drawn that way). Drawn as a
// render's tiles (cut at the picture's edges) and as the input of a warp (in bands across them).
TEST(Picture, APictureOverOneColourIsThePictureLaidOverTheColour) {
    const Picture screen = Picture::fromImage(image(400, 300, [](int x, int y) {
        return QColor::fromRgb((x * 3) % 256, (y * 7) % 256, 128, x < 40 ? 0 : 60 + (x + y) % 196);
    }));
    const struct {
        const char* name;
        Picture picture;
        QColor colour;
    } cases[] = {
        {"a scaled picture over black", screen.scaled(0.61, 0.57).translated(7.3, 5), QColor(0, 0, 0)},
        {"a translucent colour", screen.scaled(0.3, 0.45).translated(31, 12), QColor(30, 200, 90, 120)},
        {"a picture reaching out of the region", screen.scaled(0.9, 0.8).translated(-20, 40), Qt::white},
    };
    const QRect region(0, 0, 301, 203);
    const QRectF e(region);
    const auto floats = [&](const Picture& p) {
        std::vector<float> px(size_t(region.width()) * region.height() * 4, -1.0f);
        EXPECT_TRUE(p.render(region, RenderTarget{px.data(), region.width(), region.height(),
                                                  qsizetype(region.width()) * 16, PixelFormat::RGBA32F}));
        return px;
    };
    const auto differing = [&](const Picture& a, const Picture& b) {
        const std::vector<float> pa = floats(a), pb = floats(b);
        qsizetype n = 0;
        for (size_t i = 0; i < pa.size(); ++i)
            n += pa[i] != pb[i];
        return n;
    };
    const auto warped = [&](const Picture& p) {
        return p.perspective(e, {e.left(), e.bottom()}, {e.right(), e.bottom()}, {e.right(), e.top()},
                             {e.left(), e.top()});
    };
    for (const auto& c : cases) {
        const Picture colour = Picture::solid(c.colour);
        const Picture inPlace = c.picture.over(colour).cropped(e),
                      laidOver = c.picture.over(colour.cropped(QRectF(-1e6, -1e6, 2e6, 2e6))).cropped(e);
        EXPECT_EQ(differing(inPlace, laidOver), 0) << c.name;
        EXPECT_EQ(differing(warped(inPlace), warped(laidOver)), 0) << c.name << ", as a warp's input";
    }
}
