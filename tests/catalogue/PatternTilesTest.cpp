#include "Cadrion/model/PatternTiles.h"

#include <gtest/gtest.h>

using brisma::BackgroundPattern;
using brisma::PatternSettings;

namespace {

int alpha(const QImage& image, int x, int y) {
    return qAlpha(image.pixel(x, y));
}

// Columns along one row whose alpha is at least `threshold`, grouped into runs; returns their centres.
QList<double> runCentres(const QImage& image, int y, int threshold) {
    QList<double> centres;
    int start = -1;
    for (int x = 0; x <= image.width(); ++x) {
        const bool on = x < image.width() && alpha(image, x, y) >= threshold;
        if (on && start < 0) start = x;
        if (!on && start >= 0) {
            centres.append((start + x - 1) / 2.0);
            start = -1;
        }
    }
    return centres;
}

double coverage(const QImage& image, int y, int x0, int x1) {
    double sum = 0;
    for (int x = x0; x < x1; ++x)
        sum += alpha(image, x, y) / 255.0;
    return sum;
}

} // namespace

TEST(PatternTiles, GridLinesAtTheirPlaces) {
    struct Case {
        QSize size;
        double k;
        double spacing, thickness;
        double step, width;
    };
    const Case cases[] = {
        {{1920, 1080}, 1, 44, 1.5, 44, 1.5}, // the default settings at 1080p
        {{3840, 2160}, 2, 44, 1.5, 88, 3},   // the same look at 4K
        {{400, 300}, 1, 0, 0, 4, 0.5},       // floors of the step and the line
    };
    for (const Case& c : cases) {
        PatternSettings s;
        s.spacing = c.spacing;
        s.thickness = c.thickness;
        const QImage layer = brisma::patternLayer(BackgroundPattern::Grid, c.size, s, Qt::white, c.k);
        // A row between two horizontal lines crosses only vertical ones.
        const int y = int(c.size.height() / 2 + c.step / 2);
        const QList<double> centres = runCentres(layer, y, c.width >= 1 ? 128 : 40);
        ASSERT_FALSE(centres.isEmpty());
        const double mid = c.size.width() / 2.0;
        bool throughCentre = false;
        for (double x : centres) {
            const double offset = (x + 0.5 - mid) / c.step;
            EXPECT_NEAR(offset, std::round(offset), 0.5 / c.step) << x;
            throughCentre |= std::abs(x + 0.5 - mid) <= 0.5;
        }
        EXPECT_TRUE(throughCentre);
        EXPECT_NEAR(centres.size(), std::floor(c.size.width() / c.step) + 1, 1);
        // Line width as the alpha summed across one line.
        EXPECT_NEAR(coverage(layer, y, int(mid - c.step / 2), int(mid + c.step / 2)), c.width, 0.2);
    }
}

TEST(PatternTiles, StripesTurnWithTheRotation) {
    PatternSettings s;
    const QSize size(300, 300);
    // Rotation 0: diagonal, so each row shows a line crossing at a shifting column.
    const QImage diagonal = brisma::patternLayer(BackgroundPattern::Stripes, size, s, Qt::white, 1);
    const QList<double> a = runCentres(diagonal, 150, 100), b = runCentres(diagonal, 160, 100);
    ASSERT_FALSE(a.isEmpty());
    ASSERT_FALSE(b.isEmpty());
    EXPECT_NE(a.first(), b.first());
    EXPECT_NEAR(a.size(), 300 / (44 * std::sqrt(2.0)), 1.5);
    // Rotation 45: the lines lie horizontally; a row through the centre is a line, one 22 pixels away is not.
    s.rotation = 45;
    const QImage horizontal = brisma::patternLayer(BackgroundPattern::Stripes, size, s, Qt::white, 1);
    EXPECT_GT(coverage(horizontal, 150, 0, 300), 290 * 0.5);
    EXPECT_LT(coverage(horizontal, 172, 0, 300), 1);
    EXPECT_GT(coverage(horizontal, 150 + 44, 0, 300), 290 * 0.5);
}

TEST(PatternTiles, CuttingMatThickLinesEveryFifth) {
    PatternSettings s;
    s.spacing = 20;
    s.thickness = 2;
    const QSize size(600, 300);
    const QColor colour(255, 255, 255, 200);
    const QImage mat = brisma::patternLayer(BackgroundPattern::CuttingMat, size, s, colour, 1);
    const int y = 150 + 10; // between two horizontal lines
    for (int i = -14; i <= 14; ++i) {
        const int x0 = int(300 + 20 * i - 10), x1 = x0 + 20;
        if (x0 < 0 || x1 > 600) continue;
        const double cov = coverage(mat, y, x0, x1) / (200.0 / 255); // in widths at the colour's full alpha
        if (i % 5 == 0)
            EXPECT_NEAR(cov, 4, 0.3) << i; // twice as thick, full alpha
        else
            EXPECT_NEAR(cov, 1, 0.2) << i; // half alpha
    }
}

TEST(PatternTiles, MarksAndGrain) {
    PatternSettings s;
    s.size = 30;
    s.spacing = 20; // dots overlap
    const QImage dots =
        brisma::patternLayer(BackgroundPattern::Dots, QSize(200, 200), s, QColor(0, 0, 0, 100), 1);
    // One fill: where circles overlap the alpha does not add up.
    EXPECT_EQ(alpha(dots, 110, 100), alpha(dots, 100, 100));
    EXPECT_NEAR(alpha(dots, 110, 100), 100, 1);

    s = PatternSettings{};
    const QImage crosses = brisma::patternLayer(BackgroundPattern::Crosses, QSize(200, 200), s, Qt::black, 1);
    EXPECT_GT(alpha(crosses, 104, 100), 100); // arm of the centre cross, 5 pixels long each side
    EXPECT_EQ(alpha(crosses, 108, 100), 0);
    EXPECT_EQ(alpha(crosses, 103, 103), 0);
    const QImage marks = brisma::patternLayer(BackgroundPattern::XMarks, QSize(200, 200), s, Qt::black, 1);
    EXPECT_GT(alpha(marks, 102, 102), 100);
    EXPECT_EQ(alpha(marks, 104, 100), 0);

    QImage clear(50, 50, QImage::Format_ARGB32_Premultiplied);
    clear.fill(Qt::transparent);
    EXPECT_EQ(brisma::patternLayer(BackgroundPattern::None, QSize(50, 50), s, Qt::black, 1), clear);

    // Grain: fixed seed, rotation ignored, nothing on a canvas smaller than a cell.
    s.rotation = 30;
    const QImage g1 = brisma::patternLayer(BackgroundPattern::Grain, QSize(300, 200), s, Qt::white, 1);
    s.rotation = 0;
    s.spacing = 3;
    const QImage g2 = brisma::patternLayer(BackgroundPattern::Grain, QSize(300, 200), s, Qt::white, 1);
    EXPECT_EQ(g1, g2);
    int lit = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x)
            lit += alpha(g1, x, y) > 0;
    // 300 × 200 / 12² = 416 dots of 2.5 pixels' side; a few overlap.
    EXPECT_GT(lit, 416 * 4);
    EXPECT_LT(lit, 416 * 10);
    // The first dot of the sequence, from the generator by hand.
    std::uint64_t state = 0x5EED;
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    const int x = int((state >> 33) % 300);
    state = state * 6364136223846793005ULL + 1442695040888963407ULL;
    const int y = int((state >> 33) % 200);
    EXPECT_EQ(alpha(g1, x, y), 255);
    s.size = 10;
    const QImage tiny = brisma::patternLayer(BackgroundPattern::Grain, QSize(11, 11), s, Qt::white, 1);
    for (int yy = 0; yy < 11; ++yy)
        for (int xx = 0; xx < 11; ++xx)
            ASSERT_EQ(alpha(tiny, xx, yy), 0);
}
