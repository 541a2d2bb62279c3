#include "Cadrion/sync/CouchSyncBackend.h"

namespace brisma::sync {

CouchSyncBackend::CouchSyncBackend(QString cacheFolder, SyncEngine::Timing timing, SyncCredentials* credentials)
    : m_cacheFolder(std::move(cacheFolder)), m_timing(timing), m_credentials(credentials ? credentials : &m_keychain) {}

std::shared_ptr<SyncContainer> CouchSyncBackend::container() {
    const SyncAccount account = SyncAccount::fromDefaults();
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

} // namespace brisma::sync
