#pragma once

// A continuous slider with its value text on the trailing side (44 points wide, subheadline, secondary,
// digits in equal cells so a moving number does not jitter). The track is drawn thin with its filled part
// in the accent colour under a round knob; a click on the track jumps there and keeps dragging. What it
// shows is set from the project (setValue and setRange never signal, so showing a stored value — even
// one outside the range, which the slider itself clamps — writes nothing); moved() reports the user's
// moves only, each one a value inside the range with the ends exact. GUI thread only.

#include <QLabel>
#include <QWidget>

#include <functional>

class QSlider;

namespace brisma {

class SliderRow : public QWidget {
    Q_OBJECT
public:
    using Text = std::function<QString(double)>;

    // With no text function the row shows no number.
    SliderRow(double minimum, double maximum, Text text = {}, QWidget* parent = nullptr);

    void setValue(double value);
    // A range that follows the project (a length limited by the time left); the value stays as stored.
    void setRange(double minimum, double maximum);
    double value() const { return value_; }
    double minimum() const { return minimum_; }
    double maximum() const { return maximum_; }
    // Pictures at the two ends of the track (the slider's minimum- and maximum-value labels).
    void setEndWidgets(QWidget* atMinimum, QWidget* atMaximum);

    QSlider* slider() const { return slider_; }
    QLabel* valueLabel() const { return label_; }

signals:
    void moved(double value);

private:
    void showText();
    double valueAt(int position) const;
    int positionOf(double value) const;

    double minimum_;
    double maximum_;
    double value_;
    Text text_;
    QSlider* slider_;
    QLabel* label_ = nullptr;
};

} // namespace brisma
