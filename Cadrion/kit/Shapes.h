#pragma once

#include <QColor>
#include <QPainterPath>
#include <QRectF>

class QPainter;

namespace brisma {

// A rounded rectangle with continuous corners: the curve eases into the straight edge instead of
// meeting it with a circular arc. A radius of half the short side or more gives a capsule.
QPainterPath continuousRoundedRect(const QRectF& rect, double radius);
QPainterPath capsule(const QRectF& rect);

// A soft drop shadow of the shape: colour, blur radius and offset in logical pixels.
void paintShadow(QPainter& painter, const QPainterPath& shape, const QColor& color, double radius,
                 QPointF offset);

} // namespace brisma
