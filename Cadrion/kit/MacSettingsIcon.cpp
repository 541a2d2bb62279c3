/*
 * Paints a shaded disc with a white icon centred on it. The drawing lives in a static function
 * that paintEvent() calls with a centred square, so the same picture can be painted on another
 * surface without a widget.
 */
#include "Cadrion/kit/MacSettingsIcon.h"

#include <QLinearGradient>
#include <QPainter>
#include <cmath>

namespace brisma {

MacSettingsIcon::MacSettingsIcon(AppIcon icon, const QColor& color, double size, QWidget* parent)
    : QWidget(parent), icon_(icon), color_(color), size_(size) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize MacSettingsIcon::sizeHint() const {
    // Rounded up so that a fractional diameter is not clipped: 25.5 asks for 26.
    const int s = static_cast<int>(std::ceil(size_));
    return {s, s};
}

void MacSettingsIcon::paint(QPainter& p, const QRectF& r, AppIcon icon, const QColor& color) {
    // The caller's pen, brush and hints are restored at the end, since the painter may be in use
    // for more than this icon.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    // A faint vertical light keeps the disc from looking flat.
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, color.lighter(112));
    g.setColorAt(1, color);
    p.setBrush(g);
    p.drawEllipse(r);
    // A disc 20 wide gets an icon 12 wide, starting 4 in from each side.
    const double side = r.width() * 0.6;
    paintIcon(p, icon, QRectF(r.center().x() - side / 2, r.center().y() - side / 2, side, side), Qt::white);
    p.restore();
}

void MacSettingsIcon::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRectF r((width() - size_) / 2.0, (height() - size_) / 2.0, size_, size_);
    paint(p, r, icon_, color_);
}

} // namespace brisma
