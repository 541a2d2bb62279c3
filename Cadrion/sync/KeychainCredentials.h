#pragma once

// Sync passwords and tokens in the desktop's secret store (the Secret Service or KWallet, through
// QtKeychain): service "Brisma", key "<user>@<server address>". GUI thread.

#include "Cadrion/sync/SyncCredentials.h"

namespace brisma::sync {

class KeychainCredentials : public SyncCredentials {
public:
    static inline const QString kService = QStringLiteral("Brisma");
    void lookUp(const SyncAccount& account, Done done) override;
    // Keeps a secret for the account; `done` gets an empty sentence on success.
    void store(const SyncAccount& account, const QString& secret, std::function<void(QString failure)> done);
};

} // namespace brisma::sync
