#include "Cadrion/shell/UIDriver.h"

namespace brisma {

UIDriver& UIDriver::shared() {
    static UIDriver* instance = new UIDriver;
    return *instance;
}

void UIDriver::setCommand(const std::optional<DriverCommand>& command) {
    // Two absent values are equal, absent and present differ, two commands compare by their equality.
    if (command_ == command) return;
    command_ = command;
    emit commandChanged();
}

void UIDriver::setActive(bool active) {
    if (active_ == active) return;
    active_ = active;
    emit activeChanged(active);
}

} // namespace brisma
