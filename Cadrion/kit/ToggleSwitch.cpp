/*
 * Paints a checkable button as a sliding switch, with the checked state alone deciding the track's
 * colour and the knob's side. There is no animation: the knob is drawn at one end or the other.
 */
#include "Cadrion/kit/ToggleSwitch.h"

#include "Cadrion/kit/AppSettings.h"
#include "Cadrion/kit/Palette.h"
#include "Cadrion/kit/Shapes.h"

#include <QPainter>

namespace brisma {

ToggleSwitch::ToggleSwitch(const QString& title, QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setAccessibleName(title);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    // In a constructor this calls this class's own sizeHint, not a subclass's.
    setFixedSize(sizeHint());
    connect(&AppSettings::shared(), &AppSettings::accentChanged, this, [this] { update(); });
}

void ToggleSwitch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = Palette::isDark(this);
    const QRectF r = QRectF(rect()).adjusted(1, 1, -1, -1);
    const QColor track = isChecked() ? AppSettings::shared().accentColor()
                                     : (dark ? QColor(255, 255, 255, 46) : QColor(0, 0, 0, 30));
    p.fillPath(capsule(r), track);
    const double d = r.height() - 4;
    // At 38 × 22 the track is 36 × 20 and the knob 16 wide, with its left edge at 3 when off and
    // 19 when on.
    const QRectF knob(isChecked() ? r.right() - 2 - d : r.left() + 2, r.top() + 2, d, d);
    paintShadow(p, capsule(knob), QColor(0, 0, 0, 50), 1.5, QPointF(0, 0.5));
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::white);
    p.drawEllipse(knob);
}

} // namespace brisma
