/*
 * Drives a real MainWindow and checks what its menu commands, update screen and window sizes do.
 * Most tests follow one path: an EditorCommands with recording callbacks is published to
 * FocusedEditor under an owner object, the commands are refreshed, and actions or key presses are
 * then checked against the callbacks that ran. State lives in process-wide singletons such as
 * Defaults, MacUpdates and MacActions, so defaults are set before the window is built and the
 * update state is put back after each test. The sizing tests at the end use their own fixture,
 * because MenusTest marks the window as already sized.
 */
#include "Cadrion/actions/EditorCommands.h"
#include "Cadrion/shell/BrismaCommands.h"
#include "Cadrion/shell/MainWindow.h"
#include "Cadrion/shell/RecordingsSidebar.h"
#include "Cadrion/kit/MacButton.h"
#include "Cadrion/updates/MacRequiredUpdateView.h"
#include "Cadrion/updates/MacUpdateRoot.h"
#include "Cadrion/updates/MacUpdates.h"
#include "ShellTestSupport.h"

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>

using namespace brisma;
using namespace brisma::test;

namespace {

class MenusTest : public ShellTest {
protected:
    // The base SetUp has to come first, since the window is built on its store. The defaults and
    // the plug-in path are in place before the constructor runs.
    void SetUp() override {
        ShellTest::SetUp();
        Defaults::standard().set("macWindowSized", true);
        Defaults::standard().set("BrismaSkipWelcome", true);
        // The build's real plug-in lies beside the test program; these tests check without one.
        MacUpdates::shared().setPluginPath(QStringLiteral("/nonexistent/PlugIns/libBrismaUpdater.so"));
        window = std::make_unique<MainWindow>(*store);
        window->show();
        // Qt gives keyboard focus only within the active window, and the key tests rely on focus.
        // Processing events delivers the show and activation before the test body starts.
        QApplication::setActiveWindow(window.get());
        QApplication::processEvents();
        commands = window->commands();
    }
    void TearDown() override {
        // The owner may already be null here, because one test destroys it to play an editor that
        // has gone.
        FocusedEditor::shared().withdraw(owner.get());
        // MacUpdates outlives the window, so a stage, export count, manual check or error left
        // over would carry into the next test's window.
        MacUpdates::shared().setStage("idle");
        MacUpdates::shared().setActiveExports(0);
        MacUpdates::shared().setShowingManualCheck(false);
        MacUpdates::shared().setError(std::nullopt);
        window.reset();
        ShellTest::TearDown();
    }
    // Refreshes first, so the answer reflects the state just set. A missing title is recorded as a
    // failure and returns false, so an EXPECT_FALSE around this call cannot hide a misspelt title.
    bool enabled(const QString& title) {
        commands->refresh();
        QAction* a = commands->action(title);
        EXPECT_NE(a, nullptr) << title.toStdString();
        return a && a->isEnabled();
    }

    std::unique_ptr<MainWindow> window;
    BrismaCommands* commands = nullptr;
    // Stands for the editor's identity: publishing again with the same owner updates its commands,
    // and destroying the owner ends the publication.
    std::unique_ptr<QObject> owner = std::make_unique<QObject>();
};

// Items that need a published editor. Undo, Redo and Delete Zoom also need their own flag from it.
const QStringList kEditorItems{
    "Export…", "Undo", "Redo", "Delete Zoom", "Play / Pause", "Add Zoom", "Show or Hide Inspector"};
// Items that are enabled with no editor at all. The update check can still be disabled by the
// update state, as a later test shows.
const QStringList kAlwaysItems{"Record iPhone…", "Import Video…",     "Import from Photos…",
                               "Settings…",      "Welcome to Brisma", "Brisma Help",
                               "About Brisma",   "Check for Updates…"};

// The titles are compared as a list, so the order of the menus counts as well as their names.
TEST_F(MenusTest, MenusAndShortcuts) {
    EXPECT_EQ(commands->menuTitles(), (QStringList{"File", "Edit", "Playback", "View", "Help"}));
    struct Shortcut {
        QString title;
        QKeySequence keys;
    };
    // An empty key sequence, as for About Brisma, asserts that the item has no shortcut.
    for (const Shortcut& s : QList<Shortcut>{{"Settings…", QKeySequence("Ctrl+,")},
                                             {"Record iPhone…", QKeySequence("Ctrl+N")},
                                             {"Import Video…", QKeySequence("Ctrl+I")},
                                             {"Import from Photos…", QKeySequence("Shift+Ctrl+I")},
                                             {"Export…", QKeySequence("Ctrl+E")},
                                             {"Undo", QKeySequence("Ctrl+Z")},
                                             {"Redo", QKeySequence("Shift+Ctrl+Z")},
                                             {"Delete Zoom", QKeySequence(Qt::Key_Delete)},
                                             {"Play / Pause", QKeySequence(Qt::Key_Space)},
                                             {"Add Zoom", QKeySequence("Alt+Ctrl+Z")},
                                             {"Show or Hide Inspector", QKeySequence("Alt+Ctrl+I")},
                                             {"About Brisma", QKeySequence()}})
        EXPECT_EQ(commands->action(s.title)->shortcut(), s.keys) << s.title.toStdString();
}

TEST_F(MenusTest, EnablementFollowsTheFocusedEditor) {
    for (const QString& t : kEditorItems)
        EXPECT_FALSE(enabled(t)) << t.toStdString();
    for (const QString& t : kAlwaysItems)
        EXPECT_TRUE(enabled(t)) << t.toStdString();

    QStringList calls;
    // The can-flags are left at their defaults here, which is why Undo, Redo and Delete Zoom stay
    // disabled after the first publication although their callbacks are set.
    EditorCommands editor;
    editor.undo = [&] { calls << "undo"; };
    editor.redo = [&] { calls << "redo"; };
    editor.togglePlay = [&] { calls << "play"; };
    editor.addZoom = [&] { calls << "zoom"; };
    editor.deleteZoom = [&] { calls << "delete"; };
    editor.toggleInspector = [&] { calls << "inspector"; };
    editor.exportVideo = [&] { calls << "export"; };
    FocusedEditor::shared().publish(owner.get(), editor);
    for (const char* t : {"Export…", "Play / Pause", "Add Zoom", "Show or Hide Inspector"})
        EXPECT_TRUE(enabled(t));
    for (const char* t : {"Undo", "Redo", "Delete Zoom"})
        EXPECT_FALSE(enabled(t));

    editor.canUndo = true;
    editor.canDelete = true;
    // The changed flags are published under the same owner. Redo is left without its flag, to show
    // that the three items are enabled separately.
    FocusedEditor::shared().publish(owner.get(), editor);
    EXPECT_TRUE(enabled("Undo"));
    EXPECT_FALSE(enabled("Redo"));
    EXPECT_TRUE(enabled("Delete Zoom"));
    // The order differs from the menus on purpose: calls must list the callbacks in the order
    // triggered, which also proves that each item reaches its own callback.
    for (const char* t :
         {"Undo", "Delete Zoom", "Play / Pause", "Add Zoom", "Show or Hide Inspector", "Export…"})
        commands->action(t)->trigger();
    EXPECT_EQ(calls, (QStringList{"undo", "delete", "play", "zoom", "inspector", "export"}));

    // The editor goes: its items are disabled again and nothing is called.
    owner.reset();
    for (const QString& t : kEditorItems)
        EXPECT_FALSE(enabled(t)) << t.toStdString();
    commands->action("Undo")->trigger();
    // Six entries came from the loop above, so the trigger after the owner's end must have added
    // none.
    EXPECT_EQ(calls.size(), 6);
}

// Space and Delete are also the shortcuts for Play / Pause and Delete Zoom, so a focused text
// field has to win over an editor that would accept both.
TEST_F(MenusTest, SpaceAndDeleteGoToAFocusedTextField) {
    int plays = 0;
    int deletes = 0;
    EditorCommands editor;
    editor.canDelete = true;
    editor.togglePlay = [&] { ++plays; };
    editor.deleteZoom = [&] { ++deletes; };
    FocusedEditor::shared().publish(owner.get(), editor);

    auto* field = window->findChild<QLineEdit*>();
    ASSERT_NE(field, nullptr);
    field->setFocus();
    // Typing gives "ab", and Space makes it "ab ". Home moves the cursor to the front, where
    // Delete removes the "a" and leaves "b ".
    QTest::keyClicks(field, "ab");
    QTest::keyClick(field, Qt::Key_Space);
    QTest::keyClick(field, Qt::Key_Home);
    QTest::keyClick(field, Qt::Key_Delete);
    EXPECT_EQ(field->text(), "b ");
    EXPECT_EQ(plays, 0);
    EXPECT_EQ(deletes, 0);

    // Elsewhere the keys reach the editor.
    window->rootView()->sidebar()->setFocus();
    field->clearFocus();
    QTest::keyClick(window.get(), Qt::Key_Space);
    QTest::keyClick(window.get(), Qt::Key_Delete);
    EXPECT_EQ(plays, 1);
    EXPECT_EQ(deletes, 1);
}

TEST_F(MenusTest, FlagItemsAndTheUpdateCheck) {
    commands->action("Record iPhone…")->trigger();
    EXPECT_TRUE(IPhoneRecorder::shared().isPresented());
    // The spy is attached while the recorder is already presented, so it counts only a change made
    // by the second trigger, and there must be none.
    QSignalSpy presented(&IPhoneRecorder::shared(), &IPhoneRecorder::isPresentedChanged);
    commands->action("Record iPhone…")->trigger();
    EXPECT_EQ(presented.count(), 0);
    IPhoneRecorder::shared().setPresented(false);

    // A fresh installation routes the import through the advice.
    commands->action("Import Video…")->trigger();
    EXPECT_FALSE(MacActions::shared().importFromFiles());
    EXPECT_TRUE(MacActions::shared().showImportAdvice());
    // The chosen source is remembered while the advice is up, and the file import itself is not
    // yet requested.
    EXPECT_EQ(MacActions::shared().pendingImport(), MacActions::ImportSource::files);

    MacUpdates& updates = MacUpdates::shared();
    for (const QString& stage : MacUpdates::busyStages()) {
        updates.setStage(stage);
        EXPECT_FALSE(enabled("Check for Updates…")) << stage.toStdString();
    }
    // A failed check is not a busy stage, so the user can try again.
    updates.setStage("failed");
    EXPECT_TRUE(enabled("Check for Updates…"));
    // An export and a busy recorder each block the check alone, so one is cleared before the other
    // is set.
    updates.setActiveExports(1);
    EXPECT_FALSE(enabled("Check for Updates…"));
    updates.setActiveExports(0);
    updates.setRecorderBusy(true);
    EXPECT_FALSE(enabled("Check for Updates…"));
    updates.setRecorderBusy(false);
    updates.setStage("idle");

    // Without a plug-in the check fails with the sentence, after the manual check was marked.
    QStringList order;
    const auto manual =
        QObject::connect(&updates, &MacUpdates::showingManualCheckChanged, [&] { order << "manual"; });
    const auto staged =
        QObject::connect(&updates, &MacUpdates::stageChanged, [&] { order << updates.stage(); });
    commands->action("Check for Updates…")->trigger();
    EXPECT_EQ(order, (QStringList{"manual", "checking", "failed"}));
    ASSERT_TRUE(updates.error());
    EXPECT_TRUE(updates.error()->startsWith("The updater couldn\u2019t start. "));
    // The error has to be longer than the fixed text, so it must carry some detail besides.
    EXPECT_GT(updates.error()->size(), MacUpdates::kCouldNotStart.size());
    // The window shows it on the update screen; "Back to Brisma" ends the check.
    MacUpdateRoot* gate = window->updateRoot();
    ASSERT_TRUE(gate->showsUpdateScreen());
    MacRequiredUpdateView* screen = gate->updateScreen();
    EXPECT_TRUE(screen->isVisible());
    // The update screen and the root view take turns: while one is shown, the other is hidden.
    EXPECT_FALSE(window->rootView()->isVisible());
    EXPECT_EQ(screen->errorLabel()->text(), *updates.error());
    EXPECT_EQ(screen->primaryButton()->label().title, "Try Again");
    ASSERT_TRUE(screen->backButton()->isVisible());
    screen->backButton()->click();
    EXPECT_FALSE(updates.showingManualCheck());
    EXPECT_EQ(updates.stage(), "idle");
    EXPECT_TRUE(window->rootView()->isVisible());
    // Both lambdas hold the local list by reference, and TearDown sets the same properties after
    // that list is gone, so they are disconnected here.
    QObject::disconnect(manual);
    QObject::disconnect(staged);
}

TEST_F(MenusTest, TheUpdateScreenSetsTheWindowsSheetsAside) {
    MacActions::shared().setShowSettings(true);
    QDialog* settings = nullptr;
    // The sheet appears some time after the flag is set, so the condition is polled for up to five
    // seconds and stores the dialog once it exists.
    ASSERT_TRUE(waitUntil([&] { return (settings = window->rootView()->sheets().sheet("settings")) != nullptr; }, 5000));
    MacUpdates& updates = MacUpdates::shared();
    updates.setShowingManualCheck(true);
    updates.checkForUpdates(); // no plug-in: it fails, and the screen stays for the manual check
    EXPECT_TRUE(window->updateRoot()->showsUpdateScreen());
    // The dialog is only hidden. Its showSettings flag stays true throughout, and the same dialog
    // is visible again once the screen is left.
    EXPECT_FALSE(settings->isVisible());
    window->updateRoot()->updateScreen()->backButton()->click();
    EXPECT_TRUE(window->rootView()->isVisible());
    EXPECT_TRUE(settings->isVisible());
    EXPECT_TRUE(MacActions::shared().showSettings());
}

} // namespace

namespace {

TEST(WindowSizing, TheFirstLaunchFrameIsCentredAndCapped) {
    // 86 % of this screen would be 2201.6 × 1238.4, so the cap of 1440 × 920 applies. Centring
    // gives x = (2560 − 1440) / 2 = 560 and y = (1440 − 920) / 2 = 260.
    EXPECT_EQ(MainWindow::firstLaunchFrame(QRect(0, 0, 2560, 1440)), QRect(560, 260, 1440, 920));
    // 86 % of a 1440 × 900 screen: 1238.4 × 774 at (100.8, 63), in whole pixels.
    EXPECT_EQ(MainWindow::firstLaunchFrame(QRect(0, 0, 1440, 900)), QRect(101, 63, 1238, 774));
    // The same size on a screen that starts at x = 1920: the screen's origin is added, so 1920 +
    // 560 = 2480.
    EXPECT_EQ(MainWindow::firstLaunchFrame(QRect(1920, 0, 2560, 1440)), QRect(2480, 260, 1440, 920));
}

class WindowSizingTest : public ShellTest {};

TEST_F(WindowSizingTest, SizedOnceThenTheMinimumAndTheLastFrameHold) {
    Defaults::standard().set("BrismaSkipWelcome", true);
    {
        // The inner block destroys the first window before the second is built, as if the program
        // had been started twice over the same defaults.
        MainWindow first(*store);
        EXPECT_EQ(Defaults::standard().boolValue("macWindowSized"), true);
        EXPECT_EQ(first.minimumSize(), QSize(1040, 680));
        first.show();
        // Above the minimum in both directions, so the size the second window takes can only be
        // the remembered one.
        first.setGeometry(100, 100, 1200, 800);
        first.close();
    }
    MainWindow second(*store);
    EXPECT_EQ(second.minimumSize(), QSize(1040, 680));
    EXPECT_EQ(second.size(), QSize(1200, 800));
}

} // namespace
