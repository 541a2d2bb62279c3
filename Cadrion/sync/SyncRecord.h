#pragma once

// The values the sync engine moves between the project folders and the server: records with a type, a
// name inside a zone, typed fields and opaque system fields. Pure values; any thread.

#include <QByteArray>
#include <QMap>
#include <QString>
#include <memory>
#include <optional>
#include <variant>

namespace brisma::sync {

// A record's place: its name inside a zone. Names are unique within a zone, whatever the record type.
struct RecordID {
    QString zoneName;
    QString recordName;
    friend bool operator==(const RecordID&, const RecordID&) = default;
    friend bool operator<(const RecordID& a, const RecordID& b) {
        return a.zoneName != b.zoneName ? a.zoneName < b.zoneName : a.recordName < b.recordName;
    }
};

// A file a field refers to. Outgoing, it names a file of the project folder; incoming, a downloaded copy
// that lives as long as some Asset refers to it (callers copy it out, never move it). An asset of a
// server record that was not downloaded has no file.
struct Asset {
    Asset() = default;
    explicit Asset(QString path, std::shared_ptr<const void> owner = {})
        : filePath(std::move(path)), keepAlive(std::move(owner)) {}

    QString filePath;
    std::shared_ptr<const void> keepAlive; // the download's owner; empty for files of our own

    bool hasFile() const { return !filePath.isEmpty(); }
    friend bool operator==(const Asset& a, const Asset& b) { return a.filePath == b.filePath; }
};

using FieldValue = std::variant<QString, QByteArray, Asset>;

// One record. A record made from stored system fields carries no user fields: a save of it sends only
// the fields set afterwards, and the server keeps the others.
class Record {
public:
    Record() = default;
    Record(QString recordType, RecordID id);
    // The record that the archived system fields describe, or nothing when they are broken or foreign.
    static std::optional<Record> fromSystemFields(const QByteArray& systemFields);

    const QString& recordType() const { return type_; }
    const RecordID& id() const { return id_; }
    // The server's change tag (the document revision); empty for a record the server has not seen.
    const QString& changeTag() const { return changeTag_; }
    void setChangeTag(const QString& tag) { changeTag_ = tag; }

    const QMap<QString, FieldValue>& fields() const { return fields_; }
    bool has(const QString& key) const { return fields_.contains(key); }
    void set(const QString& key, FieldValue value) { fields_.insert(key, std::move(value)); }
    void remove(const QString& key) { fields_.remove(key); }
    std::optional<QString> string(const QString& key) const;
    std::optional<QByteArray> bytes(const QString& key) const;
    std::optional<Asset> asset(const QString& key) const;

    // Type, zone, name and change tag as opaque bytes (what the controller keeps in a sidecar).
    QByteArray encodeSystemFields() const;

private:
    QString type_;
    RecordID id_;
    QString changeTag_;
    QMap<QString, FieldValue> fields_;
};

} // namespace brisma::sync
