#pragma once

// What a sync engine has yet to do and how far it has read the server: pending zone and record changes
// in the order they were added (without duplicates), the change token of every zone, the last account and
// the revisions it wrote itself. Serialised as an opaque JSON object that a new engine continues from.
// A plain value; the engine owns one and uses it on the GUI thread.

#include "Cadrion/sync/SyncRecord.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QMap>
#include <QString>
#include <optional>

namespace brisma::sync {

struct PendingDatabaseChange {
    enum class Kind { saveZone, deleteZone };
    Kind kind = Kind::saveZone;
    QString zoneName;
    friend bool operator==(const PendingDatabaseChange&, const PendingDatabaseChange&) = default;
};

struct PendingRecordZoneChange {
    enum class Kind { saveRecord, deleteRecord };
    Kind kind = Kind::saveRecord;
    RecordID recordID;
    static PendingRecordZoneChange save(RecordID id) { return {Kind::saveRecord, std::move(id)}; }
    static PendingRecordZoneChange remove(RecordID id) { return {Kind::deleteRecord, std::move(id)}; }
    friend bool operator==(const PendingRecordZoneChange&, const PendingRecordZoneChange&) = default;
};

// The opaque form of a state: what the controller writes to its state file and hands back.
struct StateSerialization {
    QJsonObject data;
    friend bool operator==(const StateSerialization&, const StateSerialization&) = default;
};

class SyncEngineState {
public:
    SyncEngineState() = default;
    // Nothing when the serialization is not one this engine wrote (then the caller starts afresh).
    static std::optional<SyncEngineState> fromSerialization(const StateSerialization& serialization);
    StateSerialization serialization() const;

    const QList<PendingDatabaseChange>& pendingDatabaseChanges() const { return databaseChanges_; }
    const QList<PendingRecordZoneChange>& pendingRecordZoneChanges() const { return recordChanges_; }
    bool hasPendingChanges() const { return !databaseChanges_.isEmpty() || !recordChanges_.isEmpty(); }

    // A change already pending stays where it is; a change of the other kind for the same zone or record
    // is replaced, so the last word counts. Each says whether anything changed.
    bool add(const QList<PendingDatabaseChange>& changes);
    bool add(const QList<PendingRecordZoneChange>& changes);
    bool remove(const QList<PendingDatabaseChange>& changes);
    bool remove(const QList<PendingRecordZoneChange>& changes);

    // Zones this engine fetches: those saved through it or fetched before.
    const QList<QString>& zones() const { return zones_; }
    void addZone(const QString& zoneName);
    void forgetZone(const QString& zoneName); // drops its token too
    QJsonValue changeToken(const QString& zoneName) const { return tokens_.value(zoneName); }
    void setChangeToken(const QString& zoneName, const QJsonValue& token);

    // The account the state belongs to (empty: none yet).
    const QString& account() const { return account_; }
    void setAccount(const QString& account) { account_ = account; }

    // The revision this engine last wrote for a record, so that the change feed's echo of it is skipped.
    QString ownRevision(const RecordID& id) const { return ownRevisions_.value(key(id)); }
    void setOwnRevision(const RecordID& id, const QString& revision);
    void clearOwnRevision(const RecordID& id) { ownRevisions_.remove(key(id)); }

private:
    static QString key(const RecordID& id) { return id.zoneName + QLatin1Char('\n') + id.recordName; }

    QList<PendingDatabaseChange> databaseChanges_;
    QList<PendingRecordZoneChange> recordChanges_;
    QList<QString> zones_;
    QMap<QString, QJsonValue> tokens_;
    QString account_;
    QMap<QString, QString> ownRevisions_;
};

} // namespace brisma::sync
