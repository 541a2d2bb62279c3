/*
 * Drives the gate that shows either a window's content or the update screen, using real widgets
 * and the event loop but a scripted fetch and a clock moved by hand. A test calls open() with an
 * optional cached policy, then show(), which starts a fetch, then answerFetch() to end it. From
 * there it changes the updater's state and looks at which side is visible. Exports, recording, the
 * updater's stage, a manual check and the policy all have a say in that.
 */
#include "support/QtPrinting.h"
#include "Cadrion/kit/ActivitySpinner.h"
#include "Cadrion/kit/MacButton.h"
#include "Cadrion/kit/WebLink.h"
#include "Cadrion/model/Defaults.h"
#include "Cadrion/updates/MacRequiredUpdateView.h"
#include "Cadrion/updates/MacUpdatePolicyStore.h"
#include "Cadrion/updates/MacUpdateRoot.h"
#include "Cadrion/updates/MacUpdates.h"
#include "Cadrion/updates/UpdateProgressView.h"
#include "PolicyFixtures.h"
#include "ScriptedFetch.h"

#include <QApplication>
#include <QLabel>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace brisma;
using namespace std::chrono_literals;

namespace {

// Members are destroyed in reverse order, so the root goes before the updater it refers to, and
// the updater before the fetch, clock and defaults handed to its store. Keep that order when
// adding members, or those references outlive what they point to.
class UpdateRootTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(dir_.isValid());
        defaults_ = std::make_unique<Defaults>(dir_.filePath(QStringLiteral("Brisma.json")));
    }
    // The window's content behind a gate for an installation of 1.0 whose cache holds `cached`.
    void open(const std::optional<MacUpdatePolicy>& cached) {
        // Written before the store is built, so the policy is there however early the store looks.
        if (cached) defaults_->set(MacUpdatePolicyStore::kCacheKey, cached->encode());
        // The clock lambda reads now_ at each call, so adding to now_ moves time on without
        // waiting.
        auto* store = new MacUpdatePolicyStore(*defaults_, QStringLiteral("1.0"), QStringLiteral("1"),
                                               fetch_.function(), [this] { return now_; });
        // Nothing creates this file, so starting the plug-in fails in these tests. Later stages
        // are therefore set by hand, through setStage() or handleEvent().
        updates_ = std::make_unique<MacUpdates>(dir_.filePath(QStringLiteral("PlugIns/none.so")), store);
        content_ = new QLabel(QStringLiteral("main window"));
        root_ = std::make_unique<MacUpdateRoot>(*updates_, content_);
        root_->resize(720, 640);
    }
    void show() {
        root_->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(root_.get()));
    }
    // Needs a fetch under way. The store may settle only once events have run, so this spins the
    // event loop until it stops checking, for at most five seconds. A fatal failure in here leaves
    // this helper, not the calling test.
    void answerFetch(const UpdateResult<MacUpdatePolicy>& result) {
        fetch_.finish(result);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !updates_->policyStore().isChecking(); }, 5000));
    }
    MacRequiredUpdateView& screen() { return *root_->updateScreen(); }

    QTemporaryDir dir_;
    std::unique_ptr<Defaults> defaults_;
    ScriptedFetch fetch_;
    std::chrono::steady_clock::time_point now_ = std::chrono::steady_clock::time_point(1000s);
    std::unique_ptr<MacUpdates> updates_;
    QLabel* content_ = nullptr;
    std::unique_ptr<MacUpdateRoot> root_;
};

} // namespace

// Version 1.0 is below the cached 2.0, so an update is required from the start, but a running
// export keeps the content up. The failed fetch leaves the cached policy in force. Recording holds
// the screen back in the same way, even after it has been shown.
TEST_F(UpdateRootTest, ARequiredUpdateWaitsForTheExportToBeSaved) {
    open(minimumPolicy("2.0"));
    updates_->setActiveExports(1);
    show();
    EXPECT_FALSE(root_->showsUpdateScreen());
    EXPECT_TRUE(content_->isVisible());
    answerFetch(UpdateFailure{UpdateFailure::Kind::transport, "offline"});
    // Counted after the first fetch has ended, so a higher count later could come only from the
    // steps below.
    const int fetches = fetch_.calls();

    updates_->setActiveExports(0);
    EXPECT_TRUE(root_->showsUpdateScreen());
    EXPECT_TRUE(screen().isVisible());
    EXPECT_FALSE(content_->isVisible());
    EXPECT_EQ(fetch_.calls(), fetches); // the cached policy decides; nothing is fetched for it

    updates_->setRecorderBusy(true);
    EXPECT_TRUE(content_->isVisible());
    updates_->setRecorderBusy(false);
    EXPECT_TRUE(screen().isVisible());
}

// With no policy nothing is required, so the stage alone decides: "ready" brings the screen up,
// while "failed" without a manual check gives the content back.
TEST_F(UpdateRootTest, TheUpdatersStageAloneCanCallTheScreen) {
    open(std::nullopt);
    show();
    QSignalSpy appeared(root_.get(), &MacUpdateRoot::contentAppeared);
    EXPECT_TRUE(content_->isVisible());
    updates_->setStage(QStringLiteral("ready"));
    EXPECT_TRUE(screen().isVisible());
    EXPECT_EQ(screen().headlineLabel()->text(), "Ready to reopen");
    updates_->setStage(QStringLiteral("failed"));
    EXPECT_TRUE(content_->isVisible());
    EXPECT_EQ(appeared.count(), 0); // the content had already appeared before the spy
}

TEST_F(UpdateRootTest, TheContentAppearsOnlyWhenItIsFirstOnScreen) {
    open(minimumPolicy("2.0"));
    // Attached before show(), so a signal sent too early, while the screen still covers the
    // content, would be counted.
    QSignalSpy appeared(root_.get(), &MacUpdateRoot::contentAppeared);
    show();
    EXPECT_EQ(appeared.count(), 0);
    answerFetch(minimumPolicy("1.0")); // the policy is lowered: this installation may run
    EXPECT_TRUE(content_->isVisible());
    EXPECT_EQ(appeared.count(), 1);
    // Covers the content and uncovers it again; the signal belongs to the first appearance and
    // isn't repeated.
    updates_->setShowingManualCheck(true);
    updates_->setShowingManualCheck(false);
    EXPECT_EQ(appeared.count(), 1);
}

// The first fetch fails at 1000 s on the test clock. A return at 1030 s fetches nothing and one at
// 1060 s does, so the pause after a failure is longer than 30 seconds and at most 60. Once an
// update is required, a single second is enough.
TEST_F(UpdateRootTest, ReturningToTheApplicationRefreshesAsThePolicyDemands) {
    open(std::nullopt);
    show();
    ASSERT_EQ(fetch_.calls(), 1); // on being shown
    answerFetch(UpdateFailure{UpdateFailure::Kind::transport, "offline"});
    now_ += 30s;
    root_->applicationBecameActive();
    EXPECT_EQ(fetch_.calls(), 1);
    now_ += 30s;
    root_->applicationBecameActive();
    EXPECT_EQ(fetch_.calls(), 2);
    answerFetch(minimumPolicy("2.0"));
    EXPECT_TRUE(root_->showsUpdateScreen());

    now_ += 1s; // required: every return looks again
    root_->applicationBecameActive();
    EXPECT_EQ(fetch_.calls(), 3);
    answerFetch(minimumPolicy("2.0", false)); // withdrawn
    EXPECT_FALSE(root_->showsUpdateScreen());
}

// One walk through the stages, where each step starts from the state the one before left; the
// steps can't be reordered freely.
TEST_F(UpdateRootTest, TheScreensButtonsDriveTheUpdater) {
    open(std::nullopt);
    QList<QUrl> opened;
    // Records the address instead of opening a browser.
    screen().setOpenURL([&](const QUrl& url) { opened << url; });
    show();
    answerFetch(UpdateFailure{UpdateFailure::Kind::transport, "offline"});

    // A manual check whose plug-in is missing.
    updates_->setShowingManualCheck(true);
    // The manual check is switched on first because a failed stage alone would leave the content
    // showing.
    updates_->checkForUpdates();
    ASSERT_TRUE(screen().isVisible());
    EXPECT_EQ(screen().headlineLabel()->text(), "Update Brisma");
    EXPECT_TRUE(screen().errorLabel()->isVisible());
    EXPECT_EQ(screen().errorLabel()->text(), *updates_->error());
    EXPECT_EQ(screen().primaryButton()->label().title, "Try Again");
    EXPECT_TRUE(screen().whatsNewButton()->isVisible());
    ASSERT_TRUE(screen().backButton()->isVisible());
    screen().whatsNewButton()->click();
    EXPECT_EQ(opened, QList<QUrl>{WebLink::releaseNotes()});

    // A known fraction shows the bar in place of the spinner. While the stage is busy the primary
    // button is disabled and the other two are hidden.
    updates_->handleEvent({{"stage", "downloading"}, {"progress", 0.42}});
    EXPECT_EQ(screen().headlineLabel()->text(), "Updating Brisma");
    EXPECT_TRUE(screen().progressView()->isVisible());
    EXPECT_FALSE(screen().spinner()->isVisible());
    EXPECT_DOUBLE_EQ(screen().progressView()->fraction(), 0.42);
    EXPECT_FALSE(screen().primaryButton()->isEnabled());
    EXPECT_FALSE(screen().whatsNewButton()->isVisible());
    EXPECT_FALSE(screen().backButton()->isVisible());
    screen().backButton()->click(); // hidden, and in a busy stage it would do nothing anyway
    EXPECT_TRUE(updates_->showingManualCheck());

    // The event carries no progress, so the earlier 0.42 is dropped and the spinner takes over.
    updates_->handleEvent({{"stage", "extracting"}});
    EXPECT_TRUE(screen().spinner()->isVisible());
    EXPECT_FALSE(screen().progressView()->isVisible());

    updates_->handleEvent({{"stage", "ready"}});
    EXPECT_TRUE(screen().primaryButton()->isEnabled());
    EXPECT_EQ(screen().primaryButton()->label().title, "Reopen Brisma");
    EXPECT_TRUE(screen().primaryButton()->isDefault());
    // In this stage the primary button reopens instead of checking.
    screen().primaryButton()->click();
    EXPECT_EQ(updates_->stage(), "installing");
    EXPECT_EQ(screen().headlineLabel()->text(), "Reopening Brisma…");

    updates_->handleEvent({{"stage", "idle"}});
    ASSERT_TRUE(screen().backButton()->isVisible());
    // Going back ends the manual check and leaves no error; with nothing else calling for the
    // screen, the content returns.
    screen().backButton()->click();
    EXPECT_FALSE(updates_->showingManualCheck());
    EXPECT_EQ(updates_->stage(), "idle");
    EXPECT_FALSE(updates_->error());
    EXPECT_TRUE(content_->isVisible());
}

TEST_F(UpdateRootTest, ReturnPressesThePrimaryButton) {
    open(minimumPolicy("2.0"));
    show();
    root_->activateWindow();
    // Key handling depends on the window being active, so the key is sent only after that.
    ASSERT_TRUE(QTest::qWaitForWindowActive(root_.get()));
    QSignalSpy clicked(screen().primaryButton(), &QAbstractButton::clicked);
    QTest::keyClick(root_.get(), Qt::Key_Return);
    // wait() counts signals that arrive while it waits, so the click has to come from the event
    // loop after the key press, not during it.
    ASSERT_TRUE(clicked.wait(1000));
    // The plug-in is missing here: the check ran and failed.
    EXPECT_EQ(updates_->stage(), "failed");
    EXPECT_EQ(screen().primaryButton()->label().title, "Try Again");
}

// The two sizes test different limits. At 1200 the cap of 460 applies, which puts a full column's
// left edge at 370. At 520 the margins apply: 48 on both sides leave at most 424.
TEST_F(UpdateRootTest, TheColumnIsCentredAndAtMostFourHundredSixtyPointsWide) {
    open(minimumPolicy("2.0"));
    for (const QSize size : {QSize(1200, 800), QSize(520, 700)}) {
        root_->resize(size);
        show();
        // Gives the layout time to settle before its geometry is read.
        QTest::qWait(50);
        QWidget* column = screen().headlineLabel()->parentWidget();
        // Mapped to the screen, because the column's own position is relative to its direct
        // parent.
        const QRect onScreen(column->mapTo(&screen(), QPoint(0, 0)), column->size());
        EXPECT_LE(onScreen.width(), 460);
        // One pixel of tolerance, since QRect::center() rounds to whole pixels.
        EXPECT_NEAR(onScreen.center().x(), screen().rect().center().x(), 1) << size.width();
        EXPECT_GE(onScreen.left(), 48) << size.width();
    }
}
