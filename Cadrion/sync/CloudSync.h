#pragma once

#include "Cadrion/store/ProjectStore.h"
#include "Cadrion/store/SyncQueue.h"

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
};

} // namespace brisma
