#pragma once

class QWidget;

namespace brisma {

// The kit's painted controls draw a focus ring only when focus came from the keyboard (Tab, a
// shortcut), not when a window hands its first control focus or a click does.
void trackKeyboardFocus(QWidget* widget);
bool hasKeyboardFocus(const QWidget* widget);

} // namespace brisma
