// The plug-in's driver: what each of the updater's callbacks sends to the application and answers, which
// releases it accepts, the install offer held until reopen, and the re-offer after an install that did
// not end the application.
#include "DriverFixture.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace brisma::updater;
using namespace brisma::updater::testing;

namespace {

// With version 2.0, build 7 and a minimum of 0 this address is accepted, so a case that changes
// just the version or build is decided by that change.
const QString kRelease = QStringLiteral("https://download.brisma.app/brisma/releases/Brisma-2.0.tar.gz");

// The leading false leaves informationOnly unset. An empty url gives an empty QUrl, which the
// acceptance table uses for a release without an address.
ReleaseItem release(const QString& version, const QString& build, const QString& url = kRelease) {
    return ReleaseItem{false, version, build, QUrl(url)};
}

// A release found in this stage is already prepared: releaseFound sends "ready" and leaves the
// reply unanswered, where a fresh release is answered at once.
UpdateState preparedState() {
    UpdateState state;
    state.stage = UpdateState::Stage::installing;
    return state;
}

// One callback or short run of callbacks, with the whole transcript it must leave. An empty
// transcript is a real expectation: the callback must send nothing and answer nothing.
struct CallbackCase {
    const char* name;
    std::function<void(DriverFixture&)> act;
    QStringList transcript;
};

} // namespace

TEST(UpdaterDriver, EachCallbackSendsItsEventAndAnswers) {
    const QString busy = BrismaUpdaterPlugin::kBusy;
    const std::vector<CallbackCase> cases = {
        {"permission request",
         [](DriverFixture& f) {
             // The permission answer is written into the transcript like an event, so the row
             // shows that both the automatic checks and the system profile are declined.
             f.plugin->permissionRequested([&f](UpdatePermission p) {
                 f.transcript << QStringLiteral("permission automatic %1, profile %2")
                                     .arg(p.automaticChecks ? "on" : "off", p.sendSystemProfile ? "on" : "off");
             });
         },
         {"permission automatic off, profile off"}},
        {"check started", [](DriverFixture& f) { f.plugin->checkStarted(); }, {"checking"}},
        {"release found and accepted",
         [](DriverFixture& f) { f.plugin->releaseFound(release("2.0", "7"), {}, f.reply()); },
         {"reply install"}},
        {"release found and rejected",
         [](DriverFixture& f) { f.plugin->releaseFound(release("2.0 beta", "7"), {}, f.reply()); },
         {QStringLiteral("failed: ") + BrismaUpdaterPlugin::kRejected, "reply dismiss"}},
        {"release found already prepared",
         [](DriverFixture& f) { f.plugin->releaseFound(release("2.0", "7"), preparedState(), f.reply()); },
         {"ready"}},
        {"release notes loaded", [](DriverFixture& f) { f.plugin->releaseNotesLoaded("notes"); }, {}},
        {"release notes failed", [](DriverFixture& f) { f.plugin->releaseNotesFailed(QStringLiteral("x")); }, {}},
        {"no update found",
         [](DriverFixture& f) { f.plugin->noUpdateFound(QStringLiteral("ignored"), f.acknowledgement()); },
         {QStringLiteral("failed: ") + BrismaUpdaterPlugin::kNoUpdate, "acknowledged"}},
        {"updater failed",
         [](DriverFixture& f) { f.plugin->updaterFailed(QStringLiteral("The disk is full."), f.acknowledgement()); },
         {"failed: The disk is full.", "acknowledged"}},
        {"download started", [](DriverFixture& f) { f.plugin->downloadStarted(); }, {"downloading"}},
        {"expected length alone", [](DriverFixture& f) { f.plugin->downloadLengthKnown(4000); }, {}},
        {"data with a known length",
         [](DriverFixture& f) {
             // The length must come first, because progress is the running total divided by it:
             // 1000 of 4000 gives 0.25, then 2000 of 4000 gives 0.5. Without a length the event
             // carries no progress, as the next row shows.
             f.plugin->downloadLengthKnown(4000);
             f.plugin->downloadReceived(1000);
             f.plugin->downloadReceived(1000);
         },
         {"downloading 0.25", "downloading 0.5"}},
        {"data with an unknown length", [](DriverFixture& f) { f.plugin->downloadReceived(1000); }, {"downloading"}},
        {"extraction started", [](DriverFixture& f) { f.plugin->extractionStarted(); }, {"extracting"}},
        {"extraction progress brought into 0 to 1",
         [](DriverFixture& f) {
             // Values outside the range are clamped and not dropped, so four calls give four
             // events: 0.5 stays, 1.2 becomes 1, -0.1 becomes 0, and NaN, which fails every
             // ordered comparison, also becomes 0.
             f.plugin->extractionProgressed(0.5);
             f.plugin->extractionProgressed(1.2);
             f.plugin->extractionProgressed(-0.1);
             f.plugin->extractionProgressed(std::nan(""));
         },
         {"extracting 0.5", "extracting 1", "extracting 0", "extracting 0"}},
        {"ready to install", [](DriverFixture& f) { f.plugin->readyToInstall(f.reply()); }, {"ready"}},
        {"installing with the application already ended",
         [](DriverFixture& f) {
             // With true the application has already ended, so no second offer is due. The clock
             // then runs a full minute, far past the five seconds of the re-offer, to show that
             // neither "ready" nor "retry" follows.
             f.plugin->installStarted(true, [&f] { f.transcript << QStringLiteral("retry"); });
             f.clock.advance(60000);
         },
         {"installing"}},
        {"installed and relaunched",
         [](DriverFixture& f) { f.plugin->installedAndRelaunched(true, f.acknowledgement()); },
         {"acknowledged"}},
        {"dismissed without a failure", [](DriverFixture& f) { f.plugin->installationDismissed(); }, {"idle"}},
        {"dismissed after a failure",
         [](DriverFixture& f) {
             // The dismissal that follows a failure is silent. An "idle" here would replace the
             // error sentence the user is still meant to read.
             f.plugin->updaterFailed(QStringLiteral("Gone."), [] {});
             f.plugin->installationDismissed();
         },
         {"failed: Gone."}},
        {"download request without an updater that can check",
         [busy](DriverFixture& f) {
             // Set inside the case because updater is null until the plug-in has been configured.
             f.updater->canCheck = false;
             f.plugin->downloadUpdateWithMinimumVersion(QStringLiteral("0"), std::nullopt);
         },
         {QStringLiteral("failed: ") + busy}},
        {"reopen without an offer", [](DriverFixture& f) { f.plugin->reopen(); }, {}},
    };
    for (const CallbackCase& c : cases) {
        // A new fixture for each row keeps a received length, a held offer or a recorded failure
        // from leaking into the next one.
        DriverFixture f;
        // ASSERT ends the whole test here, since later rows would dereference a null updater if
        // configuration had failed.
        ASSERT_TRUE(f.configure());
        c.act(f);
        EXPECT_EQ(f.transcript, c.transcript) << c.name;
    }
}

TEST(UpdaterDriver, AcceptsOnlyNewerReleasesFromTheReleaseLocationsAtTheMinimum) {
    // A release is judged against two bounds: the minimum asked for, given here, and the installed
    // version 1.0 build 101, fixed by the fixture. A missing minimumBuild means that any build of
    // the minimum version will do.
    struct Case {
        const char* minimumVersion;
        std::optional<QString> minimumBuild;
        ReleaseItem item;
        bool accepted;
    };
    // Keeps version 2.0 build 7, which passes both bounds, so the address alone decides these
    // rows. The two hosts have different folders: /releases/ on brisma.app and /brisma/releases/
    // on download.brisma.app, and swapping them is refused.
    const auto at = [](const char* url) { return release("2.0", "7", QString::fromLatin1(url)); };
    // Differs from the accepted first row in this flag alone.
    ReleaseItem informationOnly = release("2.0", "7");
    informationOnly.informationOnly = true;
    const std::vector<Case> cases = {
        {"0", std::nullopt, release("2.0", "7"), true},
        {"0", std::nullopt, at("https://brisma.app/releases/Brisma-2.0.tar.gz"), true},
        {"0", std::nullopt, at("https://download.brisma.app/releases/Brisma-2.0.tar.gz"), false},
        {"0", std::nullopt, at("https://brisma.app/brisma/releases/Brisma-2.0.tar.gz"), false},
        {"0", std::nullopt, at("http://download.brisma.app/brisma/releases/Brisma-2.0.tar.gz"), false},
        {"0", std::nullopt, at("https://mirror.example/brisma/releases/Brisma-2.0.tar.gz"), false},
        {"0", std::nullopt, at("https://download.brisma.app:8443/brisma/releases/Brisma-2.0.tar.gz"), false},
        {"0", std::nullopt, at("https://user@download.brisma.app/brisma/releases/Brisma-2.0.tar.gz"), false},
        {"0", std::nullopt, release("2.0", "7", QString()), false},
        {"0", std::nullopt, informationOnly, false},
        {"0", std::nullopt, release("2.0 beta", "7"), false},
        {"0", std::nullopt, release("2.0", "seven"), false},
        // Paths are read as they would be served: no way out of the releases folder.
        {"0", std::nullopt, at("https://brisma.app/releases/../private/Brisma.tar.gz"), false},
        {"0", std::nullopt, at("https://download.brisma.app/brisma/releases/%2e%2e/x.tar.gz"), false},
        {"0", std::nullopt, at("https://download.brisma.app/brisma/releases/%2E./x.tar.gz"), false},
        {"0", std::nullopt, at("https://download.brisma.app/brisma%2freleases/x.tar.gz"), false},
        {"0", std::nullopt, at("https://download.brisma.app/brisma/releases/a%2Fb.tar.gz"), false},
        {"0", std::nullopt, at("https://download.brisma.app/brisma/releases//x.tar.gz"), false},
        {"0", std::nullopt, at("https://download.brisma.app/brisma/releases/./x.tar.gz"), false},
        {"0", std::nullopt, at("https://download.brisma.app/brisma/releases/%5c..%5cx.tar.gz"), false},
        {"0", std::nullopt, at("https://download.brisma.app/brisma/releases/Brisma%202.0.tar.gz"), true},
        // The minimum asked for.
        {"2.0", std::nullopt, release("1.9", "300"), false},
        {"2.0", std::nullopt, release("2.0", "1"), true},
        {"2.0", std::nullopt, release("2.1", "1"), true},
        {"2.0", QStringLiteral("7"), release("2.0", "5"), false},
        {"2.0", QStringLiteral("7"), release("2.0", "7"), true},
        {"2.0", QStringLiteral("7"), release("2.1", "1"), true},
        // Never the installed version (1.0, build 101) or an older one, whatever the minimum.
        {"0", std::nullopt, release("1.0", "101"), false},
        {"0", std::nullopt, release("1.0.0", "100"), false},
        {"0", std::nullopt, release("0.9", "500"), false},
        {"0", std::nullopt, release("1.0", "102"), true},
    };
    // Builds count just between equal versions. At minimum 2.0 build 7, 2.0 build 5 is refused but
    // 2.1 build 1 passes. Against the installed 1.0 build 101, 1.0 build 102 passes, while 1.0.0
    // build 100 is refused because 1.0.0 equals 1.0 and the build is lower.
    for (const Case& c : cases) {
        DriverFixture f;
        ASSERT_TRUE(f.configure());
        // Called for its side effect: it stores the minimum that accepts() reads on the next line.
        f.plugin->downloadUpdateWithMinimumVersion(QString::fromLatin1(c.minimumVersion), c.minimumBuild);
        EXPECT_EQ(f.plugin->accepts(c.item), c.accepted)
            << qPrintable(c.item.fileURL.toString()) << " " << qPrintable(c.item.displayVersion) << " build "
            << qPrintable(c.item.version) << " at minimum " << c.minimumVersion;
    }
}

TEST(UpdaterDriver, ConfigurationKeepsTheCallbackAndReportsWhyTheUpdaterCannotStart) {
    // The sentence reaches the plug-in through ScriptedUpdater::start(), whose non-empty result
    // means the updater could not start.
    DriverFixture f(QStringLiteral("This copy of Brisma has no valid key to check updates with."));
    QString error;
    EXPECT_FALSE(f.configure(&error));
    EXPECT_EQ(error, "This copy of Brisma has no valid key to check updates with.");
    // A caller that does not want the reason may pass null, and the result is still false.
    EXPECT_FALSE(f.configure(nullptr));
    // Without an updater every request is answered busy, through the callback kept anyway.
    f.plugin->downloadUpdateWithMinimumVersion(QStringLiteral("0"), std::nullopt);
    // The list has one entry, so the two failed configurations sent no event themselves; their
    // reason went out through the error argument.
    EXPECT_EQ(f.transcript, QStringList{QStringLiteral("failed: ") + BrismaUpdaterPlugin::kBusy});
}

// Sets up a held offer and a recorded failure, then checks that one accepted request clears both.
// The second half checks that a request refused as busy changes neither the minimum nor the number
// of checks.
TEST(UpdaterDriver, RequestStartsACheckAndDropsTheOfferHeld) {
    DriverFixture f;
    ASSERT_TRUE(f.configure());
    // Leaves an offer that reopen() could answer, so the silence of reopen() further down has a
    // meaning.
    f.plugin->readyToInstall(f.reply());
    f.plugin->updaterFailed(QStringLiteral("Lost."), [] {});
    f.plugin->downloadUpdateWithMinimumVersion(QStringLiteral("2.0"), QStringLiteral("7"));
    EXPECT_EQ(f.updater->checks, 1);
    f.plugin->reopen(); // the offer went with the new request
    f.plugin->installationDismissed(); // the failure was cleared by the request
    // If the offer had survived, "installing" and "reply install" would stand before "idle". If
    // the failure had survived, "idle" would be missing, because a dismissal after a failure sends
    // nothing.
    EXPECT_EQ(f.transcript, (QStringList{"ready", "failed: Lost.", "idle"}));

    // Busy: the running attempt keeps its minimum and its state.
    f.transcript.clear();
    f.updater->canCheck = false;
    f.plugin->downloadUpdateWithMinimumVersion(QStringLiteral("0"), std::nullopt);
    EXPECT_EQ(f.updater->checks, 1);
    // Version 1.9 is newer than the installed 1.0 and above a minimum of 0. It is refused because
    // the minimum of 2.0 from the first request still holds.
    EXPECT_FALSE(f.plugin->accepts(release("1.9", "1")));
}

TEST(UpdaterDriver, ReopenAnswersTheOfferOnce) {
    DriverFixture f;
    ASSERT_TRUE(f.configure());
    f.plugin->readyToInstall(f.reply());
    // Two offers but a single "reply install" below: holding the second replaces the first, and
    // the replaced one gets no dismiss either.
    f.plugin->readyToInstall(f.reply()); // the first offer is released unanswered
    f.plugin->reopen();
    f.plugin->reopen();
    // The second reopen() adds nothing, since the first one used the offer up. "installing" is
    // sent before the reply, so the application learns of the stage before the updater acts on the
    // answer.
    EXPECT_EQ(f.transcript, (QStringList{"ready", "ready", "installing", "reply install"}));
}

TEST(UpdaterDriver, OffersTheInstallAgainFiveSecondsAfterAnInstallThatDidNotEndTheApplication) {
    // meanwhile runs one millisecond before the re-offer is due; after lists what follows from
    // then on, including the events meanwhile sends itself.
    struct Case {
        const char* name;
        std::function<void(DriverFixture&)> meanwhile;
        QStringList after;
    };
    const std::vector<Case> cases = {
        {"nothing else happens", [](DriverFixture&) {}, {"ready", "installing", "retry"}},
        {"an error", [](DriverFixture& f) { f.plugin->updaterFailed(QStringLiteral("Gone."), [] {}); },
         {"failed: Gone."}},
        {"a dismissal", [](DriverFixture& f) { f.plugin->installationDismissed(); }, {"idle"}},
        {"a new request",
         [](DriverFixture& f) { f.plugin->downloadUpdateWithMinimumVersion(QStringLiteral("0"), std::nullopt); }, {}},
        {"a further installation",
         [](DriverFixture& f) { f.plugin->installStarted(true, [] {}); },
         {"installing"}},
    };
    for (const Case& c : cases) {
        DriverFixture f;
        ASSERT_TRUE(f.configure());
        // With false the application is still running, so the plug-in schedules a re-offer and
        // keeps this retry function as its answer.
        f.plugin->installStarted(false, [&f] { f.transcript << QStringLiteral("retry"); });
        // One millisecond short of the delay, to pin its lower edge: nothing but "installing" may
        // have been sent.
        f.clock.advance(4999);
        EXPECT_EQ(f.transcript, QStringList{"installing"}) << c.name;
        // Cleared so that after holds just what comes from meanwhile and later.
        f.transcript.clear();
        c.meanwhile(f);
        // Reaches exactly 5000 ms. Undisturbed, the offer returns as "ready"; in the other rows
        // the timer still fires but must find that its install is no longer the current one.
        f.clock.advance(1);
        // Tells a real offer from a mere event: with one held, reopen() sends "installing" and
        // calls retry, otherwise it stays silent.
        f.plugin->reopen();
        // Shows that the offer comes once, and that the further installation, started with true,
        // schedules none of its own.
        f.clock.advance(60000);
        EXPECT_EQ(f.transcript, c.after) << c.name;
    }
    // The offer holds the plug-in weakly: a plug-in gone before the five seconds sends nothing.
    DriverFixture f;
    ASSERT_TRUE(f.configure());
    f.plugin->installStarted(false, [] {});
    // The scheduled function outlives the plug-in, because it is kept in the fixture's clock. The
    // next advance runs it, and it has to notice that the plug-in is gone before using it.
    f.plugin.reset();
    f.clock.advance(5000);
    EXPECT_EQ(f.transcript, QStringList{"installing"});
}
