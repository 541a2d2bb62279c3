#pragma once

// A PouchDB Server on 127.0.0.1 for one test: in memory, on a port free at start, stopped (and its data
// gone) when the object goes. Installed into the build folder by scripts/setup.
//
// Tests run in parallel, so the port found free can be taken by another test's server before ours binds it;
// ours then exits, but the other one answers on that port. Each server carries its own uuid, and only the
// server that answers with ours counts as started.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QUrl>
#include <QUuid>
#include <functional>

namespace brisma::sync::testing {

// Runs the event loop until `done` holds or `ms` passed; says whether it holds.
inline bool waitUntil(const std::function<bool()>& done, int ms = 20000) {
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

inline QByteArray fileBytes(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// A plain request to the test server: the answer's body, and its status into *status.
inline QByteArray httpRequest(const QByteArray& verb, const QString& url, int* status = nullptr) {
    QNetworkAccessManager network;
    QNetworkReply* reply = network.sendCustomRequest(QNetworkRequest(QUrl(url)), verb);
    waitUntil([&] { return reply->isFinished(); });
    if (status) *status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray body = reply->readAll();
    delete reply;
    return body;
}
inline QByteArray httpGet(const QString& url, int* status = nullptr) { return httpRequest("GET", url, status); }

inline quint16 freePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

class PouchServer {
public:
    // With `adminUser`, the server asks for a login (that admin's, with `adminPassword`).
    explicit PouchServer(const QString& adminUser = {}, const QString& adminPassword = {})
        : uuid_(QUuid::createUuid().toString(QUuid::WithoutBraces)) {
        QString config = QStringLiteral("{\"couchdb\":{\"uuid\":\"%1\"}").arg(uuid_);
        if (!adminUser.isEmpty())
            config += QStringLiteral(",\"admins\":{\"%1\":\"%2\"}").arg(adminUser, adminPassword);
        QFile file(dir_.filePath("config.json"));
        file.open(QIODevice::WriteOnly);
        file.write((config + '}').toUtf8());
        file.close();
        for (int attempt = 0; attempt < 3 && !ready_; ++attempt) start();
    }
    ~PouchServer() {
        process_.kill();
        process_.waitForFinished(5000);
    }
    bool ready() const { return ready_; }
    QString address() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }
    quint16 port() const { return port_; }
    QString log() { return QString::fromUtf8(process_.readAll()); }

private:
    void start() {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
        port_ = freePort();
        process_.setWorkingDirectory(dir_.path());
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start(QStringLiteral(BRISMA_POUCHDB_SERVER),
                        {"--port", QString::number(port_), "--host", "127.0.0.1", "--in-memory", "--no-stdout-logs",
                         "--config", dir_.filePath("config.json"), "--dir", dir_.path()});
        if (!process_.waitForStarted(10000)) return;
        QNetworkAccessManager network;
        bool ours = false;
        ready_ = waitUntil([&] {
            if (process_.state() == QProcess::NotRunning) return true;
            QNetworkReply* reply = network.get(QNetworkRequest(QUrl(address())));
            waitUntil([&] { return reply->isFinished(); }, 2000);
            const bool answered = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
            ours = answered && reply->readAll().contains(uuid_.toUtf8());
            reply->deleteLater();
            if (!answered) QThread::msleep(50);
            return answered;
        }, 20000) && ours && process_.state() == QProcess::Running;
    }

    QString uuid_;
    QTemporaryDir dir_;
    QProcess process_;
    quint16 port_ = 0;
    bool ready_ = false;
};

} // namespace brisma::sync::testing
