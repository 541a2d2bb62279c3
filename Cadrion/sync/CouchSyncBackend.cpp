#include "Cadrion/sync/CouchSyncBackend.h"

namespace brisma::sync {

CouchSyncBackend::CouchSyncBackend(QString cacheFolder, SyncEngine::Timing timing, SyncCredentials* credentials,
                                   AccountSource accountSource)
    : m_cacheFolder(std::move(cacheFolder)), m_timing(timing), m_credentials(credentials ? credentials : &m_keychain),
      m_accountSource(accountSource ? std::move(accountSource) : AccountSource(&SyncAccount::fromDefaults)) {}

std::shared_ptr<SyncContainer> CouchSyncBackend::container() {
    const SyncAccount account = m_accountSource();
    const QString identifier = SyncAccount::containerIdentifier();
    if (!m_container || m_container->account() != account || m_container->identifier() != identifier)
        m_container = std::make_shared<SyncContainer>(identifier, account, m_credentials);
    return m_container;
}

std::unique_ptr<SyncEngineApi> CouchSyncBackend::makeEngine(std::optional<StateSerialization> state,
                                                            SyncEngineDelegate& delegate) {
    SyncEngine::Configuration config;
    config.container = container();
    config.state = std::move(state);
    config.delegate = &delegate;
    config.cacheFolder = m_cacheFolder;
    config.timing = m_timing;
    return std::make_unique<SyncEngine>(config);
}

void CouchSyncBackend::accountStatus(std::function<void(AccountStatus)> done) {
    std::shared_ptr<SyncContainer> current = container();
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
