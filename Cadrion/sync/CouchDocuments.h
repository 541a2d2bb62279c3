#pragma once

// How records look on a CouchDB server, and the parsers of the server's answers. A record is a document
// whose `_id` is the record name and whose `_rev` is its change tag; its type is the member "type", its
// text and bytes fields are the members of "fields" (bytes as {"bytes": Base64}), its assets are
// attachments named after their fields. A deletion is a tombstone that keeps "type". A zone is one
// database. Pure functions; any thread. Everything parsed here came from the network: malformed parts are
// dropped, never trusted.

#include "Cadrion/sync/SyncRecord.h"

#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>
#include <optional>

namespace brisma::sync::couch {

// The database of a zone of a container: lower case, a letter first, only a-z 0-9 _ $ ( ) + - inside.
QString databaseName(const QString& containerIdentifier, const QString& zoneName);
// Record names that can be document ids: not empty, no leading "_" (the server's own documents).
bool isUsableRecordName(const QString& name);

// One attachment to send after the document in a multipart request.
struct Upload {
    QString name;
    QString filePath;
    qint64 size = 0;
};

// The body of a PUT that saves `record` over `current` (the server's document, empty for a new one):
// the fields and attachments of `current` stay unless the record sets them. Uploads come in the order of
// the body's "_attachments" (sorted by name), as a multipart request must send them. Nothing when an
// asset's file cannot be read.
struct SaveBody {
    QJsonObject document;
    QList<Upload> uploads;
};
std::optional<SaveBody> saveBody(const Record& record, const QJsonObject& current);
QJsonObject tombstone(const QString& recordType);

// The record a document describes, its assets without files; nothing for a document that is not one.
std::optional<Record> recordFromDocument(const QString& zoneName, const QJsonObject& document);
// The names of a document's attachments (those a record's assets come from).
QList<QString> attachmentNames(const QJsonObject& document);

// One entry of a changes feed.
struct Change {
    QString id;
    QString revision;
    bool deleted = false;
    QString recordType; // from the document or tombstone; may be empty
    QJsonObject document; // with include_docs
};
struct ChangesPage {
    QList<Change> changes;
    QJsonValue lastSequence; // opaque: kept and sent back, never read
    bool more = false;       // the server holds further changes ("pending" > 0)
};
std::optional<ChangesPage> parseChanges(const QJsonObject& answer);

// One page of `_all_docs?include_docs=true`: the ids in key order with their documents (empty when the
// answer carried none or a document that is not the row's).
struct DocumentRow {
    QString id;
    QJsonObject document;
};
struct DocumentsPage {
    QList<DocumentRow> rows;
};
std::optional<DocumentsPage> parseAllDocs(const QJsonObject& answer);

} // namespace brisma::sync::couch
