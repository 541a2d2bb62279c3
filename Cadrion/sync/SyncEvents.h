#pragma once

// What a sync engine tells its delegate, and what it asks of it. Pure values.

#include "Cadrion/sync/SyncEngineState.h"
#include "Cadrion/sync/SyncError.h"
#include "Cadrion/sync/SyncRecord.h"

#include <QList>
#include <QSet>
#include <functional>
#include <optional>
#include <variant>

namespace brisma::sync {

struct StateUpdate {
    StateSerialization serialization;
};
struct AccountChange {
    enum class Kind { signIn, signOut, switchAccounts };
    Kind kind = Kind::signIn;
};
struct FetchedDatabaseChanges {
    QList<QString> deletedZones;
};
struct DeletedRecord {
    RecordID recordID;
    QString recordType; // kept by the tombstone; may be empty
};
struct FetchedRecordZoneChanges {
    QList<Record> modifications; // assets downloaded
    QList<DeletedRecord> deletions;
};
struct FailedRecordSave {
    Record record; // as sent
    SyncError error;
    std::optional<Record> serverRecord; // with serverRecordChanged: the server's record, assets not downloaded
};
struct SentRecordZoneChanges {
    QList<Record> savedRecords; // the sent fields and the new change tag
    QList<FailedRecordSave> failedRecordSaves;
    QList<RecordID> deletedRecordIDs;
    QList<std::pair<RecordID, SyncError>> failedRecordDeletes;
};
struct SentDatabaseChanges {
    QList<QString> savedZones;
    QList<std::pair<QString, SyncError>> failedZoneSaves;
    QList<QString> deletedZones;
};
struct WillFetchChanges {};
struct DidFetchChanges {};
struct WillSendChanges {};
struct DidSendChanges {};

using SyncEvent = std::variant<StateUpdate, AccountChange, FetchedDatabaseChanges, FetchedRecordZoneChanges,
                               SentRecordZoneChanges, SentDatabaseChanges, WillFetchChanges, DidFetchChanges,
                               WillSendChanges, DidSendChanges>;

// Which pending changes a send may take now: all zones, less those already tried in this send.
struct SendChangesContext {
    QList<PendingRecordZoneChange> alreadyTried;
    bool contains(const PendingRecordZoneChange& change) const { return !alreadyTried.contains(change); }
};

// The changes one request round sends, in the order of the pending changes they came from.
struct RecordZoneChangeBatch {
    QList<Record> recordsToSave;
    QList<RecordID> recordIDsToDelete;

    static constexpr int kMaximumChanges = 16;
    // Up to kMaximumChanges of `changes`; a save whose record `provider` cannot give is left out. Nothing
    // when no change remains.
    static std::optional<RecordZoneChangeBatch> make(const QList<PendingRecordZoneChange>& changes,
                                                     const std::function<std::optional<Record>(const RecordID&)>& provider);
};

} // namespace brisma::sync
