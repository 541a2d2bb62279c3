/*
 * Drives the sheets of the main window, and two settings panes built on their own, the way a user
 * would, then reads the results back from the shared state and the stored defaults. Most tests set
 * a flag or request on the shared MacActions, fetch the sheet that appears by its name from the
 * root window's presenter, and press its buttons or keys. Links go through a replaceable UrlOpener
 * handler, so no browser is started. The action hub, settings, sync and recorder objects outlive a
 * single test, so the order of steps and the values left behind matter to the tests that follow.
 */
#include "Cadrion/kit/AppSettings.h"
#include "Cadrion/kit/PillPicker.h"
#include "Cadrion/kit/SettingsRow.h"
#include "Cadrion/kit/ToggleSwitch.h"
#include "Cadrion/shell/AboutBrismaContent.h"
#include "Cadrion/shell/AboutBrismaSheet.h"
#include "Cadrion/shell/MacAlert.h"
#include "Cadrion/shell/ImportAdviceSheet.h"
#include "Cadrion/shell/MacAppearancePane.h"
#include "Cadrion/shell/MacGeneralPane.h"
#include "Cadrion/shell/MacSettingsView.h"
#include "Cadrion/shell/MacWelcomeView.h"
#include "Cadrion/shell/UrlOpener.h"
#include "Cadrion/updates/MacUpdates.h"
#include "ShellTestSupport.h"

#include <QAbstractButton>
#include <QFileDialog>
#include <QDir>
#include <QStandardPaths>
#include <QLabel>
#include <QTest>
#include <QTimeZone>

using namespace brisma;
using namespace brisma::test;

namespace {

// A key pressed in the sheet as the active window: its default button's shortcut needs that.
void press(QWidget* sheet, Qt::Key key) {
    QApplication::setActiveWindow(sheet);
    // The activation has to be processed before the key arrives, or the sheet may not yet count as
    // the active window.
    QApplication::processEvents();
    QTest::keyClick(sheet, key);
    // A default button clicks itself a moment later, as it shows its press.
    spin(200);
}

QDateTime since1970(double seconds) {
    // Rounding to the nearest millisecond keeps a binary fraction error from losing one: 1000.75
    // becomes 1000750, and -2.5 becomes -2500.
    return QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(std::llround(seconds * 1000)),
                                          QTimeZone::utc());
}

TEST(WelcomeStamp, WholeSecondsOfTheInstallDate) {
    struct Case {
        // Either date can be missing. When both are given the added date wins, as in the first
        // case, where 1000.75 is used and 5 is ignored.
        std::optional<QDateTime> added, created;
        QString stamp;
    };
    // Fractions are cut toward zero, not down: -0.5 gives "0" and -2.5 gives "-2", where a floor
    // would give "-1" and "-3". Without an added date the created one is used, so 77.2 gives "77".
    // With neither, a fixed text still comes back instead of an empty one.
    const QList<Case> cases{
        {since1970(1000.75), since1970(5), "1000"},   {since1970(-0.5), std::nullopt, "0"},
        {since1970(-2.5), std::nullopt, "-2"},        {std::nullopt, since1970(77.2), "77"},
        {std::nullopt, std::nullopt, "-62135769600"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MacWelcomeView::installStamp(c.added, c.created), c.stamp);
    // Called without dates, it finds the stamp for the running program itself; the value depends
    // on the machine, so the test asks just that there is one.
    EXPECT_FALSE(MacWelcomeView::installStamp().isEmpty());
}

class SheetsTest : public ShellTest {
protected:
    void SetUp() override {
        // The base fixture must run first, because it resets the shared state and makes the store
        // that the root window is built over.
        ShellTest::SetUp();
        makeRoot();
    }
    void TearDown() override {
        // Handlers set by the tests capture local variables by reference. Those are gone once the
        // test body ends, so the handler is dropped before the window is torn down.
        UrlOpener::setHandler(nullptr);
        ShellTest::TearDown();
    }
    // Rejects the file dialogs on screen and lets the event loop deliver what follows from that,
    // so the import flags can be checked right after the call.
    static void closeFileDialogs() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) d->reject();
        QApplication::processEvents();
    }
};

TEST_F(SheetsTest, WelcomeIsDueUntilContinueStoresTheStamp) {
    // Due means that the stored stamp differs from the given one. With "123" asked for, a stored
    // "123" ends it, while nothing, an empty text or "124" leaves it due.
    EXPECT_TRUE(MacWelcomeView::isDue("123"));
    for (const QString& stored : {QString("123"), QString(""), QString("124")}) {
        Defaults::standard().set(MacWelcomeView::kStampKey, stored);
        EXPECT_EQ(MacWelcomeView::isDue("123"), stored != "123") << stored.toStdString();
    }
    Defaults::standard().remove(MacWelcomeView::kStampKey);

    // Due at the first appearance, unless skipped.
    Defaults::standard().set(MacWelcomeView::kSkipKey, true);
    // Calling this by hand replays the window's first appearance. The skip key suppresses the
    // sheet for this call, and the second call, with the key gone, still finds it due.
    root->appeared();
    EXPECT_FALSE(MacActions::shared().showWelcome());
    Defaults::standard().remove(MacWelcomeView::kSkipKey);
    root->appeared();
    EXPECT_TRUE(MacActions::shared().showWelcome());
    // The presenter reacts to the flag within the same call, so the sheet can be fetched without
    // waiting.
    auto* welcome = qobject_cast<MacWelcomeView*>(root->sheets().sheet("welcome"));
    ASSERT_NE(welcome, nullptr);
    EXPECT_TRUE(welcome->isVisible());
    QStringList titles;
    for (const Feature& f : MacWelcomeView::features())
        titles << f.title;
    EXPECT_EQ(titles, (QStringList{"Record Your iPhone", "Real iPhone Frames", "Zoom, Trim and Speed",
                                   "Save in 4K"}));

    // Escape does not close it; Return is "Continue".
    press(welcome, Qt::Key_Escape);
    // The sheet must outlast Escape, since the stamp is written by Continue and a dismissal
    // without it would leave the welcome due again.
    EXPECT_TRUE(welcome->isVisible());
    press(welcome, Qt::Key_Return);
    // Gives the closing sheet time to leave the presenter, which the null check below relies on.
    spin(300);
    EXPECT_FALSE(MacActions::shared().showWelcome());
    EXPECT_EQ(Defaults::standard().stringValue(MacWelcomeView::kStampKey), MacWelcomeView::installStamp());
    EXPECT_FALSE(MacWelcomeView::isDue());
    EXPECT_EQ(root->sheets().sheet("welcome"), nullptr);

    // From the menu it shows whatever the stamp says, and stores the stamp again.
    Defaults::standard().set(MacWelcomeView::kStampKey, "old");
    // The stored "old" differs from the real stamp, so the comparison after the click can pass
    // only if Continue wrote the stamp a second time.
    MacActions::shared().setShowWelcome(true);
    ASSERT_NE(root->sheets().sheet("welcome"), nullptr);
    qobject_cast<MacWelcomeView*>(root->sheets().sheet("welcome"))->continueButton()->click();
    EXPECT_EQ(Defaults::standard().stringValue(MacWelcomeView::kStampKey), MacWelcomeView::installStamp());
}

TEST_F(SheetsTest, ImportAdviceHandsOverAfterItHasGone) {
    MacActions& hub = MacActions::shared();
    using Source = MacActions::ImportSource;

    // Cancel: nothing opens and the advice comes again.
    hub.requestImport(Source::files);
    auto* advice = qobject_cast<ImportAdviceSheet*>(root->sheets().sheet("importAdvice"));
    ASSERT_NE(advice, nullptr);
    EXPECT_EQ(advice->title(), "Record Your iPhone Instead?");
    advice->cancelButton()->click();
    // Waits past the hand-over delay with 150 ms to spare, so an importer opened by mistake would
    // have shown itself before the checks.
    spin(ImportAdviceSheet::kHandOverMs + 150);
    EXPECT_FALSE(hub.showImportAdvice());
    EXPECT_FALSE(hub.pendingImport());
    EXPECT_FALSE(hub.importFromFiles());
    // Cancelling must not count as having seen the advice, or the next request would skip it.
    EXPECT_FALSE(Defaults::standard().boolValue(MacActions::kAdviceSeenKey));

    // Escape is Cancel.
    hub.requestImport(Source::photos);
    advice = qobject_cast<ImportAdviceSheet*>(root->sheets().sheet("importAdvice"));
    ASSERT_NE(advice, nullptr);
    press(advice, Qt::Key_Escape);
    EXPECT_FALSE(hub.showImportAdvice());
    EXPECT_FALSE(hub.pendingImport());

    // Record iPhone (Return): the recording sheet comes after the hand-over, no importer opens.
    hub.requestImport(Source::files);
    advice = qobject_cast<ImportAdviceSheet*>(root->sheets().sheet("importAdvice"));
    press(advice, Qt::Key_Return);
    // The flag falls as soon as the button acts, but the recorder must still be waiting. The key
    // helper has already run the event loop for 200 ms here, so a much shorter hand-over delay
    // would make the next check fail.
    EXPECT_FALSE(hub.showImportAdvice());
    EXPECT_FALSE(IPhoneRecorder::shared().isPresented());
    ASSERT_TRUE(waitUntil([] { return IPhoneRecorder::shared().isPresented(); }, 3000));
    EXPECT_FALSE(hub.pendingImport());
    EXPECT_FALSE(hub.importFromFiles());
    // Accepting the offer to record marks the advice as seen, unlike Cancel. The key is removed
    // again below so that the advice shows for the last choice.
    EXPECT_EQ(Defaults::standard().boolValue(MacActions::kAdviceSeenKey), true);
    // The recorder is a shared object, so its sheet is closed before the import part begins.
    IPhoneRecorder::shared().setPresented(false);

    // Import Anyway: the waiting importer opens after the hand-over.
    Defaults::standard().remove(MacActions::kAdviceSeenKey);
    hub.requestImport(Source::files);
    advice = qobject_cast<ImportAdviceSheet*>(root->sheets().sheet("importAdvice"));
    advice->importAnywayButton()->click();
    // Checked straight after the click, with no events run in between: the importer must not open
    // while the advice is still going away.
    EXPECT_FALSE(hub.importFromFiles());
    ASSERT_TRUE(waitUntil([&] { return hub.importFromFiles(); }, 3000));
    closeFileDialogs();
    // Rejecting the dialog has to clear the flag as well, or the hub would go on reporting an open
    // importer.
    EXPECT_FALSE(hub.importFromFiles());
    // Seen now: the next import opens its picker at once.
    hub.requestImport(Source::photos);
    EXPECT_TRUE(hub.importFromPhotos());
    EXPECT_FALSE(hub.showImportAdvice());
    closeFileDialogs();
}

TEST_F(SheetsTest, BothImportCommandsStartInTheVideosFolder) {
    const QString videos = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    // The folder may not exist on a test machine. It is made first because canonicalPath is empty
    // for a missing folder, and two empty paths would compare equal.
    ASSERT_TRUE(QDir().mkpath(videos));
    // Marks the advice as seen so that both requests go straight to their file dialog.
    Defaults::standard().set(MacActions::kAdviceSeenKey, true);
    MacActions& hub = MacActions::shared();
    for (MacActions::ImportSource source : {MacActions::ImportSource::files, MacActions::ImportSource::photos}) {
        hub.requestImport(source);
        QFileDialog* dialog = nullptr;
        ASSERT_TRUE(waitUntil(
            [&] {
                // The dialog is a top-level window, not a child known to the test, so the visible
                // one is searched for until it turns up.
                for (QWidget* w : QApplication::topLevelWidgets())
                    if (auto* d = qobject_cast<QFileDialog*>(w); d && d->isVisible()) dialog = d;
                return dialog != nullptr;
            },
            3000));
        // Canonical paths are compared so that a symbolic link on the way to the folder makes no
        // difference.
        EXPECT_EQ(QDir(dialog->directory()).canonicalPath(), QDir(videos).canonicalPath());
        // Closed before the next round, or the search would find the first source's dialog again
        // and prove nothing about the second.
        closeFileDialogs();
    }
}

TEST_F(SheetsTest, ALinkThatNothingOpensSaysWhereThePageIs) {
    // Returning false tells the opener that the link could not be opened, which is what leads to
    // the alert.
    UrlOpener::setHandler([](const QUrl&) { return false; });
    MacActions::shared().setShowAbout(true);
    auto* about = qobject_cast<AboutBrismaSheet*>(root->sheets().sheet("about"));
    ASSERT_NE(about, nullptr);
    // Index 1 is the support page, the address the alert's text must repeat; the order of the
    // links is fixed by the next test.
    about->content()->links().at(1)->click();
    auto* alert = about->window()->findChild<MacAlert*>("linkAlert");
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->title(), "Couldn't Open the Page");
    EXPECT_EQ(alert->subtitle().value_or(""),
              "No web browser is set up on this computer. To read the page, open https://brisma.app/support/ "
              "in a browser.");
    alert->button("OK")->click();
}

TEST_F(SheetsTest, AboutLinksOpenExactlyTheirPages) {
    QList<QUrl> opened;
    UrlOpener::setHandler([&](const QUrl& url) {
        opened << url;
        return true;
    });
    MacActions::shared().setShowAbout(true);
    auto* about = qobject_cast<AboutBrismaSheet*>(root->sheets().sheet("about"));
    ASSERT_NE(about, nullptr);
    for (QAbstractButton* link : about->content()->links())
        link->click();
    // Compared as a whole list, so a missing, extra or reordered link fails as well as a wrong
    // address.
    EXPECT_EQ(opened, (QList<QUrl>{QUrl("https://brisma.app/"), QUrl("https://brisma.app/support/"),
                                   QUrl("https://brisma.app/privacy/"), QUrl("https://brisma.app/terms/")}));
    EXPECT_TRUE(about->isVisible());
    EXPECT_TRUE(AboutBrismaContent::versionLine().startsWith("Version "));
    press(about, Qt::Key_Return);
    EXPECT_FALSE(MacActions::shared().showAbout());
}

TEST_F(SheetsTest, SettingsOpensOnTheRequestedPaneOnce) {
    MacActions& hub = MacActions::shared();
    hub.setSettingsPane(MacSettingsPane::about);
    hub.setShowSettings(true);
    auto* settings = qobject_cast<MacSettingsView*>(root->sheets().sheet("settings"));
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->pane(), MacSettingsPane::about);
    EXPECT_EQ(settings->paneTitle(), "About");
    // Opening the sheet uses up the request: the hub is back at the general pane while the sheet
    // stays on the one asked for.
    EXPECT_EQ(hub.settingsPane(), MacSettingsPane::general);
    settings->paneButton(MacSettingsPane::appearance)->click();
    EXPECT_EQ(settings->paneTitle(), "Appearance");
    EXPECT_NE(qobject_cast<MacAppearancePane*>(settings->paneContent()), nullptr);
    settings->doneButton()->click();
    EXPECT_FALSE(hub.showSettings());

    hub.setShowSettings(true);
    // Reopening needs a fresh lookup, as the earlier pointer belongs to the sheet that was closed.
    // The new one starts on the general pane, so neither the old request nor the pane clicked last
    // time is remembered.
    settings = qobject_cast<MacSettingsView*>(root->sheets().sheet("settings"));
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->pane(), MacSettingsPane::general);
    EXPECT_NE(qobject_cast<MacGeneralPane*>(settings->paneContent()), nullptr);
}

TEST_F(SheetsTest, GeneralPaneStatusSwitchAndLinks) {
    CloudSync& sync = CloudSync::shared();
    // The path points into the empty temporary home, so loading the updater fails in the same way
    // on any machine.
    MacUpdates updates(home.filePath("no-such-plugin.so"));
    MacGeneralPane pane(sync, updates);
    // The status texts show while sync is on, so it is enabled before the cases run.
    sync.setEnabled(true);
    struct Case {
        CloudSyncStatus status;
        QString text;
    };
    const QList<Case> cases{{CloudSyncStatus::off(), "Off"},
                            {CloudSyncStatus::noAccount(),
                             "Set “syncServer” in ~/.config/Brisma/Brisma.json to your CouchDB server’s address to sync."},
                            {CloudSyncStatus::syncing(), "Syncing…"},
                            {CloudSyncStatus::upToDate(), "Up to date"},
                            {CloudSyncStatus::failed("The sync server’s storage is full."), "The sync server’s storage is full."}};
    for (const Case& c : cases) {
        sync.setStatus(c.status);
        EXPECT_EQ(pane.statusLabel()->text(), c.text);
    }
    // Switched off, the status is not consulted; the switch writes the setting each time.
    pane.syncSwitch()->click();
    EXPECT_FALSE(sync.isEnabled());
    EXPECT_EQ(Defaults::standard().boolValue("iCloudSync"), false);
    EXPECT_EQ(pane.statusLabel()->text(), "Recordings stay only on this computer.");
    pane.syncSwitch()->click();
    EXPECT_TRUE(sync.isEnabled());
    EXPECT_EQ(Defaults::standard().boolValue("iCloudSync"), true);
    // The fixture resets the restore state of the shared sync but not its status, so the last
    // case's failure is cleared here.
    sync.setStatus(CloudSyncStatus::off());

    QStringList order;
    QObject::connect(&updates, &MacUpdates::showingManualCheckChanged,
                     [&] { order << "showingManualCheck"; });
    QObject::connect(&updates, &MacUpdates::stageChanged, [&] { order << updates.stage(); });
    pane.checkButton()->click();
    // The order matters to whoever listens: the manual check is announced first, then the stage
    // moves to checking and on to failed. It is complete when the click returns, without a wait.
    EXPECT_EQ(order, (QStringList{"showingManualCheck", "checking", "failed"}));
    EXPECT_EQ(*updates.error(),
              "The updater couldn\u2019t start. The updater isn\u2019t installed with this copy of Brisma.");
    // Already showing: the write is silent, the check still runs.
    order.clear();
    pane.checkButton()->click();
    EXPECT_EQ(order, (QStringList{"checking", "failed"}));

    QList<QUrl> opened;
    UrlOpener::setHandler([&](const QUrl& url) {
        opened << url;
        return true;
    });
    for (auto* link : pane.links())
        link->click();
    EXPECT_EQ(opened, (QList<QUrl>{QUrl("https://brisma.app/support/"), QUrl("https://brisma.app/privacy/"),
                                   QUrl("https://brisma.app/terms/")}));
}

TEST_F(SheetsTest, AppearanceChoicesAreWrittenAtOnce) {
    AppSettings& settings = AppSettings::shared();
    // These settings are shared by the whole program, so the values found are kept and put back at
    // the end.
    const AccentChoice accent = settings.accent();
    const FontStyle font = settings.font();
    MacAppearancePane pane(settings);
    // The pane needs a size and a finished layout before the mouse clicks below, which aim at
    // positions inside its controls.
    pane.resize(600, 400);
    pane.show();
    QApplication::processEvents();

    pane.swatch(AccentChoice::graphite)->click();
    EXPECT_EQ(settings.accent(), AccentChoice::graphite);
    EXPECT_EQ(Defaults::standard().stringValue("accentColor"), "graphite");
    EXPECT_EQ(pane.captionLabel()->text(), "Graphite. Used for buttons and selected items.");
    // A click in a column's corner, outside its circle, selects nothing.
    QTest::mouseClick(pane.swatch(AccentChoice::red), Qt::LeftButton, {}, QPoint(1, 1));
    // Still graphite: the swatch takes clicks by its round shape, so the point (1, 1) of its
    // rectangle misses.
    EXPECT_EQ(settings.accent(), AccentChoice::graphite);

    pane.modeButton(AppearanceMode::dark)->click();
    EXPECT_EQ(settings.appearance(), AppearanceMode::dark);
    EXPECT_EQ(Defaults::standard().stringValue("appearance"), "dark");
    pane.modeButton(AppearanceMode::system)->click();
    EXPECT_EQ(Defaults::standard().stringValue("appearance"), "system");

    PillPicker* picker = pane.fontPicker();
    // The picker is one widget with drawn segments, so a choice is made by clicking the middle of
    // a segment: 0 is standard, 1 is rounded.
    QTest::mouseClick(picker, Qt::LeftButton, {}, picker->segmentRect(0).center().toPoint());
    EXPECT_EQ(settings.font(), FontStyle::standard);
    EXPECT_EQ(Defaults::standard().stringValue("fontStyle"), "standard");
    QTest::mouseClick(picker, Qt::LeftButton, {}, picker->segmentRect(1).center().toPoint());
    EXPECT_EQ(Defaults::standard().stringValue("fontStyle"), "rounded");

    settings.setAccent(accent);
    settings.setFont(font);
}

} // namespace
