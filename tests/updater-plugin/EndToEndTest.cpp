// Version 1, installed in a temporary folder with the real plug-in, updates itself from a loopback HTTPS
// server to version 2 and relaunches; every refusal leaves version 1 installed, unchanged and runnable.
#include "UpdateInstallFixture.h"

#include "updater-plugin/ArchiveUnpacker.h"
#include "updater-plugin/BrismaUpdaterPlugin.h"
#include "updater-plugin/SoftwareUpdater.h"
#include "updater-plugin/UpdateFeed.h"

#include <gtest/gtest.h>

using namespace brisma::updater;

namespace {

// Keeps the stages in report order and drops other lines: "stage ready" gives "ready", as the
// prefix is six characters long.
QStringList stagesOf(const QStringList& report) {
    QStringList stages;
    for (const QString& line : report)
        if (line.startsWith(QLatin1String("stage "))) stages << line.mid(6);
    return stages;
}

// Returns the first error in the report, or an empty string if there is none, so a run that
// wrongly succeeds fails the comparison with an expected sentence.
QString errorOf(const QStringList& report) {
    for (const QString& line : report)
        if (line.startsWith(QLatin1String("error: "))) return line.mid(7);
    return QString();
}

} // namespace

TEST(UpdaterEndToEnd, VersionOneUpdatesAndRelaunchesAsVersionTwo) {
    // The same update runs once from the announced address and once through a redirection, each in
    // a new installation, and must end alike.
    for (const bool redirected : {false, true}) {
        UpdateInstallFixture fixture;
        ASSERT_TRUE(fixture.setUpError().isEmpty()) << qPrintable(fixture.setUpError());
        UpdateInstallFixture::Release release;
        // A redirection to another address in the release locations is followed.
        if (redirected) release.redirectTo = fixture.server().url("/brisma/releases/mirror/Brisma-2.0.tar.gz");
        fixture.publish(release);

        // Runs the installed version 1 and returns its report. Publishing comes first, because the
        // feed has to be in place when that version checks.
        const QStringList report = fixture.runVersionOne();
        EXPECT_EQ(stagesOf(report), (QStringList{"checking", "downloading", "extracting", "ready", "installing"}))
            << qPrintable(report.join(u'\n'));
        // Version 2 is started by the update and writes its line on its own time, so the test
        // waits up to 60 seconds before it looks at the folders.
        ASSERT_TRUE(fixture.waitForReportLine(QStringLiteral("started 2.0 2"), 60000))
            << qPrintable(fixture.report().join(u'\n'));
        // The report of the relaunched version is added to the same one, so version 1's start is
        // still its first line.
        EXPECT_EQ(fixture.report().first(), "started 1.0 1");
        EXPECT_EQ(fixture.installedVersion(), "2.0");
        // The previous version went once the new one had started; nothing is left beside the install folder.
        EXPECT_EQ(fixture.besideInstall(), QStringList());
        // The plug-in's folder stays one the application's loader trusts.
        EXPECT_FALSE(QFile::permissions(fixture.installFolder() + QStringLiteral("/PlugIns")) &
                     (QFile::WriteGroup | QFile::WriteOther));
        // Exactly one copy of the plug-in library: the new version brought it, and no old or
        // temporary copy remains.
        EXPECT_EQ(fixture.installListing().filter(QStringLiteral("PlugIns/libBrismaUpdater.so")).size(), 1);
    }
}

TEST(UpdaterEndToEnd, QuittingBeforeTheInstallKeepsVersionOneAndRemovesWhatWasPrepared) {
    UpdateInstallFixture fixture;
    ASSERT_TRUE(fixture.setUpError().isEmpty()) << qPrintable(fixture.setUpError());
    // Taken before the run, so the comparison afterwards covers the whole install folder and not
    // just the version number.
    const QStringList before = fixture.installListing();
    fixture.publish({});
    const QStringList report = fixture.runVersionOne({QStringLiteral("--quit-when-ready")});
    // value() is used because an empty list gives index -1, for which it returns an empty string;
    // the check then fails with the report printed and does not read out of range.
    EXPECT_EQ(stagesOf(report).value(stagesOf(report).size() - 1), "ready") << qPrintable(report.join(u'\n'));
    EXPECT_EQ(fixture.installListing(), before);
    EXPECT_EQ(fixture.besideInstall(), QStringList());
    EXPECT_EQ(fixture.installedVersion(), "1.0");
}

TEST(UpdaterEndToEnd, RefusalsLeaveVersionOneInstalledAndRunnable) {
    using Release = UpdateInstallFixture::Release;
    // shape changes one thing in an otherwise good release. archiveRequested places the refusal:
    // false means the update was turned down from the feed alone, true means the server was asked
    // for the archive first.
    struct Case {
        const char* name;
        // The fixture is passed in because some addresses need the server's port, which is known
        // just once the server runs.
        std::function<void(Release&, const UpdateInstallFixture&)> shape;
        QString error;
        bool archiveRequested;
    };
    // Starts from the full contents of version 2 and appends the extra entries. The archive is
    // otherwise complete, so the refusal comes from the added entry and not from a missing
    // program.
    const auto withArchive = [](TestArchive extra) {
        return [extra](Release& r, const UpdateInstallFixture&) {
            TestArchive archive = UpdateInstallFixture::versionTwoEntries();
            for (const TestArchive::Entry& e : extra.entries) archive.add(e);
            r.archive = archive.bytes();
        };
    };
    const std::vector<Case> cases = {
        {"feed signed by another key", [](Release& r, const UpdateInstallFixture&) { r.feedSignedByOtherKey = true; },
         UpdateFeed::kUnsigned, false},
        {"archive signed by another key",
         [](Release& r, const UpdateInstallFixture&) { r.archiveSignedByOtherKey = true; },
         SoftwareUpdater::kBadSignature, true},
        {"feed announcing a longer archive", [](Release& r, const UpdateInstallFixture&) { r.lengthChange = 10; },
         SoftwareUpdater::kWrongLength, true},
        {"feed announcing a shorter archive", [](Release& r, const UpdateInstallFixture&) { r.lengthChange = -10; },
         SoftwareUpdater::kWrongLength, true},
        {"archive with ../", withArchive(TestArchive().file("../outside.txt", "x")), ArchiveUnpacker::kOutside, true},
        {"archive with a nested ..", withArchive(TestArchive().file("PlugIns/../../outside.txt", "x")),
         ArchiveUnpacker::kOutside, true},
        {"archive with an absolute path", withArchive(TestArchive().file("/tmp/brisma-outside.txt", "x")),
         ArchiveUnpacker::kOutside, true},
        {"archive with a link out", withArchive(TestArchive().symlink("PlugIns/escape", "../../..")),
         ArchiveUnpacker::kOutside, true},
        {"archive with an absolute link", withArchive(TestArchive().symlink("Resources", "/etc")),
         ArchiveUnpacker::kOutside, true},
        {"archive with a chain of links that leads out",
         withArchive(TestArchive().symlink("PlugIns/up", "..").symlink("PlugIns/out", "up/..")),
         ArchiveUnpacker::kOutside, true},
        {"archive with a device-like entry", withArchive(TestArchive().add({"pipe", TestArchive::Kind::fifo, {}, {}, 0644})),
         ArchiveUnpacker::kUnsupported, true},
        {"archive without the program",
         [](Release& r, const UpdateInstallFixture&) { r.archive = TestArchive().file("README", "no program").bytes(); },
         InstallFolder::kNoProgram, true},
        {"release on http",
         [](Release& r, const UpdateInstallFixture& f) {
             // Keeps host, port and path and changes the scheme alone.
             r.url = "http://127.0.0.1:" + QByteArray::number(f.server().port()) +
                     UpdateInstallFixture::kArchivePath;
         },
         BrismaUpdaterPlugin::kRejected, false},
        {"release on another host",
         [](Release& r, const UpdateInstallFixture& f) {
             // Changes the host name alone. The name localhost commonly leads to the same machine,
             // but locations are compared by name and not by where they resolve.
             r.url = "https://localhost:" + QByteArray::number(f.server().port()) +
                     UpdateInstallFixture::kArchivePath;
         },
         BrismaUpdaterPlugin::kRejected, false},
        {"release outside the releases folder",
         [](Release& r, const UpdateInstallFixture& f) {
             // %2e%2e decodes to "..", so the path that starts in the releases folder really means
             // /brisma/Brisma-2.0.tar.gz, outside it.
             r.url = f.server().url("/brisma/releases/%2e%2e/Brisma-2.0.tar.gz");
         },
         BrismaUpdaterPlugin::kRejected, false},
        {"release older than installed", [](Release& r, const UpdateInstallFixture&) { r.version = "0.9"; },
         BrismaUpdaterPlugin::kNoUpdate, false},
        {"download redirected off the release locations",
         [](Release& r, const UpdateInstallFixture& f) {
             // The announced address is allowed, so the archive is requested; the refusal comes
             // when the server answers with a target on another host.
             r.redirectTo = "https://localhost:" +
                            QByteArray::number(f.server().port()) +
                            "/brisma/releases/Brisma-2.0.tar.gz";
         },
         SoftwareUpdater::kRedirected, true},
        {"download cut off midway", [](Release& r, const UpdateInstallFixture&) { r.cutAfter = 4096; },
         SoftwareUpdater::kCutOff, true},
    };
    for (const Case& c : cases) {
        UpdateInstallFixture fixture;
        ASSERT_TRUE(fixture.setUpError().isEmpty()) << qPrintable(fixture.setUpError());
        // Taken for each case from its own installation, before anything is published.
        const QStringList before = fixture.installListing();
        Release release;
        // Must come before publish(), which turns the finished description into what the server
        // offers.
        c.shape(release, fixture);
        fixture.publish(release);

        const QStringList report = fixture.runVersionOne();
        // The exact sentence matters: a release refused for the wrong reason would leave the same
        // folders behind and pass the other checks.
        EXPECT_EQ(errorOf(report), c.error) << c.name << "\n" << qPrintable(report.join(u'\n'));
        EXPECT_EQ(stagesOf(report).value(stagesOf(report).size() - 1), "failed") << c.name;
        EXPECT_EQ(fixture.archiveRequested(), c.archiveRequested) << c.name;
        // Together with the next check this shows that nothing was replaced in the install folder
        // and that no unpacked or downloaded remains lie beside it.
        EXPECT_EQ(fixture.installListing(), before) << c.name;
        EXPECT_EQ(fixture.besideInstall(), QStringList()) << c.name;
        // The target of the archive entry with an absolute path, which lies outside the folders
        // the fixture lists.
        EXPECT_FALSE(QFile::exists(QStringLiteral("/tmp/brisma-outside.txt"))) << c.name;
        EXPECT_EQ(fixture.installedVersion(), "1.0") << c.name;
    }
}
