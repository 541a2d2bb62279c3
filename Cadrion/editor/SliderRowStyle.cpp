/*
 * Draws horizontal sliders and supplies the metrics and rectangles used to lay them out and
 * hit-test them; other controls and vertical sliders fall through to Fusion. The handle's place is
 * computed only in subControlRect, and drawComplexControl asks it for the knob before filling the
 * track up to the knob's centre. Colours are read at each paint, so the shared instance holds no
 * state of any one slider.
 */
#include "Cadrion/editor/SliderRowStyle.h"

#include "Cadrion/kit/AppSettings.h"
#include "Cadrion/kit/FocusRing.h"
#include "Cadrion/kit/Palette.h"
#include "Cadrion/kit/Shapes.h"

#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QStyleFactory>
#include <QStyleOptionSlider>

namespace brisma {

SliderRowStyle::SliderRowStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {
    // The application object must exist by now. As its child the style is deleted with it, which
    // is needed because QWidget::setStyle does not take ownership.
    setParent(qApp);
}

SliderRowStyle* SliderRowStyle::shared() {
    static QPointer<SliderRowStyle> style;
    // The QPointer turns null when the application deletes the style, so a later application
    // object gets a new one instead of a dangling pointer.
    if (!style) style = new SliderRowStyle;
    return style;
}

int SliderRowStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
    switch (metric) {
    case PM_SliderLength:
    case PM_SliderControlThickness: return kKnob;
    case PM_SliderThickness: return kHeight;
    case PM_SliderTickmarkOffset: return 0;
    default: return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

int SliderRowStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                              QStyleHintReturn* data) const {
    switch (hint) {
    case SH_Slider_AbsoluteSetButtons: return Qt::LeftButton;
    // Page steps are left to the keyboard; no mouse button on the groove triggers them.
    case SH_Slider_PageSetButtons: return Qt::NoButton;
    default: return QProxyStyle::styleHint(hint, option, widget, data);
    }
}

QRect SliderRowStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                                     const QWidget* widget) const {
    const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_Slider || !slider || slider->orientation != Qt::Horizontal)
        return QProxyStyle::subControlRect(control, option, sub, widget);
    const QRect r = slider->rect;
    switch (sub) {
    case SC_SliderGroove: return r;
    case SC_SliderHandle: {
        // The knob's left edge travels the width less one knob, so the knob stays inside the
        // groove. At width 220 the travel is 200, and position 5000 of 10000 gives x = 100. A
        // groove narrower than the knob gives no travel rather than a negative one.
        const int travel = std::max(r.width() - kKnob, 0);
        const int x = sliderPositionFromValue(slider->minimum, slider->maximum, slider->sliderPosition, travel,
                                              slider->upsideDown);
        return QRect(r.left() + x, r.top() + (r.height() - kKnob) / 2, kKnob, kKnob);
    }
    default: return QRect();
    }
}

void SliderRowStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex* option,
                                        QPainter* p, const QWidget* widget) const {
    const auto* slider = qstyleoption_cast<const QStyleOptionSlider*>(option);
    if (control != CC_Slider || !slider || slider->orientation != Qt::Horizontal) {
        QProxyStyle::drawComplexControl(control, option, p, widget);
        return;
    }
    const bool dark = widget ? Palette::isDark(widget) : false;
    const bool enabled = slider->state & State_Enabled;
    const QRectF knob = subControlRect(control, option, SC_SliderHandle, widget);
    const QRectF r = slider->rect;
    const QRectF track(r.left() + 2, r.center().y() - kTrack / 2 + 0.5, r.width() - 4, kTrack);
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->fillPath(capsule(track), dark ? QColor(255, 255, 255, 40) : QColor(0, 0, 0, 26));
    QRectF filled = track;
    // The fill ends under the knob's centre and the disc painted later hides that end. At the
    // minimum, with the left edge at 0, it runs from 2 to 10 beneath a disc from 1 to 19, so no
    // accent colour shows.
    filled.setRight(std::max(knob.center().x(), track.left() + kTrack));
    p->fillPath(capsule(filled), enabled ? AppSettings::shared().accentColor() : Palette::tertiary(dark));
    if (widget && hasKeyboardFocus(widget)) {
        QColor ring = AppSettings::shared().accentColor();
        ring.setAlphaF(0.5f);
        p->setPen(QPen(ring, 3));
        p->setBrush(Qt::NoBrush);
        // The stroke of 3 lies between 9.5 and 12.5 from the centre, clear of the disc's radius of
        // 9.
        p->drawEllipse(knob.adjusted(-1, -1, 1, 1));
    }
    const QRectF disc = knob.adjusted(1, 1, -1, -1);
    QPainterPath round;
    round.addEllipse(disc);
    paintShadow(*p, round, QColor(0, 0, 0, dark ? 110 : 60), 2, QPointF(0, 0.5));
    p->setPen(QPen(QColor(0, 0, 0, dark ? 0 : 28), 0.5));
    p->setBrush(enabled ? QColor(Qt::white) : QColor(dark ? 0x8E : 0xF2, dark ? 0x8E : 0xF2, dark ? 0x93 : 0xF2));
    p->drawEllipse(disc);
    p->restore();
}

} // namespace brisma
