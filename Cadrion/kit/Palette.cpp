/*
 * Maps a light or dark scheme to fixed colours. Callers first work out the scheme from a palette
 * with isDark or isDarkAround, then pass the result to the colour functions, which keep no state.
 * A colour stored by a caller therefore has to be fetched again after a scheme switch.
 */
#include "Cadrion/kit/Palette.h"

#include <QGuiApplication>
#include <QPalette>
#include <QWidget>

namespace brisma {

bool Palette::isDark(const QWidget* widget) {
    const QPalette p = widget ? widget->palette() : QPalette();
    // Dark means the window is darker than its text; equal lightness counts as light.
    return p.color(QPalette::Window).lightness() < p.color(QPalette::WindowText).lightness();
}

bool Palette::isDarkAround(const QWidget* widget) {
    // Skips the widget's own palette, whose WindowText may have been overridden and would distort
    // the comparison.
    const QPalette p =
        widget && widget->parentWidget() ? widget->parentWidget()->palette() : QGuiApplication::palette();
    return p.color(QPalette::Window).lightness() < p.color(QPalette::WindowText).lightness();
}

QColor Palette::record() {
    return QColor(0xFF, 0x3B, 0x30);
}

QColor Palette::background(bool dark) {
    return dark ? QColor(0x1E, 0x1E, 0x1E) : QColor(0xFF, 0xFF, 0xFF);
}

QColor Palette::fill(bool dark) {
    // The same grey at alpha 61/255 (about 0.24) or 31/255 (about 0.12), so whatever lies beneath
    // shows through.
    return dark ? QColor(118, 118, 128, 61) : QColor(118, 118, 128, 31);
}

QColor Palette::separator(bool dark) {
    return dark ? QColor(84, 84, 88, 153) : QColor(60, 60, 67, 74);
}

QColor Palette::raised(bool dark) {
    return dark ? QColor::fromRgbF(0.38f, 0.38f, 0.38f) : QColor(Qt::white);
}

QColor Palette::panelFill(bool dark) {
    QColor c = primary(dark);
    c.setAlphaF(0.055f);
    return c;
}

QColor Palette::primary(bool dark) {
    return dark ? QColor(0xF5, 0xF5, 0xF7) : QColor(0x1D, 0x1D, 0x1F);
}

QColor Palette::secondary(bool dark) {
    return dark ? QColor(235, 235, 245, 153) : QColor(60, 60, 67, 153);
}

QColor Palette::tertiary(bool dark) {
    return dark ? QColor(235, 235, 245, 77) : QColor(60, 60, 67, 77);
}

QColor MacPalette::canvas(bool dark) {
    return dark ? QColor::fromRgbF(0.17f, 0.17f, 0.17f) : QColor::fromRgbF(0.965f, 0.965f, 0.965f);
}

QColor MacPalette::background(bool dark) {
    return Palette::background(dark);
}

} // namespace brisma
