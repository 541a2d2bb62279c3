/*
 * Builds the CouchDB documents for records and reads the server's answers back. Going out,
 * saveBody merges a record into the document fetched before, and its caller still has to add the
 * id and revision. Coming in, parseChanges and parseAllDocs split an answer into entries that keep
 * their raw documents, which recordFromDocument can turn into records. A bad entry is skipped on
 * its own, while an answer without its main array gives nothing.
 */
#include "Cadrion/sync/CouchDocuments.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QMimeDatabase>
#include <algorithm>

namespace brisma::sync::couch {

namespace {

const QString kType = QStringLiteral("type");
const QString kFields = QStringLiteral("fields");
const QString kAttachments = QStringLiteral("_attachments");
const QString kBytes = QStringLiteral("bytes");

// Lower-cases first and then replaces each character outside the allowed set, so "Team.App 1"
// becomes "team_app_1". Characters beyond Latin-1 become "_" as well.
QString mapName(const QString& text) {
    QString out;
    for (QChar c : text.toLower()) {
        const char a = c.toLatin1();
        const bool allowed = (a >= 'a' && a <= 'z') || (a >= '0' && a <= '9') || QStringLiteral("_$()+-").contains(c);
        out += (allowed && a != 0) ? c : QChar('_');
    }
    return out;
}

// Goes by the file's extension and doesn't open the file; an unknown extension gives Qt's default,
// application/octet-stream.
QString contentType(const QString& path) {
    static const QMimeDatabase mimes;
    return mimes.mimeTypeForFile(path, QMimeDatabase::MatchExtension).name();
}

// A string is text; an object whose one member is "bytes" is bytes. Numbers, null, arrays, larger
// objects and broken Base64 give nothing, so recordFromDocument leaves such a field out.
std::optional<FieldValue> parseField(const QJsonValue& value) {
    if (value.isString()) return FieldValue(value.toString());
    const QJsonObject o = value.toObject();
    if (o.size() != 1 || !o.value(kBytes).isString()) return std::nullopt;
    auto decoded = QByteArray::fromBase64Encoding(o.value(kBytes).toString().toLatin1(),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    return FieldValue(*decoded);
}

} // namespace

QString databaseName(const QString& containerIdentifier, const QString& zoneName) {
    QString name = mapName(containerIdentifier) + QLatin1Char('-') + mapName(zoneName);
    // The joining "-" means the name is never empty here, so front() is valid. A container
    // "9.Notes" with zone "Projects" gives "9_notes-projects", then "z9_notes-projects".
    if (!name.front().isLower()) name.prepend(QLatin1Char('z'));
    return name;
}

bool isUsableRecordName(const QString& name) { return !name.isEmpty() && !name.startsWith(QLatin1Char('_')); }

std::optional<SaveBody> saveBody(const Record& record, const QJsonObject& current) {
    // Merging starts from the raw JSON, so a field the record doesn't set survives even when
    // parseField couldn't read it.
    QJsonObject fields = current.value(kFields).toObject();
    QJsonObject attachments;
    const QJsonObject currentAttachments = current.value(kAttachments).toObject();
    for (auto it = currentAttachments.begin(); it != currentAttachments.end(); ++it) {
        if (record.has(it.key())) continue; // replaced, or no longer an asset
        // A stub tells CouchDB to keep the attachment it already stores; one missing from the new
        // document would be removed by the write. Inline data goes, as a stub carries none.
        QJsonObject stub = it.value().toObject();
        stub.remove(QStringLiteral("data"));
        stub.insert(QStringLiteral("stub"), true);
        attachments.insert(it.key(), stub);
    }
    SaveBody body;
    for (auto it = record.fields().begin(); it != record.fields().end(); ++it) {
        if (const auto* text = std::get_if<QString>(&*it)) {
            fields.insert(it.key(), *text);
        } else if (const auto* bytes = std::get_if<QByteArray>(&*it)) {
            fields.insert(it.key(), QJsonObject{{kBytes, QString::fromLatin1(bytes->toBase64())}});
        } else {
            const Asset& asset = std::get<Asset>(*it);
            const QFileInfo info(asset.filePath);
            // One asset without a readable regular file refuses the whole save, not just that
            // field.
            if (!asset.hasFile() || !info.isFile() || !info.isReadable()) return std::nullopt;
            // A name stands either in "fields" or among the attachments. Text that becomes an
            // asset leaves "fields" here; an asset that becomes text lost its stub in the loop
            // above.
            fields.remove(it.key());
            // "follows" announces that the bytes come as a later part of the request. CouchDB
            // relies on "length" to read that part, so the upload carries the same size.
            attachments.insert(it.key(), QJsonObject{{"follows", true}, {"length", double(info.size())},
                                                     {"content_type", contentType(asset.filePath)}});
            body.uploads.append({it.key(), asset.filePath, info.size()});
        }
    }
    // QJsonObject keeps its keys sorted, so this order matches the written "_attachments" whatever
    // order the record's fields came in. Stubs have no part to send.
    std::sort(body.uploads.begin(), body.uploads.end(), [](const Upload& a, const Upload& b) { return a.name < b.name; });
    // Of the old document just the fields and attachments are carried over; other top-level
    // members are not.
    body.document = QJsonObject{{kType, record.recordType()}, {kFields, fields}};
    if (!attachments.isEmpty()) body.document.insert(kAttachments, attachments);
    return body;
}

// Sent with a PUT, so the type can stay in the deleted revision, where parseChanges finds it
// again.
QJsonObject tombstone(const QString& recordType) {
    return QJsonObject{{"_deleted", true}, {kType, recordType}};
}

std::optional<Record> recordFromDocument(const QString& zoneName, const QJsonObject& document) {
    const QJsonValue id = document.value("_id"), rev = document.value("_rev"), type = document.value(kType);
    if (!id.isString() || !isUsableRecordName(id.toString()) || !rev.isString() || rev.toString().isEmpty())
        return std::nullopt;
    if (!type.isString() || type.toString().isEmpty() || document.value("_deleted").toBool()) return std::nullopt;
    Record record(type.toString(), {zoneName, id.toString()});
    record.setChangeTag(rev.toString());
    const QJsonObject fields = document.value(kFields).toObject();
    for (auto it = fields.begin(); it != fields.end(); ++it)
        if (auto value = parseField(it.value())) record.set(it.key(), *value);
    // Attachments come after the fields, so an attachment wins over a field of the same name.
    for (const QString& name : attachmentNames(document)) record.set(name, Asset{});
    return record;
}

QList<QString> attachmentNames(const QJsonObject& document) {
    QList<QString> names;
    const QJsonObject attachments = document.value(kAttachments).toObject();
    for (auto it = attachments.begin(); it != attachments.end(); ++it)
        if (it.value().isObject() && !it.key().isEmpty()) names.append(it.key());
    return names;
}

std::optional<ChangesPage> parseChanges(const QJsonObject& answer) {
    const QJsonValue last = answer.value("last_seq");
    // CouchDB servers give the sequence as a string or as a number, so both pass and the value is
    // kept as it came.
    if (!answer.value("results").isArray() || !(last.isString() || last.isDouble())) return std::nullopt;
    ChangesPage page;
    page.lastSequence = last;
    page.more = answer.value("pending").toDouble() > 0;
    for (const QJsonValue& v : answer.value("results").toArray()) {
        const QJsonObject entry = v.toObject();
        const QJsonArray revisions = entry.value("changes").toArray();
        Change change;
        change.id = entry.value("id").toString();
        change.revision = revisions.isEmpty() ? QString() : revisions.first().toObject().value("rev").toString();
        // Skips the server's own documents, such as those under "_design/", and entries without a
        // revision. The page's last sequence still moves past them.
        if (!isUsableRecordName(change.id) || change.revision.isEmpty()) continue;
        change.deleted = entry.value("deleted").toBool();
        change.document = entry.value("doc").toObject();
        // An entry without a document stays, with an empty record type; one with another id's
        // document is dropped.
        if (!change.document.isEmpty() && change.document.value("_id").toString() != change.id) continue;
        change.recordType = change.document.value(kType).toString();
        page.changes.append(change);
    }
    return page;
}

std::optional<DocumentsPage> parseAllDocs(const QJsonObject& answer) {
    if (!answer.value("rows").isArray()) return std::nullopt;
    DocumentsPage page;
    for (const QJsonValue& v : answer.value("rows").toArray()) {
        const QJsonObject row = v.toObject();
        if (!row.value("id").isString()) continue;
        DocumentRow entry{row.value("id").toString(), row.value("doc").toObject()};
        // The row stays with its id even when its document is null or belongs to another id,
        // unlike in parseChanges. Ids with a leading "_" also stay in the page; recordFromDocument
        // refuses them.
        if (entry.document.value("_id").toString() != entry.id) entry.document = {};
        page.rows.append(entry);
    }
    return page;
}

} // namespace brisma::sync::couch
