/*
 * Builds the rounded outlines the kit's controls are drawn with, and paints a blurred shadow for a
 * given path. An outline is plain geometry in the caller's coordinates, and a large corner radius
 * turns it into a capsule. The shadow is made off screen in device pixels: the shape becomes a
 * coverage mask, the mask is blurred, the colour is applied, and the image is drawn. The shape
 * itself is not drawn, so callers paint it afterwards, on top.
 */
#include "Cadrion/kit/Shapes.h"

#include <QImage>
#include <QPaintDevice>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <vector>

namespace brisma {

QPainterPath capsule(const QRectF& rect) {
    QPainterPath p;
    const double r = std::min(rect.width(), rect.height()) / 2.0;
    p.addRoundedRect(rect, r, r);
    return p;
}

QPainterPath continuousRoundedRect(const QRectF& rect, double radius) {
    const double half = std::min(rect.width(), rect.height()) / 2.0;
    if (radius <= 0)
        return [&] {
            QPainterPath p;
            p.addRect(rect);
            return p;
        }();
    // At half the short side the corners leave no straight edge there, so the capsule takes over.
    // Radius 12 on a 40 × 20 rectangle gives arcs of radius 10.
    if (radius >= half) return capsule(rect);
    // Each corner starts 1.28 r from its vertex and bends with control points pulled towards it,
    // which keeps curvature continuous where the edge turns.
    const double l = std::min(radius * 1.28, half);
    // Radius 10 on a 100 × 60 rectangle gives l = 12.8 and c = 4.6. Radius 28 would give l =
    // 35.84, which is cut to 30 so that two curves on one side meet and don't cross.
    const double c = l * 0.36; // control distance from the vertex
    const double x0 = rect.left(), y0 = rect.top(), x1 = rect.right(), y1 = rect.bottom();
    QPainterPath p;
    p.moveTo(x0 + l, y0);
    p.lineTo(x1 - l, y0);
    p.cubicTo(x1 - c, y0, x1, y0 + c, x1, y0 + l);
    p.lineTo(x1, y1 - l);
    p.cubicTo(x1, y1 - c, x1 - c, y1, x1 - l, y1);
    p.lineTo(x0 + l, y1);
    p.cubicTo(x0 + c, y1, x0, y1 - c, x0, y1 - l);
    p.lineTo(x0, y0 + l);
    p.cubicTo(x0, y0 + c, x0 + c, y0, x0 + l, y0);
    p.closeSubpath();
    return p;
}

namespace {

// Three box blurs approximate a Gaussian; only the alpha channel matters for a shadow.
void boxBlurAlpha(std::vector<float>& a, int w, int h, int r) {
    // Needs w and h of at least 1, which the caller checks. A radius below 1 leaves the values as
    // they are.
    if (r < 1) return;
    std::vector<float> tmp(a.size());
    for (int pass = 0; pass < 3; ++pass) {
        for (int y = 0; y < h; ++y) {
            // The sum covers 2r + 1 values and slides by one per step, so the cost per pixel
            // doesn't grow with r. Indexes past an edge repeat the edge value: with r = 1 the
            // first window is a[0], a[0], a[1].
            double sum = 0;
            for (int x = -r; x <= r; ++x)
                sum += a[y * w + std::clamp(x, 0, w - 1)];
            for (int x = 0; x < w; ++x) {
                tmp[y * w + x] = static_cast<float>(sum / (2 * r + 1));
                sum += a[y * w + std::min(x + r + 1, w - 1)] - a[y * w + std::max(x - r, 0)];
            }
        }
        for (int x = 0; x < w; ++x) {
            double sum = 0;
            for (int y = -r; y <= r; ++y)
                sum += tmp[std::clamp(y, 0, h - 1) * w + x];
            for (int y = 0; y < h; ++y) {
                a[y * w + x] = static_cast<float>(sum / (2 * r + 1));
                sum += tmp[std::min(y + r + 1, h - 1) * w + x] - tmp[std::max(y - r, 0) * w + x];
            }
        }
    }
}

} // namespace

void paintShadow(QPainter& painter, const QPainterPath& shape, const QColor& color, double radius,
                 QPointF offset) {
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    // Room for the blur to fade out. Three passes reach about 1.4 times the radius, so nothing is
    // cut off at the image's edge.
    const double margin = radius * 2 + 2;
    const QRectF box = shape.boundingRect().adjusted(-margin, -margin, margin, margin);
    const int w = static_cast<int>(std::ceil(box.width() * dpr));
    const int h = static_cast<int>(std::ceil(box.height() * dpr));
    if (w <= 0 || h <= 0 || w * h > 4000 * 4000) return;
    QImage mask(w, h, QImage::Format_Alpha8);
    mask.fill(0);
    {
        QPainter mp(&mask);
        mp.setRenderHint(QPainter::Antialiasing);
        mp.scale(dpr, dpr);
        // Points are translated first and then scaled, so the box's corner lands on pixel 0, 0.
        mp.translate(-box.topLeft());
        mp.fillPath(shape, Qt::black);
    }
    std::vector<float> a(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        // Read line by line, because QImage pads its scan lines to four bytes.
        const uchar* row = mask.constScanLine(y);
        for (int x = 0; x < w; ++x)
            a[y * w + x] = row[x] / 255.0f;
    }
    // A blur radius r of the platform's shadows is about a Gaussian of sigma r/2.
    const double sigma = radius * dpr / 2.0;
    // Radius 1.5 at ratio 1 gives sigma 0.75 and a box radius of 1.
    boxBlurAlpha(a, w, h, static_cast<int>(std::round(sigma * 0.93)));
    QImage out(w, h, QImage::Format_ARGB32_Premultiplied);
    const QRgb base = color.rgba();
    for (int y = 0; y < h; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            // Premultiplied pixels need the colour scaled along with the alpha: an opaque red of
            // 200 at coverage 0.5 is stored as 100 with alpha 127.
            const double k = a[y * w + x] * qAlpha(base) / 255.0;
            row[x] = qRgba(static_cast<int>(qRed(base) * k), static_cast<int>(qGreen(base) * k),
                           static_cast<int>(qBlue(base) * k), static_cast<int>(255 * k));
        }
    }
    // Makes the image count in logical pixels again; otherwise it would be drawn dpr times too
    // large.
    out.setDevicePixelRatio(dpr);
    painter.drawImage(box.topLeft() + offset, out);
}

} // namespace brisma
