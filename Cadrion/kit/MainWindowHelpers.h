#pragma once

class QWidget;

namespace brisma {

class MacButton;

// The main window's call to action: the accent-filled (bordered-prominent) look.
void prominentButtonStyle(MacButton* button);
// Hides the window toolbar's title item while `hidden` (the sidebar is hidden) and shows it otherwise.
void hidingToolbarTitle(QWidget* titleItem, bool hidden);

} // namespace brisma
