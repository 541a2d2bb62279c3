#pragma once

#include "Cadrion/store/ProjectStore.h"
#include "Cadrion/store/SyncQueue.h"
#include "Cadrion/sync/CloudSyncStatus.h"
#include "Cadrion/sync/RecordNames.h"
#include "Cadrion/sync/Sidecar.h"
#include "Cadrion/sync/SyncBackend.h"
#include "Cadrion/sync/SyncEngineDelegate.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>

namespace brisma {

// The sync controller: mirrors the store's projects and their media to the user's server through a sync
// engine, keeps the engine's state in "CloudSyncState.json" beside the projects, and shows the status and
// the restore progress. One process-wide instance (shared()) is the application's; tests make their own
// with a root folder and a backend of theirs. GUI thread only. Events of an engine that was stopped or
// replaced are ignored.
class CloudSync : public QObject, public SyncQueue, public sync::SyncEngineDelegate {
    Q_OBJECT
public:
    static CloudSync& shared();
    // `rootFolder` holds the state file; its parent the older one, moved in once.
    CloudSync(QString rootFolder, std::shared_ptr<sync::SyncBackend> backend, QObject* parent = nullptr);
    ~CloudSync() override;

    // Holds the store weakly and registers with it (and with no other), so its saves and deletions reach
    // this sync; nullptr lets go of the store.
    void attach(ProjectStore* store);
    ProjectStore* store() const { return store_; }

    // Whether a sync engine runs; none does before synchronisation has started.
    bool hasEngine() const { return engine_ != nullptr; }
    sync::SyncEngineApi* engine() const { return engine_.get(); }
    // The record zone holding the records.
    static QString zoneName() { return sync::RecordNames::kZone; }
    static sync::RecordID recordID(const QString& name) { return {zoneName(), name}; }

    // ---- records and sidecar (CloudRecords.cpp) --------------------------------------------------------
    std::optional<sync::Record> buildRecord(const sync::RecordID& id);
    static sync::PendingRecordZoneChange mediaRecordID(const QUuid& project, const QString& fileName,
                                                       sync::PendingRecordZoneChange::Kind kind);
    static std::optional<std::pair<QUuid, QString>> parseMediaRecordName(const sync::RecordID& id);
    sync::Sidecar loadSidecar(const QUuid& project) const;
    void writeSidecar(const sync::Sidecar& sidecar, const QUuid& project) const;
    void rememberSystemFields(const sync::Record& record);
    // "Projects/<UUID>" (empty before a store was attached).
    QString projectFolder(const QUuid& project) const;

    // ---- queue (CloudQueue.cpp) ------------------------------------------------------------------------
    void addPendingRecordSave(const QUuid& projectId) override; // the "Project" record only
    void enqueueSave(const QUuid& projectId) override;          // the "Project" record and new media
    void enqueueMedia(const QUuid& projectId);
    void enqueueAllProjects();
    // After the zone was lost on the server: every project whole and all its media, whatever the sidecars
    // remember.
    void enqueueEverythingAgain();
    void enqueueDelete(const QUuid& projectId) override;
    std::optional<sync::RecordZoneChangeBatch> nextRecordZoneChangeBatch(const sync::SendChangesContext& context,
                                                                         sync::SyncEngineApi& engine) override;

    // ---- applying fetched records (CloudApply.cpp) ------------------------------------------------------
    // Files are copied out of the downloads, never moved; failures are skipped one by one.
    void applyFetchedProject(const sync::Record& record);
    void applyFetchedMedia(const sync::Record& record);
    void applyDeletedMedia(const sync::RecordID& id);

    // ---- events (CloudEvents.cpp) ----------------------------------------------------------------------
    void handleEvent(const sync::SyncEvent& event, sync::SyncEngineApi& engine) override;

    // ---- restore (CloudRestore.cpp) --------------------------------------------------------------------
    // Puts every project the server has and whose recording is missing here into the store with its
    // document and thumbnail, then calls `done` (also when the search failed: then nothing was found).
    void restoreMissingProjects(std::function<void()> done);
    bool restoreProject(const sync::Record& record);
    // A restored project's full record has been applied.
    void restoredProjectArrived(const QUuid& id);
    const QSet<QUuid>& restoreIDs() const { return restoreIDs_; }
    // Runs `work` after `ms`; the restore's waits go through it, so tests can advance a fake clock.
    using Timer = std::function<void(int ms, std::function<void()> work)>;
    void setTimer(Timer timer) { timer_ = std::move(timer); }
    static constexpr int kNothingFoundMs = 6000;
    static constexpr int kFinishedMs = 3000;
    static constexpr int kRestorePage = 200;
    // A downloaded thumbnail larger than this is no thumbnail and is not taken.
    static constexpr qint64 kThumbnailLimit = 16 << 20;

    // ---- observable state shown by the interface (CloudSyncState.cpp) -----------------------------------
    // Whether syncing is wanted: the user default "iCloudSync", true when absent or not a Bool.
    bool isEnabled() const { return enabled_; }
    // Stores the value (signalling a change only), writes "iCloudSync", then starts or stops syncing.
    void setEnabled(bool enabled);
    const CloudSyncStatus& status() const { return status_; }
    const CloudSyncRestore& restore() const { return restore_; }
    // Set by the sync itself; equal values are stored silently.
    void setStatus(const CloudSyncStatus& status);
    void setRestore(const CloudSyncRestore& restore);
    // Why there is no account, as the last account check said (empty until one ran).
    const QString& accountSentence() const { return accountSentence_; }
    // What the interface shows without an account: how to set one up, or why the server refused.
    QString noAccountSentence() const;

    // ---- starting and stopping (CloudSync.cpp) ---------------------------------------------------------
    // Starts synchronising the attached store, unless syncing is off, already started, no store is
    // attached, or the program was launched with "-CadrionUISnapshots".
    void start();
    // Releases the engine; the status becomes off.
    void stop();
    bool isStarted() const { return hasEngine(); }
    // "CloudSyncState.json" in the root folder, after moving an older one from the folder above once.
    QString stateFilePath() const;

    static inline const QString kEnabledKey = QStringLiteral("iCloudSync");
    static inline const QString kSnapshotsArgument = QStringLiteral("-CadrionUISnapshots");
    static inline const QString kStateFileName = QStringLiteral("CloudSyncState.json");

signals:
    void isEnabledChanged(bool enabled);
    void statusChanged();
    void restoreChanged();

private:
    static bool enabledSetting();
    void initialSync(quint64 generation, bool fresh);
    void fetchThenSend(quint64 generation);
    void dropEngine();
    bool isCurrent(const sync::SyncEngineApi& engine) const { return engine_.get() == &engine; }
    void handleSent(const sync::SentRecordZoneChanges& sent, sync::SyncEngineApi& engine);
    void refillZone(sync::SyncEngineApi& engine);
    void handleFetched(const sync::FetchedRecordZoneChanges& fetched);
    void searchRestorePage(std::shared_ptr<QList<sync::Record>> gathered, std::optional<QString> cursor,
                           std::function<void(QList<sync::Record>)> done);
    void restoreGathered(const QList<sync::Record>& records);
    void setRestoreThenIdle(const CloudSyncRestore& restore, int ms);
    static void replaceThumbnail(const QString& download, const QString& folder);

    QString root_;
    std::shared_ptr<sync::SyncBackend> backend_;
    QPointer<ProjectStore> store_;
    QString projectsFolder_;
    std::unique_ptr<sync::SyncEngineApi> engine_;
    quint64 engineGeneration_ = 0;
    QSet<QUuid> restoreIDs_;
    QString accountSentence_;
    Timer timer_;

    CloudSyncStatus status_;
    CloudSyncRestore restore_;
    bool enabled_ = enabledSetting();
};

} // namespace brisma
