/*
 * Sends the HTTP requests of one account and hands each outcome to its handler as a CouchAnswer.
 * Every call builds its request with the same address, timeout and authorization rules, then
 * passes the reply to a shared finishing step; downloads have their own, because their bytes go to
 * a file. Replies become direct children of the connection, and that child list is the only record
 * of what is in flight: aborting, counting and destruction all walk it.
 */
#include "Cadrion/sync/CouchConnection.h"

#include <QFile>
#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QUrlQuery>
#include <memory>

namespace brisma::sync {

CouchConnection::CouchConnection(SyncAccount account, QObject* parent)
    : QObject(parent), account_(std::move(account)) {}

// Escapes slashes too, so a name stays one path segment: "a/b" becomes "a%2Fb".
QString CouchConnection::encode(const QString& pathSegment) {
    return QString::fromLatin1(QUrl::toPercentEncoding(pathSegment));
}

QNetworkRequest CouchConnection::request(const QString& path, const QString& query, int timeoutMs) const {
    QUrl url = account_.server;
    // Both halves are already percent-encoded and StrictMode keeps them so; decoding here would
    // turn an escaped slash into a separator. Server path "/couch" and path "zone/a%2Fb" give
    // "/couch/zone/a%2Fb".
    url.setPath(account_.server.path(QUrl::FullyEncoded) + QLatin1Char('/') + path, QUrl::StrictMode);
    if (!query.isEmpty()) url.setQuery(query, QUrl::StrictMode);
    QNetworkRequest request(url);
    request.setTransferTimeout(timeoutMs);
    request.setRawHeader("Accept", "application/json");
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
    if (secret_) {
        // An empty user means the secret is a token; otherwise user and password are joined by a
        // colon and Base64-encoded.
        const QByteArray value = account_.user.isEmpty()
            ? "Bearer " + secret_->toUtf8()
            : "Basic " + (account_.user + QLatin1Char(':') + *secret_).toUtf8().toBase64();
        request.setRawHeader("Authorization", value);
    }
    return request;
}

void CouchConnection::finish(QNetworkReply* reply, Handler done) {
    // The network manager is the reply's first parent. Without this move abortAll(),
    // pendingRequests() and the destructor would not find the reply.
    reply->setParent(this);
    connect(reply, &QNetworkReply::finished, this, [reply, done = std::move(done)] {
        reply->deleteLater();
        CouchAnswer answer;
        answer.networkError = reply->error();
        answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        // An aborted reply is closed and can't be read. A body that is not a JSON object, such as
        // an array, leaves answer.body empty.
        if (reply->isReadable()) answer.body = QJsonDocument::fromJson(reply->readAll()).object();
        done(answer);
    });
}

void CouchConnection::get(const QString& path, const QString& query, Handler done, int timeoutMs) {
    finish(network_.get(request(path, query, timeoutMs)), std::move(done));
}

void CouchConnection::put(const QString& path, const QString& query, const QJsonObject& body, Handler done) {
    QNetworkRequest r = request(path, query, kTimeoutMs);
    if (body.isEmpty()) return finish(network_.put(r, QByteArray()), std::move(done));
    r.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    finish(network_.put(r, QJsonDocument(body).toJson(QJsonDocument::Compact)), std::move(done));
}

void CouchConnection::remove(const QString& path, Handler done) {
    finish(network_.deleteResource(request(path, {}, kTimeoutMs)), std::move(done));
}

void CouchConnection::putMultipart(const QString& path, const QString& query, const couch::SaveBody& body,
                                   Handler done) {
    // The files belong to the multipart and the multipart later to the reply, so they stay open
    // until the upload is over and go with it.
    auto* multipart = new QHttpMultiPart(QHttpMultiPart::RelatedType);
    QHttpPart document;
    document.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    // QJsonObject writes its keys sorted, so body.uploads has to list the attachments in that same
    // order.
    document.setBody(QJsonDocument(body.document).toJson(QJsonDocument::Compact));
    multipart->append(document);
    for (const couch::Upload& upload : body.uploads) {
        auto* file = new QFile(upload.filePath, multipart);
        if (!file->open(QIODevice::ReadOnly)) {
            delete multipart;
            CouchAnswer failed;
            failed.status = 0;
            failed.networkError = QNetworkReply::UnknownContentError;
            // Queued, so the handler never runs before this call has returned, just as with a real
            // reply.
            QMetaObject::invokeMethod(this, [done, failed] { done(failed); }, Qt::QueuedConnection);
            return;
        }
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentTypeHeader,
                       body.document.value("_attachments")[upload.name]["content_type"].toString());
        // Servers match parts by their order, PouchDB servers by the file name.
        part.setRawHeader("Content-Disposition", "attachment; filename=\"" + encode(upload.name).toUtf8() + "\"");
        part.setBodyDevice(file);
        multipart->append(part);
    }
    QNetworkReply* reply = network_.put(request(path, query, kTimeoutMs), multipart);
    multipart->setParent(reply);
    finish(reply, std::move(done));
}

void CouchConnection::download(const QString& path, const QString& query, const QString& filePath, Handler done) {
    auto file = std::make_shared<QFile>(filePath);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        CouchAnswer failed;
        failed.networkError = QNetworkReply::UnknownContentError;
        QMetaObject::invokeMethod(this, [done, failed] { done(failed); }, Qt::QueuedConnection);
        return;
    }
    QNetworkReply* reply = network_.get(request(path, query, kTimeoutMs));
    reply->setParent(this);
    connect(reply, &QNetworkReply::readyRead, this, [reply, file] {
        // Only a 200 body reaches the file. Other bodies stay buffered in the reply until it
        // finishes, where they are parsed for the server's reason.
        if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200) file->write(reply->readAll());
    });
    connect(reply, &QNetworkReply::finished, this, [reply, file, done = std::move(done)] {
        reply->deleteLater();
        CouchAnswer answer;
        answer.networkError = reply->error();
        answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        if (answer.status == 200) {
            file->write(reply->readAll());
            // A failed flush, for example on a full disk, clears the status so that ok() is false
            // despite the server's 200.
            if (!file->flush()) answer.networkError = QNetworkReply::UnknownContentError, answer.status = 0;
        } else {
            answer.body = QJsonDocument::fromJson(reply->readAll()).object();
        }
        // Closed before the handler runs, so it can open or move the finished file.
        file->close();
        done(answer);
    });
}

CouchConnection::~CouchConnection() {
    for (QNetworkReply* reply : findChildren<QNetworkReply*>(Qt::FindDirectChildrenOnly)) {
        // abort() emits finished at once, so disconnecting must come first or the handlers would
        // run.
        reply->disconnect(this);
        reply->abort();
        delete reply; // before the network manager goes
    }
}

void CouchConnection::abortAll() {
    for (QNetworkReply* reply : findChildren<QNetworkReply*>(Qt::FindDirectChildrenOnly)) {
        reply->disconnect(this);
        reply->abort();
        // Deferred, unlike in the destructor, because a reply's own handler may be the caller.
        reply->deleteLater();
    }
}

int CouchConnection::pendingRequests() const {
    int n = 0;
    for (QNetworkReply* reply : findChildren<QNetworkReply*>(Qt::FindDirectChildrenOnly))
        if (reply->isRunning()) ++n;
    return n;
}

} // namespace brisma::sync
