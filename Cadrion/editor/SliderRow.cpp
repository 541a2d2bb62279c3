/*
 * Maps a double range onto an integer slider of 0 to kSteps and back, with an optional text beside
 * it. A user move runs from the slider's valueChanged through valueAt into value_, then to the
 * text and moved(). A value set by code runs the other way through positionOf with the slider's
 * signals blocked, so value_ keeps the exact number given while the knob shows the nearest step.
 */
#include "Cadrion/editor/SliderRow.h"

#include "Cadrion/editor/SliderRowStyle.h"
#include "Cadrion/kit/FocusRing.h"
#include "Cadrion/kit/PlainText.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QSignalBlocker>
#include <QSlider>

#include <algorithm>
#include <cmath>

namespace brisma {

namespace {

// Fine enough that a drag across the widest inspector moves in sub-pixel steps.
constexpr int kSteps = 10000;
constexpr int kValueWidth = 44;

// The value text: right-aligned, every digit in a cell of the widest digit's width.
class ValueText : public QLabel {
public:
    ValueText() {
        setTextFormat(Qt::PlainText);
        setKitFont(this, TextStyle::subheadline);
        setTextTone(this, TextTone::secondary);
        setFixedWidth(kValueWidth);
        setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setFont(font());
        p.setPen(palette().color(QPalette::WindowText));
        const double y = (height() - QFontMetricsF(font()).height()) / 2;
        drawTabularDigits(p, text(), width(), y, Qt::AlignRight);
    }
};

} // namespace

SliderRow::SliderRow(double minimum, double maximum, Text text, QWidget* parent)
    : QWidget(parent), minimum_(minimum), maximum_(maximum), value_(minimum), text_(std::move(text)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* box = new QHBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(12);
    slider_ = new QSlider(Qt::Horizontal, this);
    slider_->setStyle(SliderRowStyle::shared());
    slider_->setRange(0, kSteps);
    // In terms of the range, a page step is a tenth and a single step a hundredth, whatever the
    // bounds are.
    slider_->setPageStep(kSteps / 10);
    slider_->setSingleStep(kSteps / 100);
    slider_->setFocusPolicy(Qt::TabFocus);
    slider_->setCursor(Qt::PointingHandCursor);
    trackKeyboardFocus(slider_);
    box->addWidget(slider_, 1);
    if (text_) {
        label_ = new ValueText;
        box->addWidget(label_);
    }
    // Only user moves reach valueChanged: setValue blocks the slider's signals.
    connect(slider_, &QSlider::valueChanged, this, [this](int position) {
        value_ = valueAt(position);
        showText();
        emit moved(value_);
    });
    showText();
}

void SliderRow::setValue(double value) {
    value_ = value;
    const QSignalBlocker quiet(slider_);
    // Had the signals passed, the lambda would overwrite value_ with the clamped, rounded
    // position. In a range of 0 to 10, setValue(12) leaves value_ at 12 and the knob at 10000.
    slider_->setValue(positionOf(value));
    showText();
}

void SliderRow::setRange(double minimum, double maximum) {
    minimum_ = minimum;
    maximum_ = maximum;
    // Moves the knob for the same value: 5 sits at 5000 in 0 to 10 and at 2500 in 0 to 20.
    setValue(value_);
}

void SliderRow::setEndWidgets(QWidget* atMinimum, QWidget* atMaximum) {
    auto* box = static_cast<QHBoxLayout*>(layout());
    box->insertWidget(0, atMinimum);
    // The first insert pushed the slider to index 1, so index 2 lies between it and the value
    // text.
    box->insertWidget(2, atMaximum);
}

void SliderRow::showText() {
    // label_ exists only when text_ holds a function, so this test also keeps an empty one from
    // being called.
    if (label_) label_->setText(text_(value_));
}

double SliderRow::valueAt(int position) const {
    if (position <= 0) return minimum_;
    if (position >= kSteps) return maximum_;
    return minimum_ + (maximum_ - minimum_) * position / kSteps;
}

int SliderRow::positionOf(double value) const {
    // The negated comparison also catches a NaN bound. An empty range would divide by zero below,
    // and lround has no usable result for NaN.
    if (!(maximum_ > minimum_) || !std::isfinite(value)) return 0;
    const double t = (value - minimum_) / (maximum_ - minimum_);
    return static_cast<int>(std::lround(std::clamp(t, 0.0, 1.0) * kSteps));
}

} // namespace brisma
