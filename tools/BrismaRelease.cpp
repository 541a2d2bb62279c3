// brisma-release: the maker's side of updates. Makes the release key pair, signs release archives and
// writes the signed feed the updater plug-in reads.
//
//   brisma-release keygen <secret-key-file>
//   brisma-release public-key <secret-key-file>
//   brisma-release feed <secret-key-file> <feed-file> <version> <build> <url> <archive> [<version> …]
//
// The secret key file holds the 64-byte Ed25519 secret key in base64, readable by its owner only; keep it
// off the repository and off the web server.
#include "updater-plugin/UpdateFeed.h"

#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QStringList>

#include <cstdio>

using namespace brisma::updater;

namespace {

// Prints to the error stream, so standard output carries nothing but keys, and returns the exit
// code 1 so that callers can write `return fail(…)`.
int fail(const QString& sentence) {
    std::fprintf(stderr, "brisma-release: %s\n", qPrintable(sentence));
    return 1;
}

// QSaveFile writes to a temporary file and renames it in commit(), so a failed write never leaves
// half a key at `path`.
bool writeSecretly(const QString& path, const QByteArray& bytes, QString* error) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        *error = file.errorString();
        return false;
    }
    // Set before the first byte is written, so the key is at no time in a file with wider
    // permissions.
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(bytes);
    // A failed write() above also shows here: QSaveFile remembers it and commit() returns false.
    if (!file.commit()) {
        *error = file.errorString();
        return false;
    }
    return true;
}

// Gives nothing for a missing file, bad base64 or a wrong length alike, so callers report them all
// with one sentence.
std::optional<QByteArray> readSecretKey(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
    // Trimming drops the line break that keygen adds. The abort option turns a stray character
    // into an error, where the default would skip it.
    const auto decoded = QByteArray::fromBase64Encoding(file.readAll().trimmed(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != 64) return std::nullopt;
    return decoded.decoded;
}

int keygen(const QString& path) {
    if (QFile::exists(path)) return fail(QStringLiteral("%1 exists already; a key is never overwritten.").arg(path));
    const auto [secret, publicKey] = Signing::makeKeyPair();
    QString error;
    // An empty secret means that no pair was made; it is tested first so that no file is written
    // for it.
    if (secret.isEmpty() || !writeSecretly(path, secret.toBase64() + '\n', &error))
        return fail(QStringLiteral("the key could not be written to %1: %2").arg(path, error));
    // The public key is printed only once the secret is stored, so a printed key has its secret on
    // disk.
    std::printf("%s\n", publicKey.toBase64().constData());
    return 0;
}

// `releases` is a flat list in groups of four. Eight strings make two releases, starting at 0 and
// 4; five strings are refused before any archive is opened.
int feed(const QString& keyPath, const QString& feedPath, const QStringList& releases) {
    const std::optional<QByteArray> secret = readSecretKey(keyPath);
    if (!secret) return fail(QStringLiteral("%1 is not a secret key made by keygen.").arg(keyPath));
    if (releases.isEmpty() || releases.size() % 4 != 0)
        return fail(QStringLiteral("each release takes a version, a build, an address and an archive."));
    UpdateFeed list;
    for (qsizetype i = 0; i < releases.size(); i += 4) {
        FeedRelease release;
        release.version = releases[i];
        release.build = releases[i + 1];
        // Strict mode makes a malformed address invalid, where Qt's default would try to correct
        // it.
        release.url = QUrl(releases[i + 2], QUrl::StrictMode);
        if (!release.url.isValid() || release.url.scheme() != QLatin1String("https"))
            return fail(QStringLiteral("%1 is not an https address.").arg(releases[i + 2]));
        QFile archive(releases[i + 3]);
        if (!archive.open(QIODevice::ReadOnly)) return fail(QStringLiteral("%1 can't be read.").arg(releases[i + 3]));
        // Length and signature come from the same bytes in memory, so they agree even if the file
        // changes meanwhile. The largest archive has to fit in memory.
        const QByteArray bytes = archive.readAll();
        release.length = bytes.size();
        release.signature = Signing::sign(bytes, *secret);
        list.releases.append(release);
    }
    // Reached only after every archive has been read and signed, so an error in any release leaves
    // an existing feed file as it was. The feed is signed with the same key as the archives.
    QSaveFile out(feedPath);
    if (!out.open(QIODevice::WriteOnly) || out.write(list.sign(*secret)) < 0 || !out.commit())
        return fail(QStringLiteral("the feed could not be written to %1: %2").arg(feedPath, out.errorString()));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments().mid(1);
    // value() gives an empty string when there are no arguments, so a bare call matches no command
    // and ends at the usage text.
    const QString command = arguments.value(0);
    if (command == u"keygen" && arguments.size() == 2) return keygen(arguments[1]);
    if (command == u"public-key" && arguments.size() == 2) {
        // The public key is derived from the secret, so it can be printed again at any time
        // without having been kept.
        const std::optional<QByteArray> secret = readSecretKey(arguments[1]);
        if (!secret) return fail(QStringLiteral("%1 is not a secret key made by keygen.").arg(arguments[1]));
        std::printf("%s\n", Signing::publicKeyOf(*secret).toBase64().constData());
        return 0;
    }
    // Three arguments are a feed without releases; feed() turns that away with a more telling
    // sentence than the usage text.
    if (command == u"feed" && arguments.size() >= 3) return feed(arguments[1], arguments[2], arguments.mid(3));
    std::fprintf(stderr,
                 "usage: brisma-release keygen <secret-key-file>\n"
                 "       brisma-release public-key <secret-key-file>\n"
                 "       brisma-release feed <secret-key-file> <feed-file> <version> <build> <url> <archive> [...]\n");
    // Wrong usage exits with 2, which scripts can tell from the 1 of a command that failed.
    return 2;
}
