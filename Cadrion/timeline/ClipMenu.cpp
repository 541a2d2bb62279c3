/*
 * Builds a fresh menu for one clip from a set of editor callbacks. Each action holds its own copy
 * of one callback plus the clip's index, and checks that the callback is set before calling it.
 * Whether splitting and deleting are enabled is decided once, while the menu is built.
 */
#include "Cadrion/timeline/ClipMenu.h"

#include "Cadrion/model/Formatting.h"
#include "Cadrion/timeline/MenuItems.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>

namespace brisma {

namespace {

QString tr(const char* text) {
    return QCoreApplication::translate("ClipMenu", text);
}

void addSpeedMenu(QMenu* menu, const ClipCommands& commands, qsizetype index, const Clip& clip) {
    QMenu* speeds = menu->addMenu(menuIcon(AppIcon::time, menu), tr("Speed"));
    for (double option : ClipCommands::speedOptions()) {
        QAction* item = speeds->addAction(speedLabel(option));
        if (isCurrentSpeed(clip, option)) item->setIcon(menuIcon(AppIcon::check, speeds));
        // The current option is enabled too: choosing it again still sets the speed.
        QObject::connect(item, &QAction::triggered, speeds, [set = commands.speed, index, option] {
            if (set) set(index, option);
        });
    }
}

} // namespace

bool isCurrentSpeed(const Clip& clip, double option) {
    // A clip without a stored speed matches only 1.0. A stored speed must equal an option exactly,
    // so 1.25 leaves every option unchecked.
    return clip.speed ? *clip.speed == option : option == 1.0;
}

QMenu* makeClipMenu(const ClipCommands& commands, qsizetype index, const Clip& clip, QWidget* parent) {
    auto* menu = new QMenu(parent);
    QAction* split = addMenuItem(menu, AppIcon::trim, tr("Split at Playhead"), [c = commands.split, index] {
        if (c) c(index);
    });
    // An unset canSplit disables the action; calling an empty std::function would throw.
    split->setEnabled(commands.canSplit && commands.canSplit(index));
    addMenuItem(menu, AppIcon::duplicate, tr("Duplicate Clip"), [c = commands.duplicate, index] {
        if (c) c(index);
    });
    addSpeedMenu(menu, commands, index, clip);
    menu->addSeparator();
    QAction* remove = addMenuItem(menu, AppIcon::delete_, tr("Delete Clip"), [c = commands.delete_, index] {
        if (c) c(index);
    });
    remove->setEnabled(commands.canDelete);
    return menu;
}

} // namespace brisma
