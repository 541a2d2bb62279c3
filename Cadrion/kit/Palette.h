#pragma once

#include <QColor>

class QWidget;

namespace brisma {

// The shared colours of the interface. Dynamic colours are resolved against a scheme: a widget's own
// palette says which one it is drawn in (isDark).
namespace Palette {

bool isDark(const QWidget* widget);
// The scheme a widget's surroundings are drawn in: its parent's palette, or the application's.
bool isDarkAround(const QWidget* widget);

QColor record();              // the record button: the system red
QColor background(bool dark); // the system background
QColor fill(bool dark);       // tiles and the pill picker's track
QColor separator(bool dark);  // hairline borders
QColor raised(bool dark);     // the pill picker's thumb
QColor panelFill(bool dark);  // the primary colour at 0.055, behind grouped controls

// Text colours of the scheme.
QColor primary(bool dark);
QColor secondary(bool dark);
QColor tertiary(bool dark);

} // namespace Palette

// The two window colours of the desktop look.
namespace MacPalette {
QColor canvas(bool dark);     // panels and the detail column
QColor background(bool dark); // the window behind the panels
} // namespace MacPalette

} // namespace brisma
