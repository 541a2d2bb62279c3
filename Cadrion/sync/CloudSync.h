#pragma once

#include "Cadrion/store/ProjectStore.h"
#include "Cadrion/store/SyncQueue.h"
#include "Cadrion/sync/CloudSyncStatus.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>

namespace brisma {

// The one sync controller of the process: mirrors projects and their media to the user's server. Making it
// starts no synchronisation. Until an engine runs, every request of the store is dropped.
class CloudSync : public QObject, public SyncQueue {
    Q_OBJECT
public:
    static CloudSync& shared();

    // Holds the store weakly and registers with it, so its saves and deletions reach the sync.
    void attach(ProjectStore* store);
    ProjectStore* store() const { return m_store; }

    // Whether a sync engine runs; none does before synchronisation has started.
    bool hasEngine() const { return m_engineRunning; }
    // The record zone holding one "Project" record per project.
    static QString zoneName() { return QStringLiteral("Projects"); }

    void addPendingRecordSave(const QUuid& projectId) override;
    void enqueueSave(const QUuid& projectId) override;
    void enqueueDelete(const QUuid& projectId) override;

private:
    CloudSync() = default;

    QPointer<ProjectStore> m_store;
    bool m_engineRunning = false;

    // ---- observable state shown by the interface (CloudSyncState.cpp) -----------------------------------
public:
    // Whether syncing is wanted: the user default "iCloudSync", true when absent or not a Bool.
    bool isEnabled() const { return m_enabled; }
    // Stores the value (signalling a change only), writes "iCloudSync", then starts or stops syncing.
    void setEnabled(bool enabled);
    const CloudSyncStatus& status() const { return m_status; }
    const CloudSyncRestore& restore() const { return m_restore; }
    // Set by the sync itself; equal values are stored silently.
    void setStatus(const CloudSyncStatus& status);
    void setRestore(const CloudSyncRestore& restore);

    // Starts synchronising the attached store, unless syncing is off, already started, or the program was
    // launched with "-CadrionUISnapshots". Until the engine is built in, starting leaves the status off.
    void start();
    // Releases the engine; the status becomes off.
    void stop();
    bool isStarted() const { return m_started; }

    static inline const QString kEnabledKey = QStringLiteral("iCloudSync");
    static inline const QString kSnapshotsArgument = QStringLiteral("-CadrionUISnapshots");

signals:
    void isEnabledChanged(bool enabled);
    void statusChanged();
    void restoreChanged();

private:
    static bool enabledSetting();

    CloudSyncStatus m_status;
    CloudSyncRestore m_restore;
    bool m_enabled = enabledSetting();
    bool m_started = false;
};

} // namespace brisma
