/*
 * Draws a background pattern with QPainter, either on the caller's painter or into a transparent
 * image of its own. patternLayer prepares the image and hands it to drawPattern, which scales the
 * settings and then either scatters grain or builds a path around the canvas centre to stroke or
 * fill. drawPattern leaves the pen, brush and transform changed, so a caller that paints on must
 * save and restore the painter.
 */
#include "Cadrion/model/PatternTiles.h"

#include <QPainterPath>
#include <QPen>
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace brisma {

namespace {

void drawGrain(QPainter& painter, double width, double height, double mark, const QColor& color) {
    const double cell = std::max(mark * 1.2, 2.0);
    // One dot per cell on average: 1080 by 1920 with a mark of 5 has cells of 6 and 57600 dots.
    // The minimum cell of 2 limits the density.
    const auto count = static_cast<std::int64_t>(width * height / (cell * cell));
    if (count <= 0) return;
    const double dot = std::max(mark * 0.25, 1.0);
    const auto wi = static_cast<std::uint64_t>(std::max(width, 1.0));
    const auto hi = static_cast<std::uint64_t>(std::max(height, 1.0));
    // Knuth's MMIX generator with a fixed seed: the same canvas size always gives the same grain.
    std::uint64_t s = 0x5EED;
    auto step = [&s] {
        s = s * 6364136223846793005ULL + 1442695040888963407ULL;
        // The low bits of such a generator repeat after short periods, so only the upper 31 are
        // used.
        return s >> 33;
    };
    // Each dot is its own fill: where two happen to overlap, their alphas add up like grain on film.
    for (std::int64_t i = 0; i < count; ++i) {
        // The order of the two draws is part of the fixed sequence; swapping them changes the
        // grain. wi and hi are at least 1, so the remainder is defined.
        const double x = double(step() % wi);
        const double y = double(step() % hi);
        painter.fillRect(QRectF(x, y, dot, dot), color);
    }
}

void addGridLines(QPainterPath& path, double p, double r) {
    path.moveTo(p, -r);
    path.lineTo(p, r);
    path.moveTo(-r, p);
    path.lineTo(r, p);
}

// One stroke of the whole path paints crossings once, so translucent lines do not darken where
// they meet.
void stroke(QPainter& painter, const QPainterPath& path, const QColor& color, double width) {
    painter.strokePath(path, QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
}

} // namespace

void drawPattern(QPainter& painter, BackgroundPattern pattern, QSizeF size, const PatternSettings& settings,
                 const QColor& color, double scale) {
    const double w = size.width(), h = size.height();
    // The lower limits keep small scales visible, and a spacing of 0 cannot lead to a division by
    // zero below.
    const double step = std::max(scale * settings.spacing, 4.0);
    const double mark = std::max(scale * settings.size, 1.0);
    const double line = std::max(scale * settings.thickness, 0.5);
    painter.setPen(color);
    painter.setBrush(color);

    if (pattern == BackgroundPattern::None) return;
    if (pattern == BackgroundPattern::Grain) {
        drawGrain(painter, w, h, mark, color);
        return;
    }

    // Half the diagonal, so lines from -r to r reach the corners at any rotation. For 1080 by 1920
    // it is about 1101; a step of 40 then gives n = 28, or 57 lines each way.
    const double r = std::sqrt(w * w + h * h) / 2;
    painter.translate(w / 2, h / 2);
    painter.rotate(settings.rotation + (pattern == BackgroundPattern::Stripes ? 45.0 : 0.0));
    const int n = static_cast<int>(std::ceil(r / step));
    auto p = [step](int i) { return step * i; };

    QPainterPath path;
    // Winding fill merges dots that overlap when the mark exceeds the step; the default odd-even
    // rule would leave holes there.
    path.setFillRule(Qt::WindingFill);
    switch (pattern) {
    case BackgroundPattern::Grid:
        for (int i = -n; i <= n; ++i)
            addGridLines(path, p(i), r);
        stroke(painter, path, color, line);
        break;
    case BackgroundPattern::Stripes:
        for (int i = -n; i <= n; ++i) {
            path.moveTo(p(i), -r);
            path.lineTo(p(i), r);
        }
        stroke(painter, path, color, line);
        break;
    // Every fifth line, counted both ways from the centre, goes to its own path because it needs
    // another colour and width. The major lines are stroked last and lie on top of the minor ones.
    case BackgroundPattern::CuttingMat: {
        QPainterPath major;
        for (int i = -n; i <= n; ++i)
            addGridLines(i % 5 == 0 ? major : path, p(i), r);
        QColor minor = color;
        minor.setAlphaF(color.alphaF() * 0.5f);
        stroke(painter, path, minor, line);
        stroke(painter, major, color, 2 * line);
        break;
    }
    case BackgroundPattern::Dots:
        for (int i = -n; i <= n; ++i)
            for (int j = -n; j <= n; ++j)
                path.addEllipse(QPointF(p(i), p(j)), mark / 2, mark / 2);
        painter.fillPath(path, color);
        break;
    case BackgroundPattern::Crosses: {
        const double half = mark / 2;
        for (int i = -n; i <= n; ++i)
            for (int j = -n; j <= n; ++j) {
                path.moveTo(p(i) - half, p(j));
                path.lineTo(p(i) + half, p(j));
                path.moveTo(p(i), p(j) - half);
                path.lineTo(p(i), p(j) + half);
            }
        stroke(painter, path, color, line);
        break;
    }
    case BackgroundPattern::XMarks: {
        // Dividing by the root of two keeps the arms as long as those of Crosses: a mark of 8
        // gives d of about 2.83 and tips 4 from the centre.
        const double d = (mark / 2) / std::sqrt(2.0);
        for (int i = -n; i <= n; ++i)
            for (int j = -n; j <= n; ++j) {
                path.moveTo(p(i) - d, p(j) - d);
                path.lineTo(p(i) + d, p(j) + d);
                path.moveTo(p(i) - d, p(j) + d);
                path.lineTo(p(i) + d, p(j) - d);
            }
        stroke(painter, path, color, line);
        break;
    }
    // Both returned before the transform; they are listed so the switch names every pattern.
    case BackgroundPattern::None:
    case BackgroundPattern::Grain:
        break;
    }
}

QImage patternLayer(BackgroundPattern pattern, QSize size, const PatternSettings& settings,
                    const QColor& color, double scale) {
    // At least one pixel each way, since QPainter cannot paint on a null image.
    QImage layer(std::max(size.width(), 1), std::max(size.height(), 1), QImage::Format_ARGB32_Premultiplied);
    layer.fill(Qt::transparent);
    QPainter painter(&layer);
    painter.setRenderHint(QPainter::Antialiasing);
    drawPattern(painter, pattern, QSizeF(size), settings, color, scale);
    painter.end();
    return layer;
}

} // namespace brisma
