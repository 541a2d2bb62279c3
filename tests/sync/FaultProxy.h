#pragma once

// A loopback proxy in front of a test server that can be taken down (connections refused) or made to
// answer every request with one HTTP status, and brought back.

#include <QTcpServer>
#include <QTcpSocket>
#include <QPointer>

namespace brisma::sync::testing {

class FaultProxy : public QObject {
public:
    explicit FaultProxy(quint16 targetPort) : m_target(targetPort) {
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* client = m_server.nextPendingConnection()) accept(client);
        });
        up();
    }
    quint16 port() const { return m_port; }
    QString address() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }

    // Refuses connections and drops those open.
    void down() {
        m_server.close();
        for (QTcpSocket* s : findChildren<QTcpSocket*>()) s->abort();
    }
    void up() {
        if (!m_server.isListening()) m_server.listen(QHostAddress::LocalHost, m_port);
        m_port = m_server.serverPort();
        m_status = 0;
    }
    // Answers every request with `status` (0: pass them through again); connections kept open from before
    // are dropped, so no request slips past on them.
    void answerWith(int status) {
        m_status = status;
        if (status)
            for (QTcpSocket* s : findChildren<QTcpSocket*>()) s->abort();
    }
    int refusedRequests() const { return m_refused; }

private:
    void accept(QTcpSocket* client) {
        client->setParent(this);
        if (m_status) {
            const int status = m_status;
            connect(client, &QTcpSocket::readyRead, client, [this, client, status] {
                client->readAll();
                ++m_refused;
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
        upstream->connectToHost(QHostAddress::LocalHost, m_target);
    }

    QTcpServer m_server;
    quint16 m_target;
    quint16 m_port = 0;
    int m_status = 0;
    int m_refused = 0;
};

} // namespace brisma::sync::testing
