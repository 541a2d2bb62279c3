#pragma once

#include <utility>

namespace brisma {

// The pattern of the application's long-lived state: a QObject used on the GUI thread only, one
// Q_PROPERTY and change signal per field, and setters that return early on an equal value, so views
// hear of real changes only:
//
//     void Hub::setShowAbout(bool v) {
//         if (setIfChanged(showAbout_, v))
//             emit showAboutChanged(v);
//     }
//
// Process-wide instances are created on first use and live until the process ends:
//
//     Hub& Hub::shared() {
//         static Hub* instance = new Hub;  // thread-safe one-time creation
//         return *instance;
//     }
//
// Stores `value` in `field` and says whether that changed anything.
template <typename T, typename U> bool setIfChanged(T& field, U&& value) {
    if (field == value) return false;
    field = std::forward<U>(value);
    return true;
}

} // namespace brisma
