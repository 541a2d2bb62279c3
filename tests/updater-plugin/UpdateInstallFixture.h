#pragma once

#include "TestArchive.h"
#include "updates/LoopbackHttpsServer.h"
#include "updates/TestCertificates.h"

#include <QByteArray>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

// Version 1 of a stand-in application installed in a temporary folder with the real updater plug-in, a
// loopback HTTPS server with a throwaway certificate serving the feed and the archive, and a throwaway
// release key. A test shapes the release, publishes it, runs version 1 and reads what happened.
class UpdateInstallFixture {
public:
    // What is published; the defaults make a sound update to version 2.
    struct Release {
        QByteArray version = "2.0";
        QByteArray build = "2";
        QByteArray url;              // default: the archive's address on the download host
        QByteArray archive;          // default: version 2 with the plug-in
        qint64 lengthChange = 0;     // added to the archive's true length in the feed
        bool archiveSignedByOtherKey = false;
        bool feedSignedByOtherKey = false;
        int cutAfter = -1;           // the server drops the download after this many bytes
        QByteArray redirectTo;       // the archive's address answers 302 to this one, which serves it
    };

    UpdateInstallFixture();
    QString setUpError() const { return error_; }

    static inline const QByteArray kArchivePath = "/brisma/releases/Brisma-2.0.tar.gz";
    static inline const QByteArray kFeedPath = "/brisma/releases/feed.json";

    // Version 2 as an archive of the install folder's contents.
    static QByteArray versionTwoArchive();
    static TestArchive versionTwoEntries();
    void publish(const Release& release);

    // Runs the installed program with the report file and waits for it to end; the report's lines.
    QStringList runVersionOne(const QStringList& extraArguments = {});
    // Waits until the report has a line starting `prefix`.
    bool waitForReportLine(const QString& prefix, int timeoutMs);
    QStringList report() const;
    // What `Brisma --version` in the install folder prints; empty when it does not run.
    QString installedVersion() const;
    // The files of the install folder with their sizes, and what else lies beside it.
    QStringList installListing() const;
    QStringList besideInstall() const;
    bool archiveRequested() const;

    QString installFolder() const { return root_.filePath(QStringLiteral("install")); }
    QString defaultsFile() const { return root_.filePath(QStringLiteral("config/Brisma/Brisma.json")); }
    LoopbackHttpsServer& server() const { return *server_; }

private:
    QString error_;
    QTemporaryDir root_;
    std::unique_ptr<TestCertificates> certificates_;
    std::unique_ptr<LoopbackHttpsServer> server_;
    QByteArray secretKey_;
    QByteArray otherSecretKey_;
};
