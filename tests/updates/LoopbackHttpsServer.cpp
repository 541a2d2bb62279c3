/*
 * Serves scripted answers over TLS and logs the requests it gets. The constructor starts a thread
 * and creates the TlsServer there; each connection gets a QSslSocket that collects bytes until the
 * header block is complete, records the request, looks up the answer by path and passes it to
 * respond. The test's thread and the server's thread share answers_ and requests_, so both are
 * used only under mutex_. port_ is set while the constructor waits and stays 0 when setting up
 * failed.
 */
#include "LoopbackHttpsServer.h"

#include <QFile>
#include <QMetaObject>
#include <QSslCertificate>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpServer>
#include <QTimer>

#include <memory>

namespace {

QByteArray reasonPhrase(int status) {
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 404: return "Not Found";
    default: return "Status";
    }
}

// Parses "GET /path HTTP/1.1" and the header lines that follow.
LoopbackHttpsServer::Request parseRequest(const QByteArray& head) {
    LoopbackHttpsServer::Request request;
    // Splitting at the line feed leaves a carriage return on each line, which trimmed takes off.
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
    // value gives an empty array for a missing index, so a malformed request line yields an empty
    // path instead of an access out of range.
    request.path = first.value(1);
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        // Only the first colon separates: "X-Time: 10:30" becomes "x-time" and "10:30". Lines
        // without a name before the colon are skipped.
        if (colon > 0) request.headers.append({line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed()});
    }
    return request;
}

// Ends in one of three ways: an endless body, a cut body or a complete one. endlessChunk is looked
// at first, so cutAfter has no effect beside it.
void respond(QSslSocket* socket, const LoopbackHttpsServer::Answer& answer) {
    QByteArray head = "HTTP/1.1 " + QByteArray::number(answer.status) + ' ' + reasonPhrase(answer.status) + "\r\n";
    if (!answer.contentType.isEmpty()) head += "Content-Type: " + answer.contentType + "\r\n";
    for (const auto& [name, value] : answer.headers) head += name + ": " + value + "\r\n";
    head += "Connection: close\r\n";
    if (answer.endlessChunk > 0) {
        socket->write(head + "\r\n");
        // The socket owns the timer, so the chunks stop when the client leaves and the socket is
        // deleted.
        auto* drip = new QTimer(socket);
        const QByteArray chunk(answer.endlessChunk, ' ');
        QObject::connect(drip, &QTimer::timeout, socket, [socket, chunk] { socket->write(chunk); });
        drip->start(100);
        return;
    }
    head += "Content-Length: " + QByteArray::number(answer.body.size()) + "\r\n\r\n";
    if (answer.cutAfter >= 0) {
        // The length announced above is that of the whole body: with 1000 bytes and a cutAfter of
        // 300, the client is promised 1000 and gets 300.
        socket->write(head + answer.body.left(answer.cutAfter));
        socket->flush();
        // abort discards what is still unsent, so the part body gets 200 ms to go out first.
        QTimer::singleShot(200, socket, [socket] { socket->abort(); });
        return;
    }
    socket->write(head + answer.body);
    // Closes only after the pending bytes are written, unlike abort.
    socket->disconnectFromHost();
}

class TlsServer : public QTcpServer {
public:
    TlsServer(LoopbackHttpsServer* owner, QSslCertificate certificate, QSslKey key)
        : owner_(owner), certificate_(std::move(certificate)), key_(std::move(key)) {}

protected:
    void incomingConnection(qintptr descriptor) override {
        auto* socket = new QSslSocket(this);
        if (!socket->setSocketDescriptor(descriptor)) {
            delete socket;
            return;
        }
        socket->setLocalCertificate(certificate_);
        socket->setPrivateKey(key_);
        // A request may arrive in several pieces, so the bytes and the flag must outlast a single
        // readyRead.
        auto buffer = std::make_shared<QByteArray>();
        auto answered = std::make_shared<bool>(false);
        connect(socket, &QSslSocket::readyRead, socket, [this, socket, buffer, answered] {
            // Whatever follows the first header block, such as a request body, gets no answer of
            // its own.
            if (*answered) return;
            buffer->append(socket->readAll());
            const qsizetype end = buffer->indexOf("\r\n\r\n");
            if (end < 0) return;
            const LoopbackHttpsServer::Request request = parseRequest(buffer->left(end));
            *answered = true;
            // Recorded before the answer is sent, so a client that has its answer can already find
            // the request in requests().
            owner_->record(request);
            respond(socket, owner_->answerFor(request.path));
        });
        connect(socket, &QSslSocket::disconnected, socket, &QObject::deleteLater);
        // A client that gives up on the handshake just goes away.
        connect(socket, &QSslSocket::sslErrors, socket, [socket](const QList<QSslError>&) { socket->abort(); });
        socket->startServerEncryption();
    }

private:
    LoopbackHttpsServer* owner_;
    QSslCertificate certificate_;
    QSslKey key_;
};

QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

LoopbackHttpsServer::LoopbackHttpsServer(const QString& certificateFile, const QString& keyFile) {
    const QSslCertificate certificate(readAll(certificateFile), QSsl::Pem);
    const QSslKey key(readAll(keyFile), QSsl::Ec, QSsl::Pem);
    // Returning here leaves the port at 0 and the thread not started, which is how the destructor
    // knows there is nothing to take down.
    if (certificate.isNull() || key.isNull()) return;
    anchor_ = new QObject;
    anchor_->moveToThread(&thread_);
    thread_.start();
    // The server has to be created on the thread whose event loop will run it. Blocking until that
    // is done makes port_ ready when the constructor returns.
    QMetaObject::invokeMethod(
        anchor_,
        [this, certificate, key] {
            server_ = new TlsServer(this, certificate, key);
            if (server_->listen(QHostAddress::LocalHost, 0)) port_ = server_->serverPort();
        },
        Qt::BlockingQueuedConnection);
}

LoopbackHttpsServer::~LoopbackHttpsServer() {
    if (!thread_.isRunning()) return;
    QMetaObject::invokeMethod(
        anchor_,
        [this] {
            // Deleted on its own thread while the event loop still runs; the open sockets are its
            // children and go with it.
            delete server_;
            delete anchor_;
        },
        Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
}

QByteArray LoopbackHttpsServer::url(const QByteArray& path) const {
    return "https://127.0.0.1:" + QByteArray::number(port_) + path;
}

// Replaces an earlier answer for the same path and may be called while the server runs; later
// requests get the new one.
void LoopbackHttpsServer::answer(const QByteArray& path, const Answer& answer) {
    QMutexLocker lock(&mutex_);
    answers_.insert(path, answer);
}

// Hands out a copy made under the lock, so the caller can walk it while new requests are recorded.
QList<LoopbackHttpsServer::Request> LoopbackHttpsServer::requests() const {
    QMutexLocker lock(&mutex_);
    return requests_;
}

LoopbackHttpsServer::Answer LoopbackHttpsServer::answerFor(const QByteArray& path) const {
    QMutexLocker lock(&mutex_);
    Answer notFound;
    notFound.status = 404;
    notFound.contentType = "text/plain";
    notFound.body = "not found";
    return answers_.value(path, notFound);
}

void LoopbackHttpsServer::record(const Request& request) {
    QMutexLocker lock(&mutex_);
    requests_.append(request);
}
