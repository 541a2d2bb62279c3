#pragma once

// Where the password or token of a sync account comes from. The application's answer is the desktop's
// secret store (KeychainCredentials); a server that asks for no login never reaches it.

#include "Cadrion/sync/SyncAccount.h"

#include <QString>
#include <functional>
#include <optional>

namespace brisma::sync {

class SyncCredentials {
public:
    virtual ~SyncCredentials() = default;
    // Calls `done` once, later, on the GUI thread: the secret, or nothing and a sentence saying why. The
    // caller guards `done` itself against having gone away.
    using Done = std::function<void(std::optional<QString> secret, QString failure)>;
    virtual void lookUp(const SyncAccount& account, Done done) = 0;
};

} // namespace brisma::sync
