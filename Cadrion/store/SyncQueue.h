#pragma once

#include <QUuid>

namespace brisma {

// What a store asks of its cloud sync. The sync implements it and registers itself with the one store it
// mirrors (ProjectStore::setSyncQueue), so the store never includes the sync and two stores in one
// process each reach their own sync. Every call returns at once;
// the work happens later in the sync, and none of them reports anything back.
class SyncQueue {
public:
    virtual ~SyncQueue() = default;
    // Marks the project's record as changed, when a sync engine runs (a save or a new thumbnail).
    virtual void addPendingRecordSave(const QUuid& projectId) = 0;
    // Queues the project's media that are not uploaded yet and the removal of those it no longer uses.
    virtual void enqueueSave(const QUuid& projectId) = 0;
    // Queues the removal of the project's records. It reads the project's folder at once, so the caller
    // may remove the folder right after the call.
    virtual void enqueueDelete(const QUuid& projectId) = 0;
};

} // namespace brisma
