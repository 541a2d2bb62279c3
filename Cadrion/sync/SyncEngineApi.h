#pragma once

// What the sync controller uses of a sync engine (SyncEngine, or a recording fake in tests). GUI thread.

#include "Cadrion/sync/SyncEngineState.h"
#include "Cadrion/sync/SyncError.h"

#include <functional>

namespace brisma::sync {

class SyncEngineApi {
public:
    virtual ~SyncEngineApi() = default;
    virtual void start() = 0;
    // No delegate call and no completion handler runs after stop() returns.
    virtual void stop() = 0;
    virtual const SyncEngineState& state() const = 0;
    virtual void addPendingDatabaseChanges(const QList<PendingDatabaseChange>& changes) = 0;
    virtual void addPendingRecordZoneChanges(const QList<PendingRecordZoneChange>& changes) = 0;
    virtual void removePendingRecordZoneChanges(const QList<PendingRecordZoneChange>& changes) = 0;
    using Done = std::function<void(SyncError)>;
    virtual void fetchChanges(Done done = {}) = 0;
    virtual void sendChanges(Done done = {}) = 0;
};

} // namespace brisma::sync
