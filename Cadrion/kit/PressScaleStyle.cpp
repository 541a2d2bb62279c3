/*
 * Follows a button's pressed and released signals and animates amount_ between 0 and 1, asking for
 * a repaint at each step. scale and opacity are derived from amount_, and apply puts them on a
 * painter. The object is the button's child and goes with it.
 */
#include "Cadrion/kit/PressScaleStyle.h"

#include "Cadrion/kit/Motion.h"

#include <QAbstractButton>
#include <QPainter>
#include <QVariantAnimation>

namespace brisma {

PressScaleStyle::PressScaleStyle(QAbstractButton* button)
    : QObject(button), button_(button), animation_(new QVariantAnimation(this)) {
    animation_->setDuration(120);
    animation_->setEasingCurve(QEasingCurve::OutCubic);
    connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        amount_ = v.toDouble();
        button_->update();
    });
    connect(button, &QAbstractButton::pressed, this, [this] { track(true); });
    connect(button, &QAbstractButton::released, this, [this] { track(false); });
}

double PressScaleStyle::scale() const {
    return Motion::reduceMotion() ? 1.0 : 1.0 - 0.03 * amount_;
}

double PressScaleStyle::opacity() const {
    return 1.0 - 0.15 * amount_;
}

void PressScaleStyle::apply(QPainter& painter, const QRectF& rect) const {
    const double s = scale();
    if (s != 1.0) {
        // Moves the centre to the origin, scales, and moves it back; a rectangle 100 wide then
        // loses 1.5 on each side at 0.97.
        painter.translate(rect.center());
        painter.scale(s, s);
        painter.translate(-rect.center());
    }
    // Multiplies, so an opacity already set is kept. The painter stays changed; callers that draw
    // more should save and restore it.
    painter.setOpacity(painter.opacity() * opacity());
}

void PressScaleStyle::track(bool pressed) {
    animation_->stop();
    // Starts from the current amount, so a release halfway through the press does not jump.
    animation_->setStartValue(amount_);
    animation_->setEndValue(pressed ? 1.0 : 0.0);
    animation_->start();
}

} // namespace brisma
