/*
 * Lays out and paints a capsule button with a title, an optional leading icon and an optional
 * chevron. The Scheme function is stored and called on each paint, so the button holds no colours
 * that could go stale. sizeHint and paintEvent add up the content width in the same way and must
 * be changed together. Setters that alter the content width or the metrics ask for a new layout as
 * well as a repaint.
 */
#include "Cadrion/kit/CapsuleButton.h"

#include "Cadrion/kit/AppSettings.h"
#include "Cadrion/kit/Palette.h"
#include "Cadrion/kit/PlainText.h"
#include "Cadrion/kit/Shapes.h"
#include "Cadrion/kit/Typography.h"

#include <QEvent>
#include <QPainter>
#include <cmath>

namespace brisma {

namespace {

constexpr double kGap = 7;
constexpr double kChevron = 10;

// Relative luminance: each channel is made linear, then weighted, with green counting most. The
// yellow accent (0.95, 0.72, 0) gives about 0.53 and counts as light; the light scheme's blue
// gives about 0.21 and does not.
bool isLight(const QColor& c) {
    auto lin = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF()) > 0.5;
}

} // namespace

CapsuleButton::CapsuleButton(const QString& title, std::optional<AppIcon> icon, Scheme scheme,
                             QWidget* parent)
    : QAbstractButton(parent), icon_(icon), scheme_(std::move(scheme)), press_(this) {
    setText(plainMenuText(title));
    // Assistive tools get the title as passed in, while the drawn text has gone through
    // plainMenuText.
    setAccessibleName(title);
    setKitFont(this, TextStyle::headline, QFont::DemiBold);
    setCursor(Qt::PointingHandCursor);
    // Tab can focus the button but a click cannot, which is why paintEvent may draw the ring on
    // hasFocus alone.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Needed for schemes that ignore the accent as well, because the focus ring uses it.
    connect(&AppSettings::shared(), &AppSettings::accentChanged, this, [this] { update(); });
}

void CapsuleButton::setChevron(bool on) {
    chevron_ = on;
    updateGeometry();
    update();
}

void CapsuleButton::setMetrics(double height, double sidePadding, double iconSize) {
    height_ = height;
    side_ = sidePadding;
    iconSize_ = iconSize;
    updateGeometry();
    update();
}

CapsuleButton::Scheme CapsuleButton::accent() {
    // Captures nothing and reads the accent when called, so one Scheme stays right after the
    // accent changes. The text colour is chosen from the fill, not from the scheme.
    return [](bool) {
        const QColor fill = AppSettings::shared().accentColor();
        return Colors{fill, isLight(fill) ? QColor(0x1D, 0x1D, 0x1F) : QColor(Qt::white)};
    };
}

CapsuleButton::Scheme CapsuleButton::destructive() {
    return [](bool) { return Colors{Palette::record(), Qt::white}; };
}

CapsuleButton::Scheme CapsuleButton::inverted() {
    return [](bool dark) { return Colors{Palette::primary(dark), Palette::background(dark)}; };
}

// Rounds up so that the title is not cut. With the default metrics a title 60 wide with icon and
// chevron needs 60 + 21 + 17 + 28 = 126.
QSize CapsuleButton::sizeHint() const {
    const QFontMetricsF fm(font());
    double w = fm.horizontalAdvance(text());
    if (icon_) w += iconSize_ + kGap;
    if (chevron_) w += kChevron + kGap;
    return {static_cast<int>(std::ceil(w + 2 * side_)), static_cast<int>(std::ceil(height_))};
}

void CapsuleButton::changeEvent(QEvent* event) {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::ApplicationFontChange)
        updateGeometry();
    QAbstractButton::changeEvent(event);
}

void CapsuleButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = Palette::isDark(this);
    const Colors colors = scheme_(dark);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    press_.apply(p, r);
    // Multiplies into the current opacity instead of replacing it, so a value the painter already
    // carries still counts.
    if (!isEnabled()) p.setOpacity(p.opacity() * 0.45);
    const QPainterPath shape = capsule(r);
    paintShadow(p, shape, QColor(0, 0, 0, dark ? 70 : 34), 2.5, QPointF(0, 1));
    p.fillPath(shape, colors.fill);
    QLinearGradient sheen(r.topLeft(), r.bottomLeft());
    sheen.setColorAt(0, QColor(255, 255, 255, 30));
    sheen.setColorAt(1, QColor(255, 255, 255, 0));
    p.fillPath(shape, sheen);
    if (hasFocus()) {
        QColor ring = AppSettings::shared().accentColor();
        ring.setAlphaF(0.5f);
        p.setPen(QPen(ring, 2.5));
        p.drawPath(capsule(r.adjusted(-1, -1, 1, 1)));
    }

    const QFontMetricsF fm(font());
    double w = fm.horizontalAdvance(text());
    if (icon_) w += iconSize_ + kGap;
    if (chevron_) w += kChevron + kGap;
    // Centres icon, title and chevron as one group. In the 126-wide case the content is 98, so x
    // starts at 63 - 49 = 14, which is the side padding.
    double x = r.center().x() - w / 2;
    if (icon_) {
        paintIcon(p, *icon_, QRectF(x, r.center().y() - iconSize_ / 2, iconSize_, iconSize_), colors.text);
        x += iconSize_ + kGap;
    }
    p.setFont(font());
    p.setPen(colors.text);
    const double tw = fm.horizontalAdvance(text());
    // One extra unit of width gives the text room against rounding; x still advances by the
    // measured width.
    p.drawText(QRectF(x, r.top(), tw + 1, r.height()), Qt::AlignLeft | Qt::AlignVCenter, text());
    x += tw + kGap;
    if (chevron_)
        paintIcon(p, AppIcon::chevronDown, QRectF(x, r.center().y() - kChevron / 2, kChevron, kChevron),
                  colors.text);
}

} // namespace brisma
