// The separable filter of scales at large shrinks: the area filter from a shrink of 5.1, the tent up to 4.6,
// and between them a filter turning from one into the other without a step.
#include "Cadrion/picture/TentTaps.h"

#include "Cadrion/picture/Picture.h"
#include "tests/support/FloatRender.h"

#include <QImage>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>
#include <map>
#include <vector>

using brisma::Picture;
using brisma::TentTaps;
using brisma::float_render::largestDifference;
using brisma::float_render::renderFloat;

namespace {

constexpr float kLevel = 1.0f / 255;

// Detail finer than a large shrink's footprint, which the shrink must average rather than alias.
enum class Detail { Dots, Lines, Text };

QImage fineDetail(Detail kind, int w, int h) {
    QImage img(w, h, QImage::Format_RGBA8888_Premultiplied);
    img.fill(QColor(250, 248, 240));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            bool ink = false;
            if (kind == Detail::Dots) ink = x % 3 == 0 && y % 3 == 0;
            // Lines one pixel wide, their spacing changing across the picture.
            if (kind == Detail::Lines) ink = x % (4 + (y / 40) % 4) == 0 || (y % 7 == 0 && x < w / 2);
            // Glyphs of 5 x 7 cells, their strokes one pixel wide, in rows with a line between.
            if (kind == Detail::Text) {
                const unsigned cx = unsigned(x % 6), cy = unsigned(y % 9),
                               glyph = unsigned((x / 6) * 31 + (y / 9) * 17);
                const unsigned bits = unsigned(glyph * 2654435761u) >> 7;
                ink = cx < 5 && cy < 7 && ((cx == (bits & 3) || cy == ((bits >> 2) % 7)) && (bits >> 5) % 5);
            }
            if (ink) img.setPixelColor(x, y, QColor(20, 30, 90));
        }
    return img;
}

// What each source pixel gives output pixels 0 .. n - 1 along one axis: its share of the output's footprint
// [(o - shift) s, (o + 1 - shift) s], over the footprint's length.
std::vector<std::map<int, double>> areaShares(int n, double s, double shift, int size) {
    std::vector<std::map<int, double>> shares(static_cast<size_t>(n));
    for (int o = 0; o < n; ++o) {
        const double a = (o - shift) * s, b = (o + 1 - shift) * s;
        for (int j = std::max(0, int(std::floor(a))); j < std::min(size, int(std::ceil(b))); ++j)
            shares[size_t(o)][j] = (std::min<double>(b, j + 1) - std::max<double>(a, j)) / s;
    }
    return shares;
}

// The exact area average of img under img.scaled(1 / s).translated(shift, shift), over output rows and
// columns 0 .. n - 1, as float RGBA rows from the top.
std::vector<float> areaAverage(const QImage& img, double s, double shift, int n) {
    const auto across = areaShares(n, s, shift, img.width()), up = areaShares(n, s, shift, img.height());
    std::vector<float> out(size_t(n) * n * 4);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            double sum[4] = {};
            for (const auto& [j, wy] : up[size_t(y)]) {
                const uchar* line = img.constScanLine(img.height() - 1 - j); // j counts rows from the bottom
                for (const auto& [i, wx] : across[size_t(x)])
                    for (int c = 0; c < 4; ++c)
                        sum[c] += wy * wx * line[4 * i + c];
            }
            for (int c = 0; c < 4; ++c)
                out[(size_t(n - 1 - y) * n + x) * 4 + c] = float(sum[c] / 255);
        }
    return out;
}

// The rows and columns of a square render more than `margin` pixels from its sides.
std::vector<float> inner(const std::vector<float>& px, int n, int margin) {
    std::vector<float> in;
    for (int y = margin; y < n - margin; ++y)
        in.insert(in.end(), px.begin() + (qsizetype(y) * n + margin) * 4,
                  px.begin() + (qsizetype(y) * n + n - margin) * 4);
    return in;
}

// Source index -> weight of output i's taps (an edge pixel repeated weighs the sum).
std::map<int, float> weightsOf(const TentTaps& t, int i) {
    std::map<int, float> w;
    for (int k = 0; k < t.n; ++k)
        w[t.idx[size_t(i) * t.n + k]] += t.w[size_t(i) * t.n + k];
    return w;
}

} // namespace

TEST(TentTaps, LargeShrinksDrawTheAreaAverageOfFineDetail) {
    const struct {
        Detail kind;
        const char* name;
    } details[] = {{Detail::Dots, "dots"}, {Detail::Lines, "lines"}, {Detail::Text, "text"}};
    for (const auto& d : details)
        for (const double s : {5.12, 6.17, 7.7, 10.0}) {
            SCOPED_TRACE(testing::Message() << d.name << " shrunk by " << s);
            const QImage img = fineDetail(d.kind, 400, 400);
            const int n = int(400 / s) - 1;
            const Picture shrunk = Picture::fromImage(img).scaled(1 / s, 1 / s).translated(0.31, 0.31);
            const std::vector<float> drawn = renderFloat(shrunk, QRect(0, 0, n, n));
            // Pixels on the picture's edge take its outermost pixels for what lies past it.
            EXPECT_LT(largestDifference(inner(drawn, n, 1), inner(areaAverage(img, s, 0.31, n), n, 1)),
                      0.05f * kLevel);
        }
}

// At any shrink, a picture of one colour is that colour wherever it covers an output pixel, the covered share
// of it at its edges; each source pixel weighs the same in all, so a picture's average is kept.
TEST(TentTaps, ShrinksKeepAPlainColourExactAndEverySourcePixelsWeight) {
    const QImage plain = [] {
        QImage img(200, 200, QImage::Format_RGBA8888_Premultiplied);
        img.fill(QColor(200, 120, 40));
        return img;
    }();
    for (const double s : {1.7, 3.5, 4.6, 4.7, 4.9, 5.1, 7.7, 12.5}) {
        SCOPED_TRACE(testing::Message() << "shrunk by " << s);
        const int n = int(200 / s) + 2;
        const Picture shrunk = Picture::fromImage(plain).scaled(1 / s, 1 / s).translated(0.4, 0.4);
        EXPECT_LT(largestDifference(renderFloat(shrunk, QRect(0, 0, n, n)), areaAverage(plain, s, 0.4, n)),
                  1e-5f);

        TentTaps t;
        const int count = 160;
        brisma::makeTentTaps(t, count, 0.37 * s, s, int(count * s));
        std::map<int, double> weight;
        for (int i = 0; i < count; ++i) {
            double sum = 0;
            for (const auto& [j, w] : weightsOf(t, i)) {
                weight[j] += w;
                sum += w;
            }
            if (i > 0 && i < count - 1) {
                EXPECT_NEAR(sum, 1.0, 1e-6) << i;
            }
        }
        // Away from the ends, where outputs past them would weigh the source pixels too.
        double most = 0;
        for (int j = int(3 * s); j < int((count - 3) * s); ++j)
            most = std::max(most, std::abs(weight[j] * s - 1));
        // The tent is sampled at pixel centres: a narrow one weighs the pixels under its peak a little more.
        EXPECT_LT(most, s < 2 ? 0.06 : 0.015);
    }
}

// A zoom or a fold passing through the shrinks where the tent turns into the area filter changes no pixel
// by a step: just either side of them, weights and pictures are the same.
TEST(TentTaps, TheTentTurnsIntoTheAreaFilterWithoutAStep) {
    const QImage img = fineDetail(Detail::Lines, 400, 400);
    for (const double at : {4.6, 4.85, 5.1}) {
        SCOPED_TRACE(testing::Message() << "shrinks either side of " << at);
        TentTaps below, above;
        brisma::makeTentTaps(below, 60, 0.5 * at, at - 1e-6, 400);
        brisma::makeTentTaps(above, 60, 0.5 * at, at + 1e-6, 400);
        for (int i = 0; i < 60; ++i) {
            const std::map<int, float> a = weightsOf(below, i), b = weightsOf(above, i);
            for (int j = 0; j < 400; ++j) {
                const float wa = a.count(j) ? a.at(j) : 0.0f, wb = b.count(j) ? b.at(j) : 0.0f;
                ASSERT_NEAR(wa, wb, 1e-4f) << "output " << i << " source " << j;
            }
        }
        const int n = int(400 / at) - 1;
        const auto drawn = [&](double s) {
            return renderFloat(Picture::fromImage(img).scaled(1 / s, 1 / s).translated(0.31, 0.31),
                               QRect(0, 0, n, n));
        };
        EXPECT_LT(largestDifference(drawn(at - 1e-4), drawn(at + 1e-4)), kLevel);
    }
}
