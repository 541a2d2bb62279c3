/*
 * Reads typed fields out of a record and archives its identity as compact JSON. encodeSystemFields
 * and fromSystemFields are a pair: what the first writes, the second checks and turns back into a
 * record without user fields. The typed getters share one pattern and never convert between types.
 */
#include "Cadrion/sync/SyncRecord.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace brisma::sync {

namespace {
// Bumped when the archived form changes; older forms are then rebuilt as new records.
constexpr int kSystemFieldsVersion = 1;
} // namespace

Record::Record(QString recordType, RecordID id) : type_(std::move(recordType)), id_(std::move(id)) {}

// An absent key and a value of another type both give nothing, while an empty string that was set
// comes back as a value.
std::optional<QString> Record::string(const QString& key) const {
    auto it = fields_.find(key);
    if (it == fields_.end() || !std::holds_alternative<QString>(*it)) return std::nullopt;
    return std::get<QString>(*it);
}

std::optional<QByteArray> Record::bytes(const QString& key) const {
    auto it = fields_.find(key);
    if (it == fields_.end() || !std::holds_alternative<QByteArray>(*it)) return std::nullopt;
    return std::get<QByteArray>(*it);
}

std::optional<Asset> Record::asset(const QString& key) const {
    auto it = fields_.find(key);
    if (it == fields_.end() || !std::holds_alternative<Asset>(*it)) return std::nullopt;
    return std::get<Asset>(*it);
}

// User fields are not included, so set them again on the restored record before saving it.
QByteArray Record::encodeSystemFields() const {
    QJsonObject o{{"v", kSystemFieldsVersion}, {"type", type_}, {"zone", id_.zoneName},
                  {"name", id_.recordName}, {"tag", changeTag_}};
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

std::optional<Record> Record::fromSystemFields(const QByteArray& systemFields) {
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(systemFields, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) return std::nullopt;
    const QJsonObject o = doc.object();
    if (o.value("v").toInt(-1) != kSystemFieldsVersion) return std::nullopt;
    for (const char* key : {"type", "zone", "name", "tag"})
        if (!o.value(key).isString()) return std::nullopt;
    const QString type = o.value("type").toString(), zone = o.value("zone").toString();
    const QString name = o.value("name").toString();
    // The tag is not tested here because it may be empty, as for a record never saved; type, zone
    // and name may not.
    if (type.isEmpty() || zone.isEmpty() || name.isEmpty()) return std::nullopt;
    Record record(type, {zone, name});
    record.setChangeTag(o.value("tag").toString());
    return record;
}

} // namespace brisma::sync
