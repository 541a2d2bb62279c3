#pragma once

// The HTTP requests of one sync account, over Qt Network. Owns its replies: destroying the connection or
// calling abortAll() aborts them, and their handlers never run afterwards. GUI thread only.

#include "Cadrion/sync/CouchDocuments.h"
#include "Cadrion/sync/SyncAccount.h"
#include "Cadrion/sync/SyncError.h"

#include <QByteArray>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class QNetworkReply;

namespace brisma::sync {

struct CouchAnswer {
    int networkError = 0; // QNetworkReply::NetworkError
    int status = 0;       // HTTP status, 0 without an answer
    QJsonObject body;
    bool ok() const { return status >= 200 && status < 300; }
    QString reason() const { return body.value("reason").toString(); }
    SyncError error(bool onDocument) const {
        return SyncError::of(SyncError::classify(networkError, status, reason(), onDocument));
    }
};

class CouchConnection : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const CouchAnswer&)>;

    explicit CouchConnection(SyncAccount account, QObject* parent = nullptr);
    ~CouchConnection() override;
    const SyncAccount& account() const { return account_; }
    // A password (with the account's user) or a token (without a user); never logged or shown.
    void setSecret(const std::optional<QString>& secret) { secret_ = secret; }
    bool hasSecret() const { return secret_.has_value(); }

    // `path` is below the server address and already percent-encoded; `query` is added as it is.
    void get(const QString& path, const QString& query, Handler done, int timeoutMs = kTimeoutMs);
    // An empty body is sent as no body at all (creating a database takes none).
    void put(const QString& path, const QString& query, const QJsonObject& body, Handler done);
    void remove(const QString& path, Handler done);
    // A document followed by its attachments in one multipart/related request, streamed from the files.
    void putMultipart(const QString& path, const QString& query, const couch::SaveBody& body, Handler done);
    // Streams an answer's body into `filePath`; the answer's body is empty.
    void download(const QString& path, const QString& query, const QString& filePath, Handler done);
    // Aborts every request; no handler of them runs.
    void abortAll();
    // Answers that are still awaited.
    int pendingRequests() const;

    static QString encode(const QString& pathSegment);
    static constexpr int kTimeoutMs = 30000;

private:
    QNetworkRequest request(const QString& path, const QString& query, int timeoutMs) const;
    void finish(QNetworkReply* reply, Handler done);

    SyncAccount account_;
    std::optional<QString> secret_;
    QNetworkAccessManager network_;
};

} // namespace brisma::sync
