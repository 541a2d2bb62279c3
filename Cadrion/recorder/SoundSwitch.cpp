/*
 * Draws a title followed by a track and knob, both placed and coloured from position_, which runs
 * from 0 to 1. A click goes through nextCheckState, which toggles the button and lets slide
 * animate position_. A setChecked call from code reaches checkStateSet instead, which stops the
 * animation and jumps to the end value. The title is measured and drawn from the accessible name,
 * so changing that name changes the visible text.
 */
#include "Cadrion/recorder/SoundSwitch.h"

#include "Cadrion/kit/AppSettings.h"
#include "Cadrion/kit/FocusRing.h"
#include "Cadrion/kit/Palette.h"
#include "Cadrion/kit/PlainText.h"
#include "Cadrion/kit/Shapes.h"
#include "Cadrion/kit/Typography.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QVariantAnimation>
#include <cmath>

namespace brisma {
namespace {
constexpr double kTrackW = 38;
constexpr double kTrackH = 22;
constexpr double kGap = 8;
} // namespace

SoundSwitch::SoundSwitch(const QString& title, QWidget* parent)
    : QAbstractButton(parent), knob_(new QVariantAnimation(this)) {
    setText(plainMenuText(title));
    setAccessibleName(title);
    setCheckable(true);
    setKitFont(this, TextStyle::body);
    setFocusPolicy(Qt::TabFocus);
    trackKeyboardFocus(this);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    knob_->setDuration(160);
    knob_->setEasingCurve(QEasingCurve::OutCubic);
    connect(knob_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        position_ = v.toDouble();
        update();
    });
    // The accent is read at paint time, so a new one only needs a repaint.
    connect(&AppSettings::shared(), &AppSettings::accentChanged, this, [this] { update(); });
}

QSize SoundSwitch::sizeHint() const {
    const QFontMetricsF fm(font());
    // A 40 wide title asks for 88 by 26: 40 + 8 + 38 + 2 across, and the track's 22 plus 4 down.
    return {int(std::ceil(fm.horizontalAdvance(accessibleName()) + kGap + kTrackW + 2)), int(kTrackH + 4)};
}

void SoundSwitch::checkStateSet() {
    // Set from outside (the recorder's value): no slide, just the new place.
    knob_->stop();
    position_ = isChecked() ? 1 : 0;
    update();
}

void SoundSwitch::nextCheckState() {
    // Qt does not call checkStateSet for a setChecked made from within nextCheckState, so
    // position_ still holds the old place and the slide has somewhere to start.
    QAbstractButton::nextCheckState();
    slide();
}

void SoundSwitch::slide() {
    knob_->stop();
    // Starting from the current position lets a second click in mid slide turn the knob back
    // without a jump. Both ends are doubles, as the animation needs values of one type.
    knob_->setStartValue(position_);
    knob_->setEndValue(isChecked() ? 1.0 : 0.0);
    knob_->start();
}

void SoundSwitch::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = Palette::isDark(this);
    if (!isEnabled()) p.setOpacity(0.45);

    const QFontMetricsF fm(font());
    const double textW = fm.horizontalAdvance(accessibleName());
    p.setFont(font());
    p.setPen(Palette::primary(dark));
    p.drawText(QRectF(0, 0, textW + 1, height()), Qt::AlignLeft | Qt::AlignVCenter, accessibleName());

    const QRectF track(textW + kGap, (height() - kTrackH) / 2, kTrackW, kTrackH);
    const QColor off = dark ? QColor(255, 255, 255, 46) : QColor(0, 0, 0, 30);
    const QColor on = AppSettings::shared().accentColor();
    auto mix = [](const QColor& a, const QColor& b, double t) {
        return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                                float(a.greenF() + (b.greenF() - a.greenF()) * t),
                                float(a.blueF() + (b.blueF() - a.blueF()) * t),
                                float(a.alphaF() + (b.alphaF() - a.alphaF()) * t));
    };
    p.fillPath(capsule(track), mix(off, on, position_));
    const double d = kTrackH - 4;
    // The disc is 18 wide with a margin of 2, so it travels 38 - 4 - 18 = 16: its left edge goes
    // from 2 to 18 within the track, and stands at 10 halfway.
    const QRectF knob(track.left() + 2 + position_ * (kTrackW - 4 - d), track.top() + 2, d, d);
    QPainterPath disc;
    disc.addEllipse(knob);
    paintShadow(p, disc, QColor(0, 0, 0, 60), 1.5, QPointF(0, 0.5));
    p.fillPath(disc, QColor(255, 255, 255));
    if (hasKeyboardFocus(this)) {
        QColor ring = on;
        ring.setAlphaF(0.5f);
        p.setPen(QPen(ring, 2.5));
        p.drawPath(capsule(track.adjusted(-1.5, -1.5, 1.5, 1.5)));
    }
}

} // namespace brisma
