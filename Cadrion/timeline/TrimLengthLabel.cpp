/*
 * Shows a floating text capsule that follows an anchor and fades in and out. showing_ records the
 * wanted state and opacity_ the state reached so far, so a fade can be reversed midway. The widget
 * is a child of the owner's window, not of the owner, so it can outlive the owner and checks for
 * that before using it.
 */
#include "Cadrion/timeline/TrimLengthLabel.h"

#include "Cadrion/kit/AppSettings.h"
#include "Cadrion/kit/Shapes.h"
#include "Cadrion/kit/Typography.h"

#include <QPainter>
#include <QVariantAnimation>

namespace brisma {

namespace {
constexpr int kPadX = 8;
constexpr int kPadY = 4;

QFont labelFont() {
    return kitFont(TextStyle::caption, QFont::DemiBold);
}
} // namespace

TrimLengthLabel::TrimLengthLabel(QWidget* owner) : QWidget(owner->window()), owner_(owner) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    fade_ = new QVariantAnimation(this);
    connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        opacity_ = v.toDouble();
        update();
    });
    // A finished fade-in also lands here, so only a label no longer wanted is hidden.
    connect(fade_, &QVariantAnimation::finished, this, [this] {
        if (!showing_) hide();
    });
    hide();
}

TrimLengthLabel::~TrimLengthLabel() = default;

QSize TrimLengthLabel::sizeHint() const {
    const QFontMetrics metrics(labelFont());
    return {metrics.horizontalAdvance(text_) + 2 * kPadX, metrics.height() + 2 * kPadY};
}

void TrimLengthLabel::showText(const QString& text, QPointF anchor) {
    // The owner may have been placed in a window since the label was made.
    if (owner_ && parentWidget() != owner_->window()) {
        // setParent hides a widget, so a label that was showing has to be shown again.
        setParent(owner_->window());
        if (showing_) show();
    }
    if (text != text_) {
        text_ = text;
        update();
    }
    // Placing comes after the text change because the size is measured from text_.
    place(anchor);
    // While the label is showing, further calls only update text and position; the fade is not
    // restarted at each drag step.
    if (!showing_) {
        showing_ = true;
        show();
        raise();
        fadeTo(1, 120, true);
    }
}

void TrimLengthLabel::fadeOut() {
    if (!showing_) return;
    // Cleared before the fade starts, so that its end hides the widget.
    showing_ = false;
    fadeTo(0, 150, false);
}

void TrimLengthLabel::place(QPointF anchor) {
    if (!owner_) return;
    const QSize size = sizeHint();
    // mapTo needs the parent to be an ancestor of the owner, which the reparenting in showText()
    // provides.
    const QPointF inParent = owner_->mapTo(parentWidget(), anchor);
    // The anchor is the top centre: a label 40 wide anchored at x = 100 starts at 80.
    setGeometry(qRound(inParent.x() - size.width() / 2.0), qRound(inParent.y()), size.width(),
                size.height());
}

void TrimLengthLabel::fadeTo(double target, int ms, bool easeOut) {
    // Stopping a fade before its end emits no finished signal, so a fade-out cut short by
    // showText() does not hide the label.
    fade_->stop();
    // Starts from the current opacity, so a reversed fade does not jump.
    fade_->setStartValue(opacity_);
    fade_->setEndValue(target);
    fade_->setDuration(ms);
    fade_->setEasingCurve(easeOut ? QEasingCurve::OutQuad : QEasingCurve::InQuad);
    fade_->start();
}

void TrimLengthLabel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setOpacity(opacity_);
    p.fillPath(capsule(QRectF(rect())), AppSettings::shared().accentColor());
    p.setFont(labelFont());
    p.setPen(Qt::white);
    p.drawText(rect(), Qt::AlignCenter, text_);
}

} // namespace brisma
