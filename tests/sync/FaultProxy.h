#pragma once

// A loopback proxy in front of a test server that can be taken down (connections refused) or made to
// answer every request with one HTTP status, and brought back.

#include <QTcpServer>
#include <QTcpSocket>
#include <QPointer>

namespace brisma::sync::testing {

class FaultProxy : public QObject {
public:
    explicit FaultProxy(quint16 targetPort) : target_(targetPort) {
        connect(&server_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* client = server_.nextPendingConnection()) accept(client);
        });
        up();
    }
    quint16 port() const { return port_; }
    QString address() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }

    // Refuses connections and drops those open.
    void down() {
        server_.close();
        for (QTcpSocket* s : findChildren<QTcpSocket*>()) s->abort();
    }
    void up() {
        if (!server_.isListening()) server_.listen(QHostAddress::LocalHost, port_);
        port_ = server_.serverPort();
        status_ = 0;
    }
    // Answers every request with `status` (0: pass them through again); connections kept open from before
    // are dropped, so no request slips past on them.
    void answerWith(int status) {
        status_ = status;
        if (status)
            for (QTcpSocket* s : findChildren<QTcpSocket*>()) s->abort();
    }
    int refusedRequests() const { return refused_; }

private:
    void accept(QTcpSocket* client) {
        client->setParent(this);
        if (status_) {
            const int status = status_;
            connect(client, &QTcpSocket::readyRead, client, [this, client, status] {
                client->readAll();
                ++refused_;
                const QByteArray body = "{\"error\":\"unavailable\",\"reason\":\"test\"}";
                client->write("HTTP/1.1 " + QByteArray::number(status) + " Test\r\nContent-Type: application/json\r\n"
                              "Connection: close\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body);
                client->disconnectFromHost();
            });
            return;
        }
        // Not the client's child: a child would report its disconnection from inside the client's destructor.
        auto* upstream = new QTcpSocket(this);
        QPointer<QTcpSocket> c(client), u(upstream);
        connect(client, &QTcpSocket::readyRead, upstream, [c, u] { if (u->state() == QAbstractSocket::ConnectedState) u->write(c->readAll()); });
        connect(upstream, &QTcpSocket::connected, client, [c, u] { u->write(c->readAll()); });
        connect(upstream, &QTcpSocket::readyRead, client, [c, u] { c->write(u->readAll()); });
        connect(upstream, &QTcpSocket::disconnected, client, [c] { if (c) c->disconnectFromHost(); });
        // A socket also reports its disconnection from its own destructor: plain QObject slots, no cast.
        connect(client, &QTcpSocket::disconnected, client, &QObject::deleteLater);
        connect(client, &QTcpSocket::disconnected, upstream, &QObject::deleteLater);
        upstream->connectToHost(QHostAddress::LocalHost, target_);
    }

    QTcpServer server_;
    quint16 target_;
    quint16 port_ = 0;
    int status_ = 0;
    int refused_ = 0;
};

} // namespace brisma::sync::testing
