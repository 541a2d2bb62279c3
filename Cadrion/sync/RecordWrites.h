#pragma once

// One record saved or deleted on the server, the way the sync engine promises: a save with a change tag
// is a read-modify-write that keeps the fields it does not set and is refused when the tag is stale
// (serverRecordChanged, with the server's record) or the record is gone (unknownItem), or was never in the
// zone's database, which then is a new one (zoneNotFound, as when there is none); a save without a
// tag creates the record unless one of that name exists (serverRecordChanged). A deletion writes a
// tombstone that keeps the record type; a record already gone counts as deleted. GUI thread; nothing
// runs once the connection is gone.

#include "Cadrion/sync/CouchConnection.h"
#include "Cadrion/sync/SyncRecord.h"

#include <functional>
#include <optional>

namespace brisma::sync {

struct SaveOutcome {
    std::optional<Record> saved; // the sent fields with the new change tag
    SyncError error;
    std::optional<Record> serverRecord;
};
struct DeleteOutcome {
    QString tombstoneRevision; // empty when the record was gone already
    SyncError error;
};

void saveRecord(CouchConnection* connection, const QString& database, const Record& record,
                std::function<void(SaveOutcome)> done);
void deleteRecord(CouchConnection* connection, const QString& database, const RecordID& id,
                  std::function<void(DeleteOutcome)> done);
// The path of a record's document.
QString documentPath(const QString& database, const QString& recordName);

} // namespace brisma::sync
