#pragma once

// Drawing of the background patterns (grid, cutting mat, dots, crosses, x marks, diagonal stripes, film
// grain) into a transparent layer the size of the canvas. Sizes in the settings are measured on a canvas
// whose shorter side is 1080 pixels; the caller passes the scale k to its canvas.

#include "Cadrion/model/CadrionProject.h"
#include "Cadrion/model/Enumerations.h"

#include <QColor>
#include <QImage>
#include <QPainter>
#include <QSizeF>

namespace brisma {

// Draws `pattern` into `painter` (origin top-left, y down, one unit per pixel) over a layer of `size`, in
// `color` (its alpha included). Changes the painter's transformation, pen and brush and leaves them so.
void drawPattern(QPainter& painter, BackgroundPattern pattern, QSizeF size, const PatternSettings& settings,
                 const QColor& color, double scale);

// A transparent premultiplied layer of `size` with the pattern drawn into it.
QImage patternLayer(BackgroundPattern pattern, QSize size, const PatternSettings& settings,
                    const QColor& color, double scale);

} // namespace brisma
