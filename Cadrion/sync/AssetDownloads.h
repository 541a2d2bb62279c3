#pragma once

// Downloads a document's attachments into files of a cache folder, one request each. The files are named
// by a counter, never by the server; each is removed when the last Asset referring to it goes. GUI thread.

#include "Cadrion/sync/CouchConnection.h"
#include "Cadrion/sync/SyncRecord.h"

#include <QMap>
#include <QPointer>
#include <QStringList>
#include <functional>

namespace brisma::sync {

class AssetDownloads {
public:
    explicit AssetDownloads(QString cacheFolder) : cacheFolder_(std::move(cacheFolder)) {}

    // Fills the asset fields `names` of `record` from the document's attachments at the record's change
    // tag, then calls `done` with the first failure (none when all arrived). Nothing runs once
    // `connection` is gone.
    void fill(CouchConnection* connection, const QString& database, Record record, const QStringList& names,
              std::function<void(Record, SyncError)> done);

private:
    QString nextPath();
    QString cacheFolder_;
    quint64 counter_ = 0;
};

} // namespace brisma::sync
