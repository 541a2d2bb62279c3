/*
 * Keeps the lists of pending work and turns the whole state into JSON and back. Changes enter the
 * lists through add and leave through remove; zone and record changes share the templates
 * addChanges and removeChanges. serialization writes every part under a version number, and
 * fromSerialization checks each part before it rebuilds the state, mostly through the same methods
 * a running engine calls, so a loaded state keeps the same rules. The two directions must agree on
 * every key and kind name.
 */
#include "Cadrion/sync/SyncEngineState.h"

#include <QJsonArray>

namespace brisma::sync {

namespace {

constexpr int kVersion = 1;

// These words are stored and matched literally by parseDatabaseChange; with one renamed here
// alone, a state holding such a change would no longer load.
QString zoneKindName(PendingDatabaseChange::Kind kind) {
    return kind == PendingDatabaseChange::Kind::saveZone ? QStringLiteral("saveZone") : QStringLiteral("deleteZone");
}

QString recordKindName(PendingRecordZoneChange::Kind kind) {
    return kind == PendingRecordZoneChange::Kind::saveRecord ? QStringLiteral("save") : QStringLiteral("delete");
}

bool nonEmptyString(const QJsonValue& v) { return v.isString() && !v.toString().isEmpty(); }

// A value that is not an object turns into an empty one, so it fails the zone check like an entry
// without a zone.
std::optional<PendingDatabaseChange> parseDatabaseChange(const QJsonValue& value) {
    const QJsonObject o = value.toObject();
    const QString kind = o.value("kind").toString();
    if (!nonEmptyString(o.value("zone"))) return std::nullopt;
    if (kind == QLatin1String("saveZone")) return PendingDatabaseChange{PendingDatabaseChange::Kind::saveZone, o.value("zone").toString()};
    if (kind == QLatin1String("deleteZone")) return PendingDatabaseChange{PendingDatabaseChange::Kind::deleteZone, o.value("zone").toString()};
    return std::nullopt;
}

std::optional<PendingRecordZoneChange> parseRecordChange(const QJsonValue& value) {
    const QJsonObject o = value.toObject();
    if (!nonEmptyString(o.value("zone")) || !nonEmptyString(o.value("name"))) return std::nullopt;
    const RecordID id{o.value("zone").toString(), o.value("name").toString()};
    const QString kind = o.value("kind").toString();
    if (kind == QLatin1String("save")) return PendingRecordZoneChange::save(id);
    if (kind == QLatin1String("delete")) return PendingRecordZoneChange::remove(id);
    return std::nullopt;
}

// Adds each change unless an equal one is pending; one for the same target of another kind gives way.
template <class Change, class SameTarget>
bool addChanges(QList<Change>& pending, const QList<Change>& changes, SameTarget sameTarget) {
    bool changed = false;
    for (const Change& change : changes) {
        if (pending.contains(change)) continue;
        // The replacement goes to the end, not into the old place: with save A, save B pending,
        // adding delete A gives save B, delete A. Adding save B again then changes nothing.
        pending.removeIf([&](const Change& c) { return sameTarget(c, change); });
        pending.append(change);
        changed = true;
    }
    return changed;
}

// Kind counts as well as target: removing save A leaves a pending delete A alone, so settling a
// sent save can't drop a deletion asked for since.
template <class Change> bool removeChanges(QList<Change>& pending, const QList<Change>& changes) {
    return pending.removeIf([&](const Change& c) { return changes.contains(c); }) > 0;
}

} // namespace

bool SyncEngineState::add(const QList<PendingDatabaseChange>& changes) {
    return addChanges(databaseChanges_, changes,
                      [](const auto& a, const auto& b) { return a.zoneName == b.zoneName; });
}

bool SyncEngineState::add(const QList<PendingRecordZoneChange>& changes) {
    return addChanges(recordChanges_, changes,
                      [](const auto& a, const auto& b) { return a.recordID == b.recordID; });
}

bool SyncEngineState::remove(const QList<PendingDatabaseChange>& changes) {
    return removeChanges(databaseChanges_, changes);
}

bool SyncEngineState::remove(const QList<PendingRecordZoneChange>& changes) {
    return removeChanges(recordChanges_, changes);
}

void SyncEngineState::addZone(const QString& zoneName) {
    if (!zones_.contains(zoneName)) zones_.append(zoneName);
}

// Only the zone and its token go; pending changes and own revisions for its records stay. If the
// zone is added again it has no token.
void SyncEngineState::forgetZone(const QString& zoneName) {
    zones_.removeAll(zoneName);
    tokens_.remove(zoneName);
}

void SyncEngineState::setChangeToken(const QString& zoneName, const QJsonValue& token) {
    // Every token needs its zone in the list, because serialization finds tokens by walking the
    // zones and would drop one without a zone.
    addZone(zoneName);
    tokens_.insert(zoneName, token);
}

void SyncEngineState::setOwnRevision(const RecordID& id, const QString& revision) {
    ownRevisions_.insert(key(id), revision);
}

StateSerialization SyncEngineState::serialization() const {
    QJsonArray database, records, zones, own;
    for (const auto& c : databaseChanges_)
        database.append(QJsonObject{{"kind", zoneKindName(c.kind)}, {"zone", c.zoneName}});
    for (const auto& c : recordChanges_)
        records.append(QJsonObject{
            {"kind", recordKindName(c.kind)}, {"zone", c.recordID.zoneName}, {"name", c.recordID.recordName}});
    for (const QString& zone : zones_) {
        QJsonObject z{{"name", zone}};
        // The key is left out when there is no token, which is how the loader tells an unread zone
        // from one with a token.
        if (tokens_.contains(zone)) z.insert("token", tokens_.value(zone));
        zones.append(z);
    }
    for (auto it = ownRevisions_.begin(); it != ownRevisions_.end(); ++it)
        own.append(QJsonArray{it.key(), it.value()});
    return {QJsonObject{{"version", kVersion}, {"databaseChanges", database}, {"recordChanges", records},
                        {"zones", zones}, {"account", account_}, {"ownRevisions", own}}};
}

std::optional<SyncEngineState> SyncEngineState::fromSerialization(const StateSerialization& serialization) {
    const QJsonObject& o = serialization.data;
    // A missing or non-numeric version reads as -1, which never equals kVersion.
    if (o.value("version").toInt(-1) != kVersion) return std::nullopt;
    for (const char* key : {"databaseChanges", "recordChanges", "zones", "ownRevisions"})
        if (!o.value(key).isArray()) return std::nullopt;
    if (!o.value("account").isString()) return std::nullopt;

    // One bad entry rejects the whole state rather than loading part of it. Going through add also
    // drops duplicates and lets the later of two opposite changes win.
    SyncEngineState state;
    for (const QJsonValue& v : o.value("databaseChanges").toArray()) {
        auto change = parseDatabaseChange(v);
        if (!change) return std::nullopt;
        state.add(QList{*change});
    }
    for (const QJsonValue& v : o.value("recordChanges").toArray()) {
        auto change = parseRecordChange(v);
        if (!change) return std::nullopt;
        state.add(QList{*change});
    }
    for (const QJsonValue& v : o.value("zones").toArray()) {
        const QJsonObject z = v.toObject();
        if (!nonEmptyString(z.value("name"))) return std::nullopt;
        const QJsonValue token = z.value("token");
        // Only strings and numbers pass as tokens; an explicit null is not the same as a missing
        // key and is refused.
        if (!token.isUndefined() && !token.isString() && !token.isDouble()) return std::nullopt;
        state.addZone(z.value("name").toString());
        if (!token.isUndefined()) state.setChangeToken(z.value("name").toString(), token);
    }
    for (const QJsonValue& v : o.value("ownRevisions").toArray()) {
        const QJsonArray pair = v.toArray();
        if (pair.size() != 2 || !nonEmptyString(pair[0]) || !nonEmptyString(pair[1])) return std::nullopt;
        // The first string is already the joined form that key() builds, zone and name with a
        // newline between, so it goes into the map directly.
        state.ownRevisions_.insert(pair[0].toString(), pair[1].toString());
    }
    state.account_ = o.value("account").toString();
    return state;
}

} // namespace brisma::sync
