#include "Cadrion/actions/UIDriver.h"

#include "Cadrion/kit/Observable.h"

namespace brisma {

UIDriver& UIDriver::shared() {
    static UIDriver* instance = new UIDriver;
    return *instance;
}

void UIDriver::setCommand(const std::optional<DriverCommand>& command) {
    // Two absent values are equal, absent and present differ, two commands compare by their equality.
    if (setIfChanged(command_, command)) emit commandChanged();
}

void UIDriver::setActive(bool active) {
    if (setIfChanged(active_, active)) emit activeChanged(active);
}

} // namespace brisma
