/*
 * Requests the attachments of a record without waiting between them, and gathers the answers in
 * one shared state that the callbacks keep alive. Each good answer puts a file-backed asset into
 * the record. The last answer, good or bad, hands the record and the first failure to the caller.
 */
#include "Cadrion/sync/AssetDownloads.h"

#include <QDir>
#include <QFile>
#include <QUuid>
#include <memory>

namespace brisma::sync {

namespace {

// Removes a downloaded file once no record refers to it any more.
struct DownloadedFile {
    QString path;
    ~DownloadedFile() { QFile::remove(path); }
};

struct Fill {
    Record record;
    int waiting = 0;
    SyncError failure;
    std::function<void(Record, SyncError)> done;
};

} // namespace

QString AssetDownloads::nextPath() {
    QDir().mkpath(cacheFolder_);
    return QDir(cacheFolder_).filePath(QStringLiteral("asset-%1-%2")
                                            .arg(QUuid::createUuid().toString(QUuid::Id128))
                                            .arg(++counter_));
}

void AssetDownloads::fill(CouchConnection* connection, const QString& database, Record record,
                          const QStringList& names, std::function<void(Record, SyncError)> done) {
    auto fill = std::make_shared<Fill>();
    fill->record = std::move(record);
    fill->done = std::move(done);
    fill->waiting = int(names.size());
    if (names.isEmpty()) {
        // Queued on the connection, so `done` never runs inside fill() and is dropped if the
        // connection goes first.
        QMetaObject::invokeMethod(connection, [fill] { fill->done(fill->record, {}); }, Qt::QueuedConnection);
        return;
    }
    const QString documentPath =
        CouchConnection::encode(database) + QLatin1Char('/') + CouchConnection::encode(fill->record.id().recordName);
    // The change tag pins each attachment to the record's own revision, so fields and files belong
    // together.
    const QString query = QStringLiteral("rev=") + CouchConnection::encode(fill->record.changeTag());
    for (const QString& name : names) {
        auto file = std::make_shared<DownloadedFile>(DownloadedFile{nextPath()});
        connection->download(documentPath + QLatin1Char('/') + CouchConnection::encode(name), query, file->path,
                             [fill, name, file](const CouchAnswer& answer) {
                                 if (answer.ok())
                                     fill->record.set(name, Asset{file->path, file});
                                 else if (!fill->failure)
                                     fill->failure = answer.error(true);
                                 // With three names the count goes 3, 2, 1, 0. Failures count too,
                                 // so `done` runs once, perhaps with a partly filled record.
                                 if (--fill->waiting == 0) fill->done(fill->record, fill->failure);
                             });
    }
}

} // namespace brisma::sync
