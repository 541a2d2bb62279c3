#pragma once

// The look of the slider row's track: a 4-point capsule, filled in the accent colour up to a 20-point
// white knob with a soft shadow. Its handle and groove rectangles are what the slider hit-tests, so the
// knob drawn is the knob grabbed; a left click on the track jumps the knob there and keeps dragging.
// One shared instance for all slider rows, owned by the application. GUI thread only.

#include <QProxyStyle>

namespace brisma {

class SliderRowStyle : public QProxyStyle {
    Q_OBJECT
public:
    static SliderRowStyle* shared();

    static constexpr int kKnob = 20;
    static constexpr int kHeight = 24;
    static constexpr double kTrack = 4;

    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    int styleHint(StyleHint hint, const QStyleOption* option = nullptr, const QWidget* widget = nullptr,
                  QStyleHintReturn* data = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                         const QWidget* widget = nullptr) const override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex* option, QPainter* painter,
                            const QWidget* widget = nullptr) const override;

private:
    SliderRowStyle();
};

} // namespace brisma
