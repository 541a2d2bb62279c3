/*
 * Gives a button the prominent look without touching its shortcuts, and toggles a title item that
 * may be null.
 */
#include "Cadrion/kit/MainWindowHelpers.h"

#include "Cadrion/kit/MacButton.h"

#include <QWidget>

namespace brisma {

void prominentButtonStyle(MacButton* button) {
    button->setLook(MacButton::Look::prominent);
}

void hidingToolbarTitle(QWidget* titleItem, bool hidden) {
    if (titleItem) titleItem->setVisible(!hidden);
}

} // namespace brisma
