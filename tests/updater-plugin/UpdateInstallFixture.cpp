/*
 * Sets up a whole update scenario in one temporary folder: install holds version 1, config its
 * settings, and a loopback HTTPS server plays the update site. The constructor makes the
 * certificates, server and keys before the settings, which name the port, the CA file and the
 * public key; a failed step ends it early, so setUpError must be empty before the rest is used.
 * publish scripts the server, runVersionOne starts the installed program against it, and the other
 * methods read the outcome from the report, the folders and the request log.
 */
#include "UpdateInstallFixture.h"

#include "updater-plugin/UpdateFeed.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QThread>

using namespace brisma::updater;

namespace {

// A file that can't be opened gives empty bytes, the same as an empty file, so a report not
// written yet reads as no lines.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// QFile::copy does not overwrite, so the target must not exist yet. The execute bits are added to
// the permissions the copy already has.
bool copyExecutable(const QString& from, const QString& to) {
    return QFile::copy(from, to) && QFile::setPermissions(to, QFile::permissions(to) | QFile::ExeOwner | QFile::ExeGroup |
                                                                  QFile::ExeOther);
}

} // namespace

UpdateInstallFixture::UpdateInstallFixture() {
    certificates_ = TestCertificates::make(&error_);
    // server_ is still null here, so publish and server() can't be used after this return.
    if (!certificates_) return;
    server_ = std::make_unique<LoopbackHttpsServer>(certificates_->certificateFile(), certificates_->keyFile());
    if (!server_->isListening()) {
        error_ = QStringLiteral("the loopback server did not start");
        return;
    }
    secretKey_ = Signing::makeKeyPair().first;
    // The public half of this key is never put into the settings, so what it signs does not match
    // the key version 1 knows.
    otherSecretKey_ = Signing::makeKeyPair().first;

    QDir root(root_.path());
    if (!root.mkpath(QStringLiteral("install/PlugIns")) || !root.mkpath(QStringLiteral("config/Brisma")) ||
        !copyExecutable(QStringLiteral(UPDATE_HOST_V1), root.filePath(QStringLiteral("install/Brisma"))) ||
        !copyExecutable(QStringLiteral(UPDATER_PLUGIN), root.filePath(QStringLiteral("install/PlugIns/libBrismaUpdater.so")))) {
        error_ = QStringLiteral("version 1 could not be installed");
        return;
    }
    // The port is known only once the server listens, which is why the settings are written last.
    const QString host = QStringLiteral("127.0.0.1:%1").arg(server_->port());
    const QJsonObject defaults{
        {QStringLiteral("updateSiteHost"), host},
        {QStringLiteral("updateDownloadHost"), host},
        {QStringLiteral("updateCAFile"), certificates_->caFile()},
        {QStringLiteral("updateFeedURL"), QString::fromLatin1(server_->url(kFeedPath))},
        {QStringLiteral("updatePublicKey"), QString::fromLatin1(Signing::publicKeyOf(secretKey_).toBase64())},
    };
    QFile settings(root.filePath(QStringLiteral("config/Brisma/Brisma.json")));
    if (!settings.open(QIODevice::WriteOnly) || settings.write(QJsonDocument(defaults).toJson()) < 0)
        error_ = QStringLiteral("the settings could not be written");
}

// Gives entries rather than bytes, so a test can add to them or change them before packing. Both
// versions carry the same plug-in binary; only the program differs.
TestArchive UpdateInstallFixture::versionTwoEntries() {
    TestArchive archive;
    archive.add({"./", TestArchive::Kind::folder, {}, {}, 0755})
        .file("./Brisma", readAll(QStringLiteral(UPDATE_HOST_V2)), 0755)
        .add({"./PlugIns/", TestArchive::Kind::folder, {}, {}, 0755})
        .file("./PlugIns/libBrismaUpdater.so", readAll(QStringLiteral(UPDATER_PLUGIN)), 0755);
    return archive;
}

QByteArray UpdateInstallFixture::versionTwoArchive() {
    return versionTwoEntries().bytes();
}

// Publishing again replaces the answers at the feed and archive paths. Each field of the release
// bends one part and leaves the others sound.
void UpdateInstallFixture::publish(const Release& release) {
    // Empty bytes stand for the default archive, so an empty download can't be published this way.
    const QByteArray archive = release.archive.isEmpty() ? versionTwoArchive() : release.archive;
    FeedRelease entry;
    entry.version = QString::fromLatin1(release.version);
    entry.build = QString::fromLatin1(release.build);
    entry.url = QUrl(QString::fromLatin1(release.url.isEmpty() ? server_->url(kArchivePath) : release.url));
    // Only the announced length moves. With an archive of 1000 bytes and a lengthChange of 5, the
    // feed says 1005 while 1000 bytes are served and signed.
    entry.length = archive.size() + release.lengthChange;
    // The signature covers the archive as given, so an archive with odd entries still has a
    // matching one unless the other key is chosen.
    entry.signature = Signing::sign(archive, release.archiveSignedByOtherKey ? otherSecretKey_ : secretKey_);
    UpdateFeed feed;
    feed.releases = {entry};

    LoopbackHttpsServer::Answer feedAnswer;
    feedAnswer.body = feed.sign(release.feedSignedByOtherKey ? otherSecretKey_ : secretKey_);
    server_->answer(kFeedPath, feedAnswer);
    LoopbackHttpsServer::Answer archiveAnswer;
    archiveAnswer.contentType = "application/gzip";
    archiveAnswer.body = archive;
    archiveAnswer.cutAfter = release.cutAfter;
    if (release.redirectTo.isEmpty()) return server_->answer(kArchivePath, archiveAnswer);
    // The server finds answers by path alone, so only the path of the target is scripted; its host
    // and port matter just in the Location field below.
    server_->answer(QUrl(QString::fromLatin1(release.redirectTo)).path(QUrl::FullyEncoded).toLatin1(), archiveAnswer);
    LoopbackHttpsServer::Answer redirect;
    redirect.status = 302;
    redirect.contentType = "text/plain";
    redirect.headers = {{"Location", release.redirectTo}};
    server_->answer(kArchivePath, redirect);
}

QStringList UpdateInstallFixture::runVersionOne(const QStringList& extraArguments) {
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Points the program's settings lookup at the fixture's config folder instead of the user's
    // own.
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), root_.filePath(QStringLiteral("config")));
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(installFolder() + QStringLiteral("/Brisma"), QStringList{root_.filePath(QStringLiteral("report.txt"))} + extraArguments);
    // The program gives up by itself after 60 seconds, so this longer limit is for one that hangs.
    // What it had reported until then is still returned.
    if (!program.waitForFinished(120000)) {
        program.kill();
        program.waitForFinished();
    }
    // The program appends to the report, so after a second run the lines of the first still stand
    // in front.
    return report();
}

QStringList UpdateInstallFixture::report() const {
    return QString::fromUtf8(readAll(root_.filePath(QStringLiteral("report.txt")))).split(u'\n', Qt::SkipEmptyParts);
}

// Reads the file afresh about every 50 ms, so it also sees lines from a program this fixture did
// not start. The thread sleeps in between without running an event loop, and a timeout of 0
// returns false without reading at all.
bool UpdateInstallFixture::waitForReportLine(const QString& prefix, int timeoutMs) {
    const QDeadlineTimer deadline(timeoutMs);
    while (!deadline.hasExpired()) {
        for (const QString& line : report())
            if (line.startsWith(prefix)) return true;
        QThread::msleep(50);
    }
    return false;
}

QString UpdateInstallFixture::installedVersion() const {
    QProcess program;
    program.start(installFolder() + QStringLiteral("/Brisma"), {QStringLiteral("--version")});
    if (!program.waitForFinished(30000) || program.exitCode() != 0) return QString();
    return QString::fromUtf8(program.readAllStandardOutput()).trimmed();
}

// Each line is a relative path, a space and the SHA-256 of the file's bytes. Folders and links
// have nothing after the space, so a changed link target or permission does not show.
QStringList UpdateInstallFixture::installListing() const {
    QStringList listing;
    QDirIterator walk(installFolder(), QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot | QDir::System,
                      QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        const QFileInfo info(walk.next());
        const QString hash = info.isFile() && !info.isSymLink()
                                 ? QString::fromLatin1(QCryptographicHash::hash(readAll(info.filePath()),
                                                                                QCryptographicHash::Sha256).toHex())
                                 : QString();
        listing << QDir(installFolder()).relativeFilePath(info.filePath()) + u' ' + hash;
    }
    // QDirIterator gives no fixed order; sorting lets two listings be compared directly.
    listing.sort();
    return listing;
}

// Leaves out the three names the fixture accounts for, so what remains is extra, such as a release
// prepared for installation. Hidden entries count too.
QStringList UpdateInstallFixture::besideInstall() const {
    QStringList names = QDir(root_.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    names.removeAll(QStringLiteral("install"));
    names.removeAll(QStringLiteral("config"));
    names.removeAll(QStringLiteral("report.txt"));
    return names;
}

// The server logs a request before answering it, so a download that was cut off or redirected
// counts as well.
bool UpdateInstallFixture::archiveRequested() const {
    for (const LoopbackHttpsServer::Request& request : server_->requests())
        if (request.path == kArchivePath) return true;
    return false;
}
