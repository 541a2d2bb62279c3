#pragma once

// Where the sync controller gets its engines and its account from: the user's CouchDB server in the
// application (CouchSyncBackend), a recording fake in tests. GUI thread.

#include "Cadrion/sync/SyncContainer.h"
#include "Cadrion/sync/SyncEngineApi.h"
#include "Cadrion/sync/SyncEngineDelegate.h"

#include <functional>
#include <memory>
#include <optional>

namespace brisma::sync {

class SyncBackend {
public:
    virtual ~SyncBackend() = default;
    // A new engine, stopped, continuing from `state` (none: a new state), calling `delegate`.
    virtual std::unique_ptr<SyncEngineApi> makeEngine(std::optional<StateSerialization> state,
                                                      SyncEngineDelegate& delegate) = 0;
    // Calls `done` once, later; the caller guards it against having gone away.
    virtual void accountStatus(std::function<void(AccountStatus)> done) = 0;
    // One page of records of `recordType` in the zone, outside the engine (SyncContainer::queryRecords);
    // `done` is called once, later, with the page or the failure.
    virtual void queryRecords(const QString& zoneName, const QString& recordType, const QStringList& desiredKeys,
                              int limit, const std::optional<QString>& cursor,
                              std::function<void(std::optional<QueryPage>, SyncError)> done) = 0;
};

} // namespace brisma::sync
