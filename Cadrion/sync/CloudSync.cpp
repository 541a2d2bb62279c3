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
    : QObject(parent), root_(std::move(rootFolder)), backend_(std::move(backend)),
      timer_([this](int ms, std::function<void()> work) { QTimer::singleShot(ms, this, std::move(work)); }) {}

CloudSync::~CloudSync() {
    if (engine_) engine_->stop();
    attach(nullptr);
}

void CloudSync::attach(ProjectStore* store) {
    if (store_ && store_->syncQueue() == this) store_->setSyncQueue(nullptr);
    store_ = store;
    if (!store) return;
    projectsFolder_ = store->projectsFolder();
    store->setSyncQueue(this);
}

QString CloudSync::stateFilePath() const {
    const QString current = QDir(root_).filePath(kStateFileName);
    if (!QFileInfo::exists(current)) {
        const QString older = QFileInfo(root_).dir().filePath(kStateFileName);
        QDir().mkpath(root_);
        QFile::rename(older, current); // fails quietly when there is none
    }
    return current;
}

void CloudSync::start() {
    if (!enabled_ || engine_) return;
    if (!store_) return;
    if (QCoreApplication::instance() && QCoreApplication::arguments().contains(kSnapshotsArgument)) return;
    setStatus(CloudSyncStatus::syncing());

    std::optional<sync::StateSerialization> state;
    QFile file(stateFilePath());
    if (file.open(QIODevice::ReadOnly)) {
        const QJsonDocument doc = QJsonDocument::fromJson(file.readAll());
        if (doc.isObject() && sync::SyncEngineState::fromSerialization({doc.object()})) state = {doc.object()};
    }
    const bool fresh = !state;
    engine_ = backend_->makeEngine(state, *this);
    const quint64 generation = ++engineGeneration_;
    if (fresh) {
        engine_->addPendingDatabaseChanges({{sync::PendingDatabaseChange::Kind::saveZone, zoneName()}});
        enqueueAllProjects();
        setRestore(CloudSyncRestore::checking());
    }
    for (const CadrionProject& project : store_->projects()) enqueueMedia(project.id);
    // Without a saved state the engine waits for the restore's search, so its first fetch never
    // overtakes it.
    if (!fresh) engine_->start();
    QTimer::singleShot(0, this, [this, generation, fresh] { initialSync(generation, fresh); });
}

void CloudSync::stop() {
    dropEngine();
    setStatus(CloudSyncStatus::off());
}

// The engine may be the one calling us, so it goes once the call has returned.
void CloudSync::dropEngine() {
    if (!engine_) return;
    engine_->stop();
    ++engineGeneration_;
    QTimer::singleShot(0, qApp, [engine = std::shared_ptr<sync::SyncEngineApi>(std::move(engine_))] {});
}

// The first pass after a start: the account, then a fetch and a send. It ends as soon as its engine was
// stopped or replaced, so a later start's status is never overwritten.
void CloudSync::initialSync(quint64 generation, bool fresh) {
    if (generation != engineGeneration_) return;
    QPointer<CloudSync> self(this);
    backend_->accountStatus([self, generation, fresh](sync::AccountStatus account) {
        if (!self || generation != self->engineGeneration_) return;
        self->accountSentence_ = account.sentence;
        if (!account.available()) {
            self->setStatus(CloudSyncStatus::noAccount());
            self->setRestore(CloudSyncRestore::idle());
            self->engine_->start(); // it notices the account coming back
            return;
        }
        // A start without a saved state first brings back the projects missing here.
        if (fresh)
            self->restoreMissingProjects([self, generation] {
                if (!self || generation != self->engineGeneration_) return;
                self->engine_->start();
                self->fetchThenSend(generation);
            });
        else
            self->fetchThenSend(generation);
    });
}

void CloudSync::fetchThenSend(quint64 generation) {
    QPointer<CloudSync> self(this);
    engine_->fetchChanges([self, generation](sync::SyncError) {
        if (!self || generation != self->engineGeneration_) return;
        self->engine_->sendChanges([self, generation](sync::SyncError) {
            if (!self || generation != self->engineGeneration_) return;
            if (self->status_ == CloudSyncStatus::syncing()) self->setStatus(CloudSyncStatus::upToDate());
        });
    });
}

} // namespace brisma
