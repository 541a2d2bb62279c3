/*
 * Paints an icon over a title as one centred block, and reports a fixed height with a width that
 * can shrink below the title's. The size hints and the painting depend on each other: the
 * preferred width is measured in the font that is painted, and a narrower tile has its title
 * elided.
 */
#include "Cadrion/editor/ClipsPanelTile.h"

#include "Cadrion/kit/AppSettings.h"
#include "Cadrion/kit/FocusRing.h"
#include "Cadrion/kit/Palette.h"
#include "Cadrion/kit/Shapes.h"
#include "Cadrion/kit/Typography.h"

#include <QFontMetrics>
#include <QPainter>

namespace brisma {

namespace {
constexpr double kRadius = 20;
constexpr int kMinimumHeight = 64;
constexpr double kIconSize = 22;
constexpr double kIconFrame = 24;
constexpr double kSpacing = 4;
} // namespace

ClipActionTile::ClipActionTile(const QString& title, AppIcon icon, QWidget* parent)
    : QAbstractButton(parent), icon_(icon), press_(this) {
    setText(title);
    setAccessibleName(title);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    trackKeyboardFocus(this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize ClipActionTile::sizeHint() const {
    // The font has to stay the same as in paintEvent, or the preferred width would no longer suit
    // the title. The 24 extra pixels more than cover the 4 that painting leaves free on each side.
    const QFontMetrics fm(kitFont(TextStyle::caption, QFont::DemiBold));
    return {fm.horizontalAdvance(text()) + 24, kMinimumHeight};
}

QSize ClipActionTile::minimumSizeHint() const {
    return {48, kMinimumHeight};
}

void ClipActionTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = Palette::isDark(this);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    press_.apply(p, r);
    const QPainterPath shape = continuousRoundedRect(r, kRadius);
    p.fillPath(shape, Palette::fill(dark));
    if (hasKeyboardFocus(this)) {
        QColor ring = AppSettings::shared().accentColor();
        ring.setAlphaF(0.5f);
        p.setPen(QPen(ring, 2.0));
        // A pen 2 wide is centred on its path, so an inset of 1 keeps the ring inside the tile's
        // edge, and the radius shrinks by the same 1 to keep the corners parallel.
        p.drawPath(continuousRoundedRect(r.adjusted(1, 1, -1, -1), kRadius - 1));
    }
    QColor ink = isEnabled() ? Palette::primary(dark) : Palette::secondary(dark);
    // The colour's own alpha is halved rather than replaced, so a colour that is already
    // translucent still gets fainter.
    if (!isEnabled()) ink.setAlphaF(ink.alphaF() * 0.5f);
    const QFont font = kitFont(TextStyle::caption, QFont::DemiBold);
    const QFontMetricsF fm(font);
    // With a title 14 high the block is 24 + 4 + 14 = 42, so it starts 21 above the centre.
    const double top = r.center().y() - (kIconFrame + kSpacing + fm.height()) / 2;
    const QRectF icon(r.center().x() - kIconSize / 2, top + (kIconFrame - kIconSize) / 2, kIconSize, kIconSize);
    paintIcon(p, icon_, icon, ink);
    p.setFont(font);
    p.setPen(ink);
    const QRectF title(r.left() + 4, top + kIconFrame + kSpacing, r.width() - 8, fm.height());
    p.drawText(title, Qt::AlignHCenter | Qt::AlignTop, fm.elidedText(text(), Qt::ElideRight, title.width()));
}

} // namespace brisma
