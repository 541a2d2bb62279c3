/*
 * Draws and sizes a capsule push button and can make it answer Return. sizeHint() works out the
 * width from title, icon and any fixed label width, and paintEvent() repeats the title and icon
 * arithmetic to centre them, so the two must change together. Setters that affect size call
 * updateGeometry(), and those that affect painting call update(). macPrimaryButton() reaches in as
 * a friend and rebuilds two window shortcuts, whose presence is what isDefault() reports.
 */
#include "Cadrion/kit/MacButton.h"

#include "Cadrion/kit/AppSettings.h"
#include "Cadrion/kit/FocusRing.h"
#include "Cadrion/kit/Palette.h"
#include "Cadrion/kit/PlainText.h"
#include "Cadrion/kit/Shapes.h"
#include "Cadrion/kit/Typography.h"

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QShortcut>
#include <cmath>

namespace brisma {
namespace {

double heightOf(MacButton::ControlSize size) {
    switch (size) {
    case MacButton::ControlSize::large: return 36.0;
    case MacButton::ControlSize::extraLarge: return 44.0;
    // Regular leaves the switch for the shared return, which also serves as the fallback for a
    // value outside the enum.
    case MacButton::ControlSize::regular: break;
    }
    return 30.0;
}
constexpr double kIcon = 12.0;
constexpr double kGap = 6.0;
constexpr double kInset = 4.0;  // the label's own padding
constexpr double kBezel = 10.0; // the capsule's padding around the label
// Compared after kInset is added on both sides, so the padding counts towards these 72 points.
constexpr double kMinLabel = 72.0;

bool lightAccent(const QColor& c) {
    // Relative luminance: light accents (yellow, mint) read better with dark text.
    auto lin = [](double v) { return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    // Green weighs most: pure yellow gives 0.2126 + 0.7152 = 0.9278 and gets dark text, while pure
    // blue gives 0.0722 and gets white.
    const double l = 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
    return l > 0.5;
}

} // namespace

MacButton::MacButton(const MacButtonLabel& label, QWidget* parent)
    : QAbstractButton(parent), label_(label), press_(this) {
    setText(plainMenuText(label.title)); // no mnemonic from outside text; the title is painted as given
    setKitFont(this, TextStyle::body, QFont::Medium);
    // Reached by Tab only, so a click does not take the focus away from a field being edited.
    setFocusPolicy(Qt::TabFocus);
    trackKeyboardFocus(this);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(label.title);
    // The prominent fill and the focus ring take the accent.
    connect(&AppSettings::shared(), &AppSettings::accentChanged, this, [this] { update(); });
}

void MacButton::setLabel(const MacButtonLabel& label) {
    label_ = label;
    setText(plainMenuText(label.title)); // no mnemonic from outside text; the title is painted as given
    setAccessibleName(label.title);
    updateGeometry();
    // A title of equal width causes no resize and so no repaint, hence the explicit request.
    update();
}

void MacButton::setLook(Look look) {
    // Set before the comparison, so even asking for the look already in force counts as the
    // caller's own choice.
    ownLook_ = true;
    if (look == look_) return;
    look_ = look;
    update();
}

// With an icon and a title 50 wide: 50 + 12 + 6 = 68, plus 8 of inset is 76, plus 20 of bezel
// gives 96 by 30 at regular size. A title 40 wide without an icon reaches only 48, is raised to 72
// and gives 92. A fixed label width replaces both the measurement and the minimum.
QSize MacButton::sizeHint() const {
    const QFontMetricsF fm(font());
    double w = fm.horizontalAdvance(label_.title);
    if (label_.icon) w += kIcon + (label_.title.isEmpty() ? 0 : kGap);
    w = labelWidth_ > 0 ? labelWidth_ : std::max(w + 2 * kInset, kMinLabel);
    return {static_cast<int>(std::ceil(w + 2 * kBezel)), static_cast<int>(heightOf(controlSize_))};
}

void MacButton::setControlSize(ControlSize size) {
    if (size == controlSize_) return;
    controlSize_ = size;
    updateGeometry();
}

// Zero or less goes back to the width taken from the title.
void MacButton::setLabelWidth(double width) {
    if (width == labelWidth_) return;
    labelWidth_ = width;
    updateGeometry();
}

void MacButton::changeEvent(QEvent* event) {
    // The hint depends on font metrics, so the layout has to ask for it again.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::ApplicationFontChange)
        updateGeometry();
    QAbstractButton::changeEvent(event);
}

void MacButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = Palette::isDark(this);
    const QRectF r = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // Applied before any drawing, so that whatever it does to the painter holds for the whole
    // button.
    press_.apply(p, r);
    // Multiplied into the current opacity rather than replacing it, so an opacity set by the press
    // effect is kept.
    if (!isEnabled()) p.setOpacity(p.opacity() * 0.45);
    const QPainterPath shape = capsule(r);
    QColor text;
    if (look_ == Look::prominent) {
        const QColor accent = AppSettings::shared().accentColor();
        paintShadow(p, shape, QColor(0, 0, 0, dark ? 60 : 28), 2, QPointF(0, 1));
        p.fillPath(shape, accent);
        // A faint top light gives the fill some body.
        QLinearGradient sheen(r.topLeft(), r.bottomLeft());
        sheen.setColorAt(0, QColor(255, 255, 255, 34));
        sheen.setColorAt(1, QColor(255, 255, 255, 0));
        p.fillPath(shape, sheen);
        text = lightAccent(accent) ? QColor(0x1D, 0x1D, 0x1F) : QColor(Qt::white);
    } else {
        if (dark) {
            p.fillPath(shape, QColor(255, 255, 255, 36));
            p.setPen(QPen(QColor(255, 255, 255, 20), 1));
            // The path sits half a point inside the fill, so the one-point stroke stays within the
            // capsule's edge.
            p.drawPath(capsule(r.adjusted(0.5, 0.5, -0.5, -0.5)));
        } else {
            paintShadow(p, shape, QColor(0, 0, 0, 30), 1.5, QPointF(0, 0.5));
            p.fillPath(shape, Qt::white);
            p.setPen(QPen(QColor(0, 0, 0, 26), 1));
            p.drawPath(capsule(r.adjusted(0.5, 0.5, -0.5, -0.5)));
        }
        text = Palette::primary(dark);
    }
    if (hasKeyboardFocus(this)) {
        QColor ring = AppSettings::shared().accentColor();
        ring.setAlphaF(0.5f);
        p.setPen(QPen(ring, 2.5));
        p.setBrush(Qt::NoBrush);
        p.drawPath(capsule(r.adjusted(-0.25, -0.25, 0.25, 0.25)));
    }

    const QFontMetricsF fm(font());
    double w = fm.horizontalAdvance(label_.title);
    if (label_.icon) w += kIcon + (label_.title.isEmpty() ? 0 : kGap);
    // Icon, gap and title are centred as one block, not the title alone.
    double x = r.center().x() - w / 2;
    if (label_.icon) {
        paintIcon(p, *label_.icon, QRectF(x, r.center().y() - kIcon / 2, kIcon, kIcon), text);
        x += kIcon + kGap;
    }
    p.setFont(font());
    p.setPen(text);
    p.drawText(QRectF(x, r.top(), r.right() - x, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
               fm.elidedText(label_.title, Qt::ElideRight, r.right() - x - kBezel / 2));
}

// May be called repeatedly. With isDefault false the button keeps the prominent look but loses its
// shortcuts.
void macPrimaryButton(MacButton* button, bool isDefault) {
    button->setLook(MacButton::Look::prominent);
    // The old pair must go first: two enabled shortcuts on one key in a window are ambiguous, and
    // Qt then does not emit activated().
    delete button->returnKey_;
    delete button->enterKey_;
    button->returnKey_ = button->enterKey_ = nullptr;
    if (!isDefault) return;
    // The shortcut lives on the button, so it serves the button's window and dies with the button.
    auto make = [button](int key) {
        auto* s = new QShortcut(QKeySequence(key), button);
        s->setContext(Qt::WindowShortcut);
        QObject::connect(s, &QShortcut::activated, button, [button] {
            // animateClick() shows the press as well as emitting the click, so the key looks like
            // a mouse click.
            if (button->isEnabled() && button->isVisible()) button->animateClick();
        });
        return s;
    };
    button->returnKey_ = make(Qt::Key_Return);
    // Qt reports the keypad's Enter as a key of its own, so it needs a second shortcut.
    button->enterKey_ = make(Qt::Key_Enter);
}

} // namespace brisma
