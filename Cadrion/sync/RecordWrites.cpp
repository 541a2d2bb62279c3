/*
 * Saves and deletes single records as chains of asynchronous requests, each step started by the
 * answer to the one before. A save with a change tag first fetches the document, compares
 * revisions and then writes the merged body; one without a tag writes at once. Refused writes lead
 * to a further request that finds out what the server holds now. The handlers here watch the
 * connection through a QPointer and stop without calling back once it is gone.
 */
#include "Cadrion/sync/RecordWrites.h"

#include "Cadrion/sync/CouchDocuments.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QPointer>

namespace brisma::sync {

namespace {

// Counts the first try too, so a deletion is repeated at most twice after conflicts.
constexpr int kDeleteAttempts = 3;

SaveOutcome failure(SyncError::Code code) { return {std::nullopt, SyncError::of(code), std::nullopt}; }

// A record we hold a revision of is not on the server: deleted since (unknownItem), or never held by the
// zone's database, which then was deleted and made anew (zoneNotFound, as when there is none). Only the
// database's list of ids tells the two apart: it keeps a deleted record's row.
void answerGone(CouchConnection* connection, const QString& database, const RecordID& id,
                std::function<void(SaveOutcome)> done) {
    // The "keys" parameter of _all_docs is a JSON array, here with the one record name, and is
    // encoded for the query.
    const QString keys = QString::fromUtf8(QJsonDocument(QJsonArray{id.recordName}).toJson(QJsonDocument::Compact));
    QPointer<CouchConnection> link(connection);
    connection->get(CouchConnection::encode(database) + QStringLiteral("/_all_docs"),
                    QStringLiteral("keys=") + CouchConnection::encode(keys), [link, done](const CouchAnswer& a) {
        if (!link) return;
        if (!a.ok()) return done({std::nullopt, a.error(false), std::nullopt});
        // A name the database never held gives a row with the error "not_found"; a deleted one
        // gives a row without an error. An answer with no rows ends as unknownItem too.
        const QJsonObject row = a.body.value("rows").toArray().at(0).toObject();
        const bool neverHeld = row.value("error").toString() == QLatin1String("not_found");
        done(failure(neverHeld ? SyncError::zoneNotFound : SyncError::unknownItem));
    });
}

// The server's current record after a refused write: serverRecordChanged with it, or unknownItem.
void answerConflict(CouchConnection* connection, const QString& database, const Record& record,
                    std::function<void(SaveOutcome)> done) {
    QPointer<CouchConnection> link(connection);
    connection->get(documentPath(database, record.id().recordName), {}, [link, record, done](const CouchAnswer& a) {
        if (!link) return;
        // The record can have been deleted between the refused write and this request.
        if (a.status == 404) return done({std::nullopt, a.error(true), std::nullopt});
        if (!a.ok()) return done({std::nullopt, a.error(true), std::nullopt});
        // The server's record is empty when the document there doesn't describe one, but the code
        // is still serverRecordChanged.
        done({std::nullopt, SyncError::of(SyncError::serverRecordChanged),
              couch::recordFromDocument(record.id().zoneName, a.body)});
    });
}

// `current` must be the document of the revision in the record's change tag, or empty for a record
// without a tag; otherwise the merge would write old fields under a newer revision.
void write(CouchConnection* connection, const QString& database, const Record& record, const QJsonObject& current,
           std::function<void(SaveOutcome)> done) {
    auto body = couch::saveBody(record, current);
    // An asset's file can't be read, so nothing is sent.
    if (!body) return done(failure(SyncError::invalidArguments));
    // Id and revision in the body too: a multipart request carries no other place for them.
    body->document.insert("_id", record.id().recordName);
    // The revision lets CouchDB refuse the write with 409 if someone else wrote after our fetch.
    // Without a tag it is left out, and 409 then means that a document of this name exists.
    if (!record.changeTag().isEmpty()) body->document.insert("_rev", record.changeTag());
    const QString query;
    QPointer<CouchConnection> link(connection);
    auto answered = [link, database, record, done](const CouchAnswer& a) {
        if (!link) return;
        if (a.status == 409) return answerConflict(link, database, record, done);
        if (!a.ok()) return done({std::nullopt, a.error(true), std::nullopt});
        const QString revision = a.body.value("rev").toString();
        if (revision.isEmpty()) return done(failure(SyncError::serverRejectedRequest));
        // The outcome holds the fields that were sent, not those merged in from the server's
        // document.
        Record saved = record;
        saved.setChangeTag(revision);
        done({saved, {}, std::nullopt});
    };
    const QString path = documentPath(database, record.id().recordName);
    // Without files a plain JSON PUT is enough; kept attachments travel in it as stubs.
    if (body->uploads.isEmpty())
        connection->put(path, query, body->document, answered);
    else
        connection->putMultipart(path, query, *body, answered);
}

// Fetches first because the tombstone needs the record type and the write needs the current
// revision. It deletes whatever revision is there, so the caller's change tag plays no part.
void tryDelete(CouchConnection* connection, const QString& database, const RecordID& id, int attemptsLeft,
               std::function<void(DeleteOutcome)> done) {
    QPointer<CouchConnection> link(connection);
    const QString path = documentPath(database, id.recordName);
    connection->get(path, {}, [link, database, id, attemptsLeft, path, done](const CouchAnswer& a) {
        if (!link) return;
        if (a.status == 404) return done({});
        if (!a.ok()) return done({{}, a.error(true)});
        const QString revision = a.body.value("_rev").toString();
        const QString query = QStringLiteral("rev=") + CouchConnection::encode(revision);
        link->put(path, query, couch::tombstone(a.body.value("type").toString()),
                  [link, database, id, attemptsLeft, done](const CouchAnswer& w) {
            if (!link) return;
            // Someone wrote between the fetch and the PUT, so both are done again with the new
            // revision. Starting from 3, conflicts lead to tries with 2 and 1 left; a conflict on
            // the last one is reported as an error.
            if (w.status == 409 && attemptsLeft > 1) return tryDelete(link, database, id, attemptsLeft - 1, done);
            // Gone in the meantime, which is what the caller wanted: no error and no tombstone
            // revision.
            if (w.status == 404) return done({});
            if (!w.ok()) return done({{}, w.error(true)});
            done({w.body.value("rev").toString(), {}});
        });
    });
}

} // namespace

// The joining slash is added after the encoding, so it stays a path separator.
QString documentPath(const QString& database, const QString& recordName) {
    return CouchConnection::encode(database) + QLatin1Char('/') + CouchConnection::encode(recordName);
}

void saveRecord(CouchConnection* connection, const QString& database, const Record& record,
                std::function<void(SaveOutcome)> done) {
    if (!couch::isUsableRecordName(record.id().recordName) || record.recordType().isEmpty())
        return done(failure(SyncError::invalidArguments));
    // With no revision to compare there is nothing to fetch; the server's 409 tells if the name is
    // taken.
    if (record.changeTag().isEmpty()) return write(connection, database, record, {}, std::move(done));
    QPointer<CouchConnection> link(connection);
    connection->get(documentPath(database, record.id().recordName), {}, [link, database, record, done](const CouchAnswer& a) {
        if (!link) return;
        // Our tag proves the record once existed, so a missing document needs a second question
        // about why it is missing.
        if (!a.ok() && a.error(true).code == SyncError::unknownItem) return answerGone(link, database, record.id(), done);
        if (!a.ok()) return done({std::nullopt, a.error(true), std::nullopt});
        // With tag "2-a" and the server at "3-b" nothing is written; the caller gets the server's
        // record with its tag and can merge and save again.
        if (a.body.value("_rev").toString() != record.changeTag())
            return done({std::nullopt, SyncError::of(SyncError::serverRecordChanged),
                         couch::recordFromDocument(record.id().zoneName, a.body)});
        write(link, database, record, a.body, done);
    });
}

void deleteRecord(CouchConnection* connection, const QString& database, const RecordID& id,
                  std::function<void(DeleteOutcome)> done) {
    if (!couch::isUsableRecordName(id.recordName)) return done({{}, SyncError::of(SyncError::invalidArguments)});
    tryDelete(connection, database, id, kDeleteAttempts, std::move(done));
}

} // namespace brisma::sync
