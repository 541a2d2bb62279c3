/*
 * Fills one batch from the pending changes in their order, asking the provider for a record just
 * when a change is a save.
 */
#include "Cadrion/sync/SyncEvents.h"

namespace brisma::sync {

std::optional<RecordZoneChangeBatch> RecordZoneChangeBatch::make(
    const QList<PendingRecordZoneChange>& changes,
    const std::function<std::optional<Record>(const RecordID&)>& provider) {
    RecordZoneChangeBatch batch;
    int taken = 0;
    for (const PendingRecordZoneChange& change : changes) {
        // Saves and deletions share one limit. Changes beyond it are not looked at, and a save
        // without a record takes no place.
        if (taken == kMaximumChanges) break;
        if (change.kind == PendingRecordZoneChange::Kind::deleteRecord) {
            batch.recordIDsToDelete.append(change.recordID);
            ++taken;
        } else if (auto record = provider(change.recordID)) {
            batch.recordsToSave.append(*record);
            ++taken;
        }
    }
    if (taken == 0) return std::nullopt;
    return batch;
}

} // namespace brisma::sync
