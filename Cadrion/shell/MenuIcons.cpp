/*
 * Gives menu items icons in the menu's text colour and keeps them right when the colour scheme
 * changes. Each action carries its icon's number as a dynamic property, and a handler on the menu
 * reads it back to draw the icon again just before the menu opens.
 */
#include "Cadrion/shell/MenuIcons.h"

#include "Cadrion/kit/PlainText.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPalette>

namespace brisma {

namespace {

const char* const kIconProperty = "brismaMenuIcon";

QIcon tinted(AppIcon icon, const QWidget* widget) {
    const MenuImage m = menuImage(icon, 20.0, false);
    const QColor color = (widget ? widget->palette() : QApplication::palette()).color(QPalette::WindowText);
    return QIcon(QPixmap::fromImage(colorized(m.image, color)));
}

void recolourOnShow(QMenu* menu) {
    // The property marks a menu that already has the handler. Without it, ten icon actions would
    // connect ten handlers, each recolouring the whole menu.
    if (menu->property("brismaRecolours").toBool()) return;
    menu->setProperty("brismaRecolours", true);
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu] {
        for (QAction* action : menu->actions()) {
            const QVariant icon = action->property(kIconProperty);
            if (icon.isValid()) action->setIcon(tinted(static_cast<AppIcon>(icon.toInt()), menu));
        }
    });
}

} // namespace

// Tints with the application's palette, as no menu is known here. This call alone does not hook up
// the recolouring; addIconAction does that for its menu.
void setMenuIcon(QAction* action, AppIcon icon) {
    action->setProperty(kIconProperty, static_cast<int>(icon));
    action->setIcon(tinted(icon, nullptr));
}

QAction* addIconAction(QMenu* menu, AppIcon icon, const QString& text) {
    QAction* action = menu->addAction(plainMenuText(text));
    setMenuIcon(action, icon);
    recolourOnShow(menu);
    return action;
}

} // namespace brisma
