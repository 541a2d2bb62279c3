/*
 * Draws and sizes a flat button from one stored label. Setting a label refreshes the base class
 * text, the accessible name and the size hint together, while painting and measuring both read the
 * label itself, so the two must use the same insets and icon gap.
 */
#include "Cadrion/timeline/PlainButton.h"

#include "Cadrion/kit/FocusRing.h"
#include "Cadrion/kit/Palette.h"
#include "Cadrion/kit/PlainText.h"
#include "Cadrion/kit/Typography.h"

#include <QFontMetricsF>
#include <QPainter>
#include <cmath>

namespace brisma {
namespace {

constexpr double kIcon = 14;
constexpr double kGap = 6;
constexpr double kHeight = 30;
constexpr double kInset = 4;

} // namespace

PlainButton::PlainButton(const MacButtonLabel& label, QWidget* parent) : QAbstractButton(parent) {
    setKitFont(this, TextStyle::body, QFont::Medium);
    setFocusPolicy(Qt::TabFocus);
    trackKeyboardFocus(this);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setLabel(label);
}

void PlainButton::setLabel(const MacButtonLabel& label) {
    label_ = label;
    setText(plainMenuText(label.title));
    setAccessibleName(label.title);
    // The size policy is fixed, so a longer or shorter title takes effect only once the layout
    // asks for the hint again.
    updateGeometry();
    update();
}

QSize PlainButton::sizeHint() const {
    // Example: a title 50.2 wide with an icon needs 50.2 + 8 + 20 = 78.2, rounded up to 79 so the
    // title is not cut.
    double w = QFontMetricsF(font()).horizontalAdvance(label_.title) + 2 * kInset;
    if (label_.icon) w += kIcon + kGap;
    return {int(std::ceil(w)), int(kHeight)};
}

void PlainButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = Palette::isDark(this);
    QColor tone = Palette::primary(dark);
    if (isDown()) tone.setAlphaF(0.55f);
    // setAlphaF replaces the alpha instead of multiplying it, so disabled wins over pressed and
    // gives 0.35.
    if (!isEnabled()) tone.setAlphaF(0.35f);
    double x = kInset;
    if (label_.icon) {
        paintIcon(p, *label_.icon, QRectF(x, (height() - kIcon) / 2, kIcon, kIcon), tone);
        x += kIcon + kGap;
    }
    p.setFont(font());
    p.setPen(tone);
    p.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, label_.title);
    if (hasKeyboardFocus(this)) {
        p.setPen(QPen(Palette::secondary(dark), 1, Qt::DotLine));
        p.setBrush(Qt::NoBrush);
        // The half-pixel insets centre the 1-wide pen within pixels, which keeps the ring inside
        // the widget.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 3.5, -0.5, -3.5), 6, 6);
    }
}

} // namespace brisma
