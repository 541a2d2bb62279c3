#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QString>
#include <QThread>
#include <utility>

class QTcpServer;

// An HTTPS server on 127.0.0.1 at a free port, on a thread of its own (so blocking clients can be tested from
// the test's thread), answering each path as scripted. HTTP/1.1, one request per connection.
class LoopbackHttpsServer {
public:
    struct Answer {
        int status = 200;
        QByteArray contentType = "application/json"; // empty: no Content-Type field
        QByteArray body;
        QList<std::pair<QByteArray, QByteArray>> headers; // Location, Set-Cookie, ...
        // Not 0: no length announced, then this many bytes every 100 ms until the client leaves.
        int endlessChunk = 0;
        // 0 or more: the full length is announced, this many bytes of the body are sent, then the connection
        // is dropped.
        int cutAfter = -1;
    };
    struct Request {
        QByteArray path;
        QList<std::pair<QByteArray, QByteArray>> headers; // names in lower case, in the order sent
    };

    LoopbackHttpsServer(const QString& certificateFile, const QString& keyFile);
    ~LoopbackHttpsServer();

    bool isListening() const { return port_ != 0; }
    quint16 port() const { return port_; }
    // "https://127.0.0.1:<port><path>"
    QByteArray url(const QByteArray& path) const;

    // Unscripted paths get 404.
    void answer(const QByteArray& path, const Answer& answer);
    QList<Request> requests() const;

    // Used by the connections on the server's thread.
    Answer answerFor(const QByteArray& path) const;
    void record(const Request& request);

private:
    QThread thread_;
    QObject* anchor_ = nullptr; // lives on the server's thread
    QTcpServer* server_ = nullptr;
    quint16 port_ = 0;
    mutable QMutex mutex_;
    QMap<QByteArray, Answer> answers_;
    QList<Request> requests_;
};
