#pragma once

#include "Cadrion/sync/SyncEvents.h"

namespace brisma::sync {

class SyncEngineApi;

// What a sync engine calls on its owner, always on the GUI thread, one call at a time: a call runs to its
// end before the engine goes on. Inside a call the delegate may add or remove pending changes and stop
// the engine; to drop the engine it must stop it and delete it later (deleteLater), never delete it there.
class SyncEngineDelegate {
public:
    virtual ~SyncEngineDelegate() = default;
    virtual void handleEvent(const SyncEvent& event, SyncEngineApi& engine) = 0;
    // The next batch to send, built from the pending changes the context contains; nothing ends the send.
    virtual std::optional<RecordZoneChangeBatch> nextRecordZoneChangeBatch(const SendChangesContext& context,
                                                                           SyncEngineApi& engine) = 0;
};

} // namespace brisma::sync
