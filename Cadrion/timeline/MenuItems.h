#pragma once

// Items of the timeline's context menus: a title with one of the application's icons at 20 points, drawn
// in the menu's text colour. GUI thread only.

#include "Cadrion/kit/AppIcon.h"

#include <QIcon>
#include <QString>
#include <functional>

class QAction;
class QMenu;
class QWidget;

namespace brisma {

QIcon menuIcon(AppIcon icon, const QWidget* menu);
// Adds an item that runs `action` when chosen.
QAction* addMenuItem(QMenu* menu, AppIcon icon, const QString& title, std::function<void()> action);

} // namespace brisma
