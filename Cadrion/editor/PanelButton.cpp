/*
 * Paints a full-width row button by hand, an optional icon followed by the title, in one ink
 * chosen from role, enabled and pressed state. The leading offset serves both sizeHint and
 * painting, so the measured and drawn title start at the same place.
 */
#include "Cadrion/editor/PanelButton.h"

#include "Cadrion/kit/AppSettings.h"
#include "Cadrion/kit/FocusRing.h"
#include "Cadrion/kit/Palette.h"
#include "Cadrion/kit/Typography.h"

#include <QFontMetricsF>
#include <QPainter>

namespace brisma {

namespace {
constexpr double kIconSize = 20;
constexpr double kSpacing = 8;
} // namespace

PanelButton::PanelButton(const QString& title, std::optional<AppIcon> icon, Role role, QWidget* parent)
    : QAbstractButton(parent), icon_(icon), role_(role) {
    setText(title);
    setAccessibleName(title);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    trackKeyboardFocus(this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The accent is read anew in each paint, so a repaint is enough to follow it.
    connect(&AppSettings::shared(), &AppSettings::accentChanged, this, [this] { update(); });
}

QSize PanelButton::sizeHint() const {
    const QFontMetricsF fm(kitFont(TextStyle::body));
    // Rounds up so a fractional width doesn't elide the title: with an icon, 28 + 50.3 gives 79.
    return {int(std::ceil(leading() + fm.horizontalAdvance(text()))), int(kIconSize)};
}

double PanelButton::leading() const {
    return icon_ ? kIconSize + kSpacing : 0;
}

void PanelButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = Palette::isDark(this);
    QColor ink = role_ == Role::destructive ? Palette::record() : AppSettings::shared().accentColor();
    // Disabled replaces the role's colour, while pressed scales the alpha already there, so the
    // order matters.
    if (!isEnabled()) ink = Palette::tertiary(dark);
    if (isDown()) ink.setAlphaF(ink.alphaF() * 0.55f);
    const double y = (height() - kIconSize) / 2;
    if (icon_) paintIcon(p, *icon_, QRectF(0, y, kIconSize, kIconSize), ink);
    const QFont font = kitFont(TextStyle::body);
    p.setFont(font);
    p.setPen(ink);
    const QRectF title(leading(), 0, width() - leading(), height());
    p.drawText(title, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(font).elidedText(text(), Qt::ElideRight, title.width()));
    if (hasKeyboardFocus(this)) {
        QColor ring = AppSettings::shared().accentColor();
        ring.setAlphaF(0.5f);
        p.setPen(QPen(ring, 2));
        // Two points wide and centred one point above the bottom edge, the line just fits inside
        // the widget.
        p.drawLine(QPointF(title.left(), height() - 1), QPointF(title.left() + QFontMetricsF(font).horizontalAdvance(text()), height() - 1));
    }
}

} // namespace brisma
