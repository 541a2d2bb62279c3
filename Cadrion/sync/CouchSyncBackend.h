#pragma once

#include "Cadrion/sync/KeychainCredentials.h"
#include "Cadrion/sync/SyncBackend.h"
#include "Cadrion/sync/SyncEngine.h"

namespace brisma::sync {

// The user's CouchDB server: the user defaults "syncServer", "syncUser" and "syncContainer", read afresh
// for every engine and account question (or the account `accountSource` gives, for two devices in one
// test), passwords from the desktop's secret store (or `credentials`). Downloads wait in `cacheFolder`.
// GUI thread.
class CouchSyncBackend : public SyncBackend {
public:
    using AccountSource = std::function<SyncAccount()>;
    explicit CouchSyncBackend(QString cacheFolder, SyncEngine::Timing timing = {},
                              SyncCredentials* credentials = nullptr, AccountSource accountSource = {});

    std::unique_ptr<SyncEngineApi> makeEngine(std::optional<StateSerialization> state,
                                              SyncEngineDelegate& delegate) override;
    void accountStatus(std::function<void(AccountStatus)> done) override;
    void queryRecords(const QString& zoneName, const QString& recordType, const QStringList& desiredKeys, int limit,
                      const std::optional<QString>& cursor,
                      std::function<void(std::optional<QueryPage>, SyncError)> done) override;
    // The container of the current settings (made again when they changed).
    std::shared_ptr<SyncContainer> container();

private:
    QString cacheFolder_;
    SyncEngine::Timing timing_;
    KeychainCredentials keychain_;
    SyncCredentials* credentials_;
    AccountSource accountSource_;
    std::shared_ptr<SyncContainer> container_;
};

} // namespace brisma::sync
