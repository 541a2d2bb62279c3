// brisma-release: a key pair made, two archives signed into a feed that the updater opens with the public
// key the tool printed, and refused with any other.
#include "updater-plugin/UpdateFeed.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace brisma::updater;

namespace {

// exitCode stays -1 when the tool does not finish in time, so a timeout never looks like success.
struct ToolRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

ToolRun release(const QStringList& arguments) {
    QProcess tool;
    tool.start(QStringLiteral(RELEASE_TOOL), arguments);
    ToolRun run;
    if (!tool.waitForFinished(30000)) return run;
    run.exitCode = tool.exitCode();
    // Trimmed because the printed key is decoded and compared as bare text, without the line end.
    run.out = tool.readAllStandardOutput().trimmed();
    run.err = tool.readAllStandardError();
    return run;
}

// Comparing the count with the size makes a short write fail as well as a file that cannot be
// opened.
bool write(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

TEST(ReleaseTool, SignsArchivesIntoAFeedTheUpdaterOpens) {
    QTemporaryDir dir;
    const QString key = dir.filePath(QStringLiteral("release.key"));
    const ToolRun made = release({QStringLiteral("keygen"), key});
    ASSERT_EQ(made.exitCode, 0) << made.err.constData();
    // An Ed25519 public key is 32 bytes long, so the size check catches output that is not a bare
    // key.
    const QByteArray publicKey = QByteArray::fromBase64(made.out);
    ASSERT_EQ(publicKey.size(), 32);
    // The private key file must give group and others neither read nor write access.
    EXPECT_EQ(QFile::permissions(key) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
              QFileDevice::Permissions());
    // The public key can be worked out again from the key file alone.
    EXPECT_EQ(release({QStringLiteral("public-key"), key}).out, made.out);
    EXPECT_NE(release({QStringLiteral("keygen"), key}).exitCode, 0); // never overwritten

    ASSERT_TRUE(write(dir.filePath(QStringLiteral("a.tar.gz")), "first archive"));
    ASSERT_TRUE(write(dir.filePath(QStringLiteral("b.tar.gz")), "second, longer archive"));
    const QString feedFile = dir.filePath(QStringLiteral("feed.json"));
    // After the key and the output file, arguments come in fours: version, build, address and
    // archive file. The archive is read from disk, while the address is just recorded.
    const ToolRun fed = release({QStringLiteral("feed"), key, feedFile,
                             "2.0", "7", "https://download.brisma.app/brisma/releases/a.tar.gz", dir.filePath("a.tar.gz"),
                             "2.1", "9", "https://download.brisma.app/brisma/releases/b.tar.gz", dir.filePath("b.tar.gz")});
    ASSERT_EQ(fed.exitCode, 0) << fed.err.constData();
    QFile feedBytes(feedFile);
    ASSERT_TRUE(feedBytes.open(QIODevice::ReadOnly));
    const QByteArray document = feedBytes.readAll();

    const std::variant<UpdateFeed, QString> opened = UpdateFeed::open(document, publicKey);
    ASSERT_TRUE(std::holds_alternative<UpdateFeed>(opened)) << qPrintable(std::get<QString>(opened));
    // Both releases are above 1.0 build 1, so this also checks that the higher one, 2.1, is
    // picked.
    const std::optional<FeedRelease> newest = std::get<UpdateFeed>(opened).newestAbove("1.0", "1");
    ASSERT_TRUE(newest);
    EXPECT_EQ(newest->version, "2.1");
    EXPECT_EQ(newest->build, "9");
    // "second, longer archive" has 22 bytes; the length comes from the file given to the tool.
    EXPECT_EQ(newest->length, 22);
    const QByteArray archive = "second, longer archive";
    // The signature covers the archive's own bytes, separately from the signature on the feed.
    EXPECT_TRUE(Signing::verify(newest->signature, archive.constData(), archive.size(), publicKey));

    // second is the public half of a new, unrelated pair, so the unchanged document must be
    // refused as unsigned.
    const QByteArray otherKey = Signing::makeKeyPair().second;
    EXPECT_EQ(std::get<QString>(UpdateFeed::open(document, otherKey)), UpdateFeed::kUnsigned);
    // The key and the archive are valid, which leaves the plain http address as the reason to
    // refuse.
    EXPECT_NE(release({QStringLiteral("feed"), key, feedFile, "2.0", "7", "http://x/a.tar.gz", dir.filePath("a.tar.gz")})
                  .exitCode,
              0);
}
