#pragma once

#include "Cadrion/kit/AppIcon.h"

#include <QString>

class QAction;
class QMenu;

namespace brisma {

// Adds an item with one of the application's icons; the icon takes the menu's text colour of the scheme
// in force each time the menu opens.
QAction* addIconAction(QMenu* menu, AppIcon icon, const QString& text);
void setMenuIcon(QAction* action, AppIcon icon);

} // namespace brisma
