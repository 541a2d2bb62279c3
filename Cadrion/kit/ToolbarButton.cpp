/*
 * Paints an icon button whose look depends on the pointer, press, focus, tint and enabled states.
 * The setters and the enter and leave handlers only store a value and ask for a repaint;
 * paintEvent does the rest.
 */
#include "Cadrion/kit/ToolbarButton.h"

#include "Cadrion/kit/Palette.h"
#include "Cadrion/kit/PlainText.h"
#include "Cadrion/kit/Shapes.h"

#include <QPainter>

namespace brisma {

ToolbarButton::ToolbarButton(AppIcon icon, const QString& title, QWidget* parent)
    : QAbstractButton(parent), icon_(icon) {
    // Never painted, as paintEvent draws only the icon.
    setText(title);
    setAccessibleName(title);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    setFixedSize(sizeHint());
}

void ToolbarButton::setIcon(AppIcon icon) {
    icon_ = icon;
    update();
}

void ToolbarButton::setTinted(bool tinted) {
    if (tinted_ == tinted) return;
    tinted_ = tinted;
    update();
}

void ToolbarButton::enterEvent(QEnterEvent*) {
    hovered_ = true;
    update();
}

void ToolbarButton::leaveEvent(QEvent*) {
    hovered_ = false;
    update();
}

void ToolbarButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = Palette::isDark(this);
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    // Focus shares the hover fill, and a press is stronger than both.
    if (isDown() || hovered_ || hasFocus()) {
        QColor fill = Palette::primary(dark);
        fill.setAlphaF(isDown() ? 0.12f : 0.07f);
        p.fillPath(continuousRoundedRect(r, 7), fill);
    }
    const double side = 18;
    QColor color = tinted_ ? Palette::tertiary(dark) : Palette::secondary(dark);
    // Replaces the colour's own alpha and doesn't multiply it.
    if (!isEnabled()) color.setAlphaF(0.4f);
    // In the 30 × 28 button the centre is 15, 14, so the icon starts at 6, 5.
    paintIcon(p, icon_, QRectF(r.center().x() - side / 2, r.center().y() - side / 2, side, side), color);
}

} // namespace brisma
