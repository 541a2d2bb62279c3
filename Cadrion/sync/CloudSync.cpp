// Creation, and starting and stopping syncing.
#include "Cadrion/sync/CloudSync.h"

#include "Cadrion/sync/CouchSyncBackend.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QTimer>

namespace brisma {

CloudSync& CloudSync::shared() {
    // Lives as long as the process, like the store.
    static CloudSync* instance = [] {
        const QString root = ProjectStore::Locations::standard().root;
        return new CloudSync(root, std::make_shared<sync::CouchSyncBackend>(root + QStringLiteral("/SyncCache")));
    }();
    return *instance;
}

CloudSync::CloudSync(QString rootFolder, std::shared_ptr<sync::SyncBackend> backend, QObject* parent)
    : QObject(parent), m_root(std::move(rootFolder)), m_backend(std::move(backend)),
      m_timer([this](int ms, std::function<void()> work) { QTimer::singleShot(ms, this, std::move(work)); }) {}

CloudSync::~CloudSync() {
    if (m_engine) m_engine->stop();
    attach(nullptr);
}

void CloudSync::attach(ProjectStore* store) {
    if (m_store && m_store->syncQueue() == this) m_store->setSyncQueue(nullptr);
    m_store = store;
    if (!store) return;
    m_projectsFolder = store->projectsFolder();
    store->setSyncQueue(this);
}

QString CloudSync::stateFilePath() const {
    const QString current = QDir(m_root).filePath(kStateFileName);
    if (!QFileInfo::exists(current)) {
        const QString older = QFileInfo(m_root).dir().filePath(kStateFileName);
        QDir().mkpath(m_root);
        QFile::rename(older, current); // fails quietly when there is none
    }
    return current;
}

void CloudSync::start() {
    if (!m_enabled || m_engine) return;
    if (!m_store) return;
    if (QCoreApplication::instance() && QCoreApplication::arguments().contains(kSnapshotsArgument)) return;
    setStatus(CloudSyncStatus::syncing());

    std::optional<sync::StateSerialization> state;
    QFile file(stateFilePath());
    if (file.open(QIODevice::ReadOnly)) {
        const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
        if (doc.isObject() && sync::SyncEngineState::fromSerialization({doc.object()})) state = {doc.object()};
    }
    const bool fresh = !state;
    m_engine = m_backend->makeEngine(state, *this);
    const quint64 generation = ++m_engineGeneration;
    if (fresh) {
        m_engine->addPendingDatabaseChanges({{sync::PendingDatabaseChange::Kind::saveZone, zoneName()}});
        enqueueAllProjects();
        setRestore(CloudSyncRestore::checking());
    }
    for (const CadrionProject& project : m_store->projects()) enqueueMedia(project.id);
    // Without a saved state the engine waits for the restore's search, so its first fetch never
    // overtakes it.
    if (!fresh) m_engine->start();
    QTimer::singleShot(0, this, [this, generation, fresh] { initialSync(generation, fresh); });
}

void CloudSync::stop() {
    dropEngine();
    setStatus(CloudSyncStatus::off());
}

// The engine may be the one calling us, so it goes once the call has returned.
void CloudSync::dropEngine() {
    if (!m_engine) return;
    m_engine->stop();
    ++m_engineGeneration;
    QTimer::singleShot(0, qApp, [engine = std::shared_ptr<sync::SyncEngineApi>(std::move(m_engine))] {});
}

// The first pass after a start: the account, then a fetch and a send. It ends as soon as its engine was
// stopped or replaced, so a later start's status is never overwritten.
void CloudSync::initialSync(quint64 generation, bool fresh) {
    if (generation != m_engineGeneration) return;
    QPointer<CloudSync> self(this);
    m_backend->accountStatus([self, generation, fresh](sync::AccountStatus account) {
        if (!self || generation != self->m_engineGeneration) return;
        self->m_accountSentence = account.sentence;
        if (!account.available()) {
            self->setStatus(CloudSyncStatus::noAccount());
            self->setRestore(CloudSyncRestore::idle());
            self->m_engine->start(); // it notices the account coming back
            return;
        }
        // A start without a saved state first brings back the projects missing here.
        if (fresh)
            self->restoreMissingProjects([self, generation] {
                if (!self || generation != self->m_engineGeneration) return;
                self->m_engine->start();
                self->fetchThenSend(generation);
            });
        else
            self->fetchThenSend(generation);
    });
}

void CloudSync::fetchThenSend(quint64 generation) {
    QPointer<CloudSync> self(this);
    m_engine->fetchChanges([self, generation](sync::SyncError) {
        if (!self || generation != self->m_engineGeneration) return;
        self->m_engine->sendChanges([self, generation](sync::SyncError) {
            if (!self || generation != self->m_engineGeneration) return;
            if (self->m_status == CloudSyncStatus::syncing()) self->setStatus(CloudSyncStatus::upToDate());
        });
    });
}

} // namespace brisma
