/*
 * Connects the application to its CouchDB account by handing engines, status questions and queries
 * the container of the current settings. Each of these calls goes through container(), which reads
 * the settings again and reuses the last container while they are the same. Answers come through
 * callbacks that hold on to the container they were asked of.
 */
#include "Cadrion/sync/CouchSyncBackend.h"

namespace brisma::sync {

// Without given credentials the backend uses its own keychain_. Given ones are not owned and must
// outlive their use here.
CouchSyncBackend::CouchSyncBackend(QString cacheFolder, SyncEngine::Timing timing, SyncCredentials* credentials,
                                   AccountSource accountSource)
    : cacheFolder_(std::move(cacheFolder)), timing_(timing), credentials_(credentials ? credentials : &keychain_),
      accountSource_(accountSource ? std::move(accountSource) : AccountSource(&SyncAccount::fromDefaults)) {}

std::shared_ptr<SyncContainer> CouchSyncBackend::container() {
    const SyncAccount account = accountSource_();
    const QString identifier = SyncAccount::containerIdentifier();
    // A change of account or identifier replaces the container; whoever shares the old one keeps
    // it alive.
    if (!container_ || container_->account() != account || container_->identifier() != identifier)
        container_ = std::make_shared<SyncContainer>(identifier, account, credentials_);
    return container_;
}

std::unique_ptr<SyncEngineApi> CouchSyncBackend::makeEngine(std::optional<StateSerialization> state,
                                                            SyncEngineDelegate& delegate) {
    SyncEngine::Configuration config;
    config.container = container();
    config.state = std::move(state);
    // Held by address, so the delegate must stay valid while the engine uses it.
    config.delegate = &delegate;
    config.cacheFolder = cacheFolder_;
    config.timing = timing_;
    return std::make_unique<SyncEngine>(config);
}

void CouchSyncBackend::accountStatus(std::function<void(AccountStatus)> done) {
    std::shared_ptr<SyncContainer> current = container();
    // Capturing the container keeps it alive until the answer, even if the settings change
    // meanwhile. The optional text beside the status is not passed on.
    current->accountStatus([current, done](AccountStatus status, std::optional<QString>) { done(status); });
}

void CouchSyncBackend::queryRecords(const QString& zoneName, const QString& recordType, const QStringList& desiredKeys,
                                    int limit, const std::optional<QString>& cursor,
                                    std::function<void(std::optional<QueryPage>, SyncError)> done) {
    std::shared_ptr<SyncContainer> current = container();
    current->queryRecords(zoneName, recordType, desiredKeys, limit, cursor,
                          [current, done](std::optional<QueryPage> page, SyncError error) { done(std::move(page), error); });
}

} // namespace brisma::sync
