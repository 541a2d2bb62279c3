/*
 * Shows one AppIcon in a square that grows with the application's font. sizeHint and paintEvent
 * both go through scale, so the layout and the drawing stay in step.
 */
#include "Cadrion/kit/Icon.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <cmath>

namespace brisma {

Icon::Icon(AppIcon icon, double size, QWidget* parent) : QWidget(parent), icon_(icon), size_(size) {
    // Clicks pass through to the widget beneath, so an icon placed on a control does not block it.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

double Icon::scale() const {
    const int px = QApplication::font().pixelSize();
    // pixelSize is -1 for a font sized in points, and the icon then keeps its nominal size. At 21
    // pixels a 16-point icon becomes 24.
    return px > 0 ? px / 14.0 : 1.0;
}

void Icon::setIcon(AppIcon icon) {
    if (icon == icon_) return;
    icon_ = icon;
    // The side does not depend on which icon is shown, so no new layout is needed.
    update();
}

void Icon::setColor(std::optional<QColor> color) {
    color_ = color;
    update();
}

QSize Icon::sizeHint() const {
    const int side = static_cast<int>(std::ceil(size_ * scale()));
    return {side, side};
}

void Icon::changeEvent(QEvent* event) {
    if (event->type() == QEvent::ApplicationFontChange || event->type() == QEvent::FontChange)
        updateGeometry();
    QWidget::changeEvent(event);
}

void Icon::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const double side = size_ * scale();
    const QRectF r((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    // An inactive window still uses the active colours. An explicit colour takes precedence over
    // the palette, also when the widget is disabled.
    const QPalette::ColorGroup g = isEnabled() ? QPalette::Active : QPalette::Disabled;
    paintIcon(p, icon_, r, color_.value_or(palette().color(g, foregroundRole())));
}

} // namespace brisma
