/*
 * Draws a small picture of the application in one appearance mode. paint does the work through a
 * painter and needs no widget; paintEvent supplies the accent for the widget's mode. The scheme is
 * painted once across the whole rectangle and, for "system", a second time in dark through a
 * narrower clip.
 */
#include "Cadrion/kit/AppearancePreview.h"

#include "Cadrion/kit/Shapes.h"

#include <QPainter>

namespace brisma {
namespace {

void paintScheme(QPainter& p, const QRectF& r, bool dark, const QColor& accent) {
    const QColor bg = QColor::fromRgbF(dark ? 0.11f : 0.97f, dark ? 0.11f : 0.97f, dark ? 0.11f : 0.97f);
    const float f = dark ? 0.32f : 0.82f;
    const QColor fg = QColor::fromRgbF(f, f, f);
    p.fillRect(r, bg);
    // Widths follow the rectangle while heights and gaps are fixed. At 80 points wide the bars
    // span 80 - 16 = 64, and the short line stays at min(34, 64) = 34.
    const double left = r.left() + 8;
    const double width = r.width() - 16;
    double y = r.top() + 14;
    p.fillPath(capsule(QRectF(left, y, 30, 5)), fg);
    y += 5 + 5;
    QColor block = accent;
    block.setAlphaF(0.85f);
    p.fillPath(continuousRoundedRect(QRectF(left, y, width, 18), 3), block);
    y += 18 + 5;
    p.fillPath(capsule(QRectF(left, y, width, 4)), fg);
    y += 4 + 5;
    p.fillPath(capsule(QRectF(left, y, std::min(34.0, width), 4)), fg);
    y += 4 + 5;
    p.fillPath(capsule(QRectF(left, y, width, 4)), fg);
}

} // namespace

AppearancePreview::AppearancePreview(AppearanceMode mode, QWidget* parent) : QWidget(parent), mode_(mode) {
    // The mode is fixed for the widget's life, so the accent is the one setting that calls for a
    // repaint.
    connect(&AppSettings::shared(), &AppSettings::accentChanged, this, [this] { update(); });
}

void AppearancePreview::paint(QPainter& p, const QRectF& r, AppearanceMode mode, const QColor& accent) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setClipPath(continuousRoundedRect(r, 10));
    paintScheme(p, r, mode == AppearanceMode::dark, accent);
    if (mode == AppearanceMode::system) {
        const QRectF strip(r.right() - 29, r.top(), 29, r.height());
        // Intersecting keeps the rounded corners of the first clip. The second pass gets the full
        // rectangle, not the strip, so its bars line up with the light ones; at 80 points wide the
        // strip runs from 51 to 80.
        p.setClipRect(strip, Qt::IntersectClip);
        paintScheme(p, r, true, accent);
    }
    p.setClipping(false);
    // A hairline edge keeps the light miniature apart from a light surface.
    p.setPen(QPen(QColor(0, 0, 0, 28), 1));
    p.setBrush(Qt::NoBrush);
    // Half a point of inset puts the one-point line fully inside the edge, and the radius shrinks
    // by the same half, from 10 to 9.5.
    p.drawPath(continuousRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 9.5));
    p.restore();
}

void AppearancePreview::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // "system" takes the light variant of the accent, and both of its halves are painted with it.
    const QColor accent = brisma::accentColor(AppSettings::shared().accent(), mode_ == AppearanceMode::dark);
    paint(p, QRectF(rect()), mode_, accent);
}

} // namespace brisma
