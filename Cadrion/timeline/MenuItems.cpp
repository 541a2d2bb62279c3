/*
 * Builds menu actions whose icon is tinted once, from the menu's palette at the moment the item is
 * added.
 */
#include "Cadrion/timeline/MenuItems.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPalette>

namespace brisma {

namespace {
constexpr double kMenuIconSize = 20;
}

QIcon menuIcon(AppIcon icon, const QWidget* menu) {
    const QColor color = (menu ? menu->palette() : QApplication::palette()).color(QPalette::WindowText);
    return QIcon(QPixmap::fromImage(colorized(menuImage(icon, kMenuIconSize, false).image, color)));
}

QAction* addMenuItem(QMenu* menu, AppIcon icon, const QString& title, std::function<void()> action) {
    QAction* item = menu->addAction(menuIcon(icon, menu), title);
    // The menu is the connection's context, so the callback goes away with it; an empty action
    // leaves an item that does nothing when chosen.
    QObject::connect(item, &QAction::triggered, menu, [action = std::move(action)] {
        if (action) action();
    });
    return item;
}

} // namespace brisma
