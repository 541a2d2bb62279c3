// The updater in this process, driven by a recording driver: a release it has already prepared is offered
// again as prepared on the next check and installs without a second download.
#include "UpdateInstallFixture.h"

#include "updater-plugin/SoftwareUpdater.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <gtest/gtest.h>

using namespace brisma::updater;

namespace {

// Logs the callbacks that matter to the test as short strings in the order they arrive, so a whole
// round can be compared with one list. Acknowledgements are answered at once, but a ChoiceReply is
// kept in pending, so the test decides when, and whether, a choice is made.
class RecordingDriver : public UserDriver {
public:
    QStringList calls;
    ChoiceReply pending; // the last reply handed over and not answered yet

    void permissionRequested(PermissionReply) override { calls << "permission"; }
    void checkStarted() override { calls << "check"; }
    void releaseFound(const ReleaseItem& item, const UpdateState& state, ChoiceReply reply) override {
        // The stage at the time of the offer goes into the entry: installing gives "found 2.0
        // prepared", any other stage "found 2.0 new".
        calls << QStringLiteral("found %1 %2").arg(item.displayVersion,
                                                   state.stage == UpdateState::Stage::installing ? "prepared" : "new");
        pending = std::move(reply);
    }
    void releaseNotesLoaded(const QByteArray&) override {}
    void releaseNotesFailed(const QString&) override {}
    void noUpdateFound(const QString&, Acknowledgement ack) override { calls << "none"; ack(); }
    void updaterFailed(const QString& error, Acknowledgement ack) override { calls << "failed: " + error; ack(); }
    void downloadStarted() override { calls << "download"; }
    void downloadLengthKnown(quint64) override {}
    void downloadReceived(quint64) override {}
    void extractionStarted() override { calls << "extract"; }
    void extractionProgressed(double) override {}
    void readyToInstall(ChoiceReply reply) override {
        calls << "ready";
        pending = std::move(reply);
    }
    void installStarted(bool terminated, std::function<void()>) override {
        calls << QStringLiteral("installing, terminated %1").arg(terminated ? "yes" : "no");
    }
    void installedAndRelaunched(bool, Acknowledgement ack) override { ack(); }
    void installationDismissed() override { calls << "dismissed"; }

    // Processes events on the calling thread until the call is logged or 60 seconds are over. The
    // whole list is searched, so an entry from an earlier round counts at once unless calls was
    // cleared.
    bool waitFor(const QString& call) {
        const QDeadlineTimer deadline(60000);
        while (!calls.contains(call) && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        return calls.contains(call);
    }
};

} // namespace

TEST(SoftwareUpdater, OffersAPreparedReleaseAgainAsPreparedAndInstallsItWithoutDownloadingAgain) {
    UpdateInstallFixture fixture;
    ASSERT_TRUE(fixture.setUpError().isEmpty()) << qPrintable(fixture.setUpError());
    fixture.publish({});
    RecordingDriver driver;
    int quitRequests = 0;
    // The last member only counts its calls, so the test process keeps running when the updater
    // uses it.
    SoftwareUpdater::Installation installation{QStringLiteral("1.0"), QStringLiteral("1"),
                                               InstallFolder(fixture.installFolder(), QStringLiteral("Brisma")),
                                               {}, [&] { ++quitRequests; }};
    // The settings come from the fixture's file, which names the loopback hosts, the CA file and
    // the public key.
    const QString defaults = fixture.defaultsFile();
    SoftwareUpdater updater(driver, installation, [defaults] { return UpdaterSettings::read(defaults); });
    ASSERT_EQ(updater.start(), std::nullopt);

    updater.checkForUpdates();
    ASSERT_TRUE(driver.waitFor("found 2.0 new")) << qPrintable(driver.calls.join(u'\n'));
    // The offer is still unanswered, so no other check may start.
    EXPECT_FALSE(updater.canCheckForUpdates());
    // This answer leads to the download; the next reply arrives with "ready" and takes this one's
    // place in pending.
    driver.pending(UpdateChoice::install);
    ASSERT_TRUE(driver.waitFor("ready")) << qPrintable(driver.calls.join(u'\n'));
    driver.pending = nullptr; // the offer is dropped unanswered: the release stays prepared
    EXPECT_EQ(fixture.besideInstall().size(), 1);

    driver.calls.clear();
    // No events are processed between dropping the reply and this line, so dropping it must free
    // the updater by itself.
    ASSERT_TRUE(updater.canCheckForUpdates());
    updater.checkForUpdates();
    ASSERT_TRUE(driver.waitFor("found 2.0 prepared")) << qPrintable(driver.calls.join(u'\n'));
    driver.pending(UpdateChoice::install);
    // Compared without waiting, so the install has to start before the reply returns. A "download"
    // or "extract" entry would make the lists differ.
    EXPECT_EQ(driver.calls, (QStringList{"check", "found 2.0 prepared", "installing, terminated no"}));
    EXPECT_EQ(quitRequests, 1);
    int archiveRequests = 0;
    // The server's log covers both rounds, so a count of 1 means the second install used the first
    // download.
    for (const LoopbackHttpsServer::Request& request : fixture.server().requests())
        archiveRequests += request.path == UpdateInstallFixture::kArchivePath;
    EXPECT_EQ(archiveRequests, 1);
    // Nothing was swapped yet: that happens as the application quits.
    EXPECT_EQ(fixture.installedVersion(), "1.0");
}
