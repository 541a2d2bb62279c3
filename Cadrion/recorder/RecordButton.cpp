/*
 * Draws a capsule push button in the record colour with a centred white title and an optional icon
 * before it. setLabel stores the label and asks for a new layout and repaint, since sizeHint
 * measures that label and the fixed size policy holds the button to it. sizeHint and paintEvent
 * each add up the same title, icon and gap widths, so a change to one must be made in the other.
 */
#include "Cadrion/recorder/RecordButton.h"

#include "Cadrion/kit/AppIcon.h"
#include "Cadrion/kit/FocusRing.h"
#include "Cadrion/kit/Palette.h"
#include "Cadrion/kit/PlainText.h"
#include "Cadrion/kit/Shapes.h"
#include "Cadrion/kit/Typography.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace brisma {
namespace {
// The kit button's measures, so the two stand side by side evenly.
constexpr double kHeight = 30.0;
constexpr double kIcon = 12.0;
constexpr double kGap = 6.0;
constexpr double kInset = 4.0;
constexpr double kBezel = 10.0;
constexpr double kMinLabel = 72.0;
} // namespace

RecordButton::RecordButton(const MacButtonLabel& label, QWidget* parent)
    : QAbstractButton(parent), press_(this) {
    setKitFont(this, TextStyle::body, QFont::Medium);
    setFocusPolicy(Qt::TabFocus);
    trackKeyboardFocus(this);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setLabel(label);
}

void RecordButton::setLabel(const MacButtonLabel& label) {
    label_ = label;
    // The base class gets the plainMenuText form of the title, while measuring and painting use
    // the title as given.
    setText(plainMenuText(label.title));
    setAccessibleName(label.title);
    updateGeometry();
    update();
}

QSize RecordButton::sizeHint() const {
    const QFontMetricsF fm(font());
    double w = fm.horizontalAdvance(label_.title);
    if (label_.icon) w += kIcon + kGap;
    // The floor covers title, icon and insets, but not the bezel: a 40 wide title without icon
    // gives 48, raised to 72, so the button is 92 wide.
    w = std::max(w + 2 * kInset, kMinLabel);
    return {int(std::ceil(w + 2 * kBezel)), int(kHeight)};
}

void RecordButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = Palette::isDark(this);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    press_.apply(p, r);
    // Multiplied rather than set, so an opacity already on the painter after the press effect is
    // kept.
    if (!isEnabled()) p.setOpacity(p.opacity() * 0.45);
    const QPainterPath shape = capsule(r);
    paintShadow(p, shape, QColor(0, 0, 0, dark ? 60 : 28), 2, QPointF(0, 1));
    p.fillPath(shape, Palette::record());
    QLinearGradient sheen(r.topLeft(), r.bottomLeft());
    sheen.setColorAt(0, QColor(255, 255, 255, 34));
    sheen.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillPath(shape, sheen);
    if (hasKeyboardFocus(this)) {
        QColor ring = Palette::record();
        ring.setAlphaF(0.5f);
        p.setPen(QPen(ring, 2.5));
        p.drawPath(capsule(r.adjusted(-0.25, -0.25, 0.25, 0.25)));
    }

    const QFontMetricsF fm(font());
    double w = fm.horizontalAdvance(label_.title);
    if (label_.icon) w += kIcon + kGap;
    // Centring the measured content also shares out any slack from the minimum width: in a 106
    // wide button, 78 of content starts at 14.
    double x = r.center().x() - w / 2;
    if (label_.icon) {
        paintIcon(p, *label_.icon, QRectF(x, r.center().y() - kIcon / 2, kIcon, kIcon), Qt::white);
        x += kIcon + kGap;
    }
    p.setFont(font());
    p.setPen(Qt::white);
    p.drawText(QRectF(x, r.top(), r.right() - x, r.height()), Qt::AlignLeft | Qt::AlignVCenter, label_.title);
}

} // namespace brisma
