#pragma once

#include <QString>
#include <optional>

namespace brisma::updater {

// The updater as its driver uses it (SoftwareUpdater is the real one; tests drive the plug-in with a
// scripted one). GUI thread only.
class Updater {
public:
    virtual ~Updater() = default;
    // Makes the updater ready to check; the sentence why it cannot be, when it cannot.
    virtual std::optional<QString> start() = 0;
    // False while an attempt is checking, downloading, unpacking or installing.
    virtual bool canCheckForUpdates() const = 0;
    // A check the user asked for; what follows arrives through the driver.
    virtual void checkForUpdates() = 0;
};

} // namespace brisma::updater
