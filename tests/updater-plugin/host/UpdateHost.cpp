// A stand-in for the application in the update tests, built once as version 1 and once as version 2. It
// loads the real updater plug-in from PlugIns/ beside itself through the application's bridge.
//
//   Brisma --version          prints its version and ends
//   Brisma <report-file>      appends "started <version> <build>"; version 1 then checks for an update,
//                             appends each stage ("stage ready") and error ("error: <sentence>"), reopens when
//                             ready and ends when the update ends it, fails or is dismissed
//   Brisma <report-file> --quit-when-ready   the same, but ends instead of reopening
#include "Cadrion/updates/MacUpdates.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>

#include <cstdio>

namespace {

void report(const QString& path, const QString& line) {
    QFile file(path);
    if (file.open(QIODevice::Append)) file.write(line.toUtf8() + '\n');
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication::setOrganizationName(QStringLiteral("Brisma"));
    QCoreApplication::setApplicationName(QStringLiteral("Brisma"));
    QCoreApplication::setApplicationVersion(QStringLiteral(HOST_VERSION));
    QCoreApplication application(argc, argv);
    application.setProperty("buildNumber", QStringLiteral(HOST_BUILD));
    const QString first = QCoreApplication::arguments().value(1);
    if (first == u"--version") {
        std::printf("%s\n", HOST_VERSION);
        return 0;
    }
    report(first, QStringLiteral("started %1 %2").arg(QStringLiteral(HOST_VERSION), QStringLiteral(HOST_BUILD)));
    if (!HOST_CHECKS) return 0;

    const bool quitWhenReady = QCoreApplication::arguments().value(2) == u"--quit-when-ready";
    brisma::MacUpdates updates;
    QObject::connect(&updates, &brisma::MacUpdates::errorChanged, &application, [&] {
        if (updates.error()) report(first, QStringLiteral("error: ") + *updates.error());
    });
    QObject::connect(&updates, &brisma::MacUpdates::stageChanged, &application, [&] {
        report(first, QStringLiteral("stage ") + updates.stage());
        if (updates.stage() == u"ready" && quitWhenReady) QCoreApplication::exit(0);
        else if (updates.stage() == u"ready") QTimer::singleShot(0, &updates, &brisma::MacUpdates::reopen);
        if (updates.stage() == u"failed" || updates.stage() == u"idle") QCoreApplication::exit(1);
    });
    QTimer::singleShot(0, &updates, &brisma::MacUpdates::checkForUpdates);
    QTimer::singleShot(60000, &application, [&] {
        report(first, QStringLiteral("timed out"));
        QCoreApplication::exit(3);
    });
    return QCoreApplication::exec();
}
