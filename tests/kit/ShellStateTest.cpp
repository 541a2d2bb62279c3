/*
 * Checks state objects that announce their changes by signals, with QSignalSpy counting how often
 * they do. MacActions holds an import request as pending and shows the advice until a flag in the
 * Defaults store says it was seen; from then on a request raises the matching import flag
 * directly. DriverCommand equality is checked by itself and then through UIDriver, which announces
 * a command only when it differs from the current one.
 */
#include "Cadrion/actions/MacActions.h"
#include "Cadrion/actions/UIDriver.h"
#include "Cadrion/model/Defaults.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace brisma;
using Source = MacActions::ImportSource;

namespace {

class MacActionsTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    // Declared after dir because its path comes from it; it is also destroyed first, while the
    // folder still exists. A new folder for each test means no flag carries over from another.
    Defaults store{dir.filePath("Brisma.json")};
};

TEST_F(MacActionsTest, AFreshInstallRoutesImportsThroughTheAdvice) {
    MacActions hub(store);
    EXPECT_FALSE(hub.showSettings());
    EXPECT_EQ(hub.settingsPane(), MacSettingsPane::general);
    EXPECT_FALSE(hub.pendingImport());

    QSignalSpy advice(&hub, &MacActions::showImportAdviceChanged);
    QSignalSpy pending(&hub, &MacActions::pendingImportChanged);
    hub.requestImport(Source::files);
    EXPECT_FALSE(hub.importFromFiles());
    EXPECT_EQ(hub.pendingImport(), Source::files);
    EXPECT_TRUE(hub.showImportAdvice());
    EXPECT_EQ(advice.count(), 1);

    // Another request while the advice shows replaces the source; the sheet is not shown again.
    hub.requestImport(Source::photos);
    EXPECT_EQ(hub.pendingImport(), Source::photos);
    EXPECT_EQ(advice.count(), 1);
    // One change from nothing to files and one from files to photos; the repeated photos request
    // below adds none.
    EXPECT_EQ(pending.count(), 2);
    hub.requestImport(Source::photos);
    EXPECT_EQ(pending.count(), 2);
    EXPECT_FALSE(hub.importFromPhotos());
}

TEST_F(MacActionsTest, AfterTheAdviceWasSeenImportsOpenAtOnce) {
    MacActions hub(store);
    store.set(MacActions::kAdviceSeenKey, true); // read anew on every request
    QSignalSpy photos(&hub, &MacActions::importFromPhotosChanged);
    hub.requestImport(Source::photos);
    EXPECT_TRUE(hub.importFromPhotos());
    EXPECT_FALSE(hub.pendingImport());
    EXPECT_FALSE(hub.showImportAdvice());
    hub.requestImport(Source::photos);
    // The flag was still true at the second request, so nothing changed and nothing was announced.
    EXPECT_EQ(photos.count(), 1);

    QSignalSpy files(&hub, &MacActions::importFromFilesChanged);
    hub.performImport(Source::files);
    hub.performImport(Source::files);
    EXPECT_EQ(files.count(), 1);
}

TEST_F(MacActionsTest, EqualWritesAreSilent) {
    MacActions hub(store);
    QSignalSpy sidebar(&hub, &MacActions::sidebarHiddenChanged);
    QSignalSpy pane(&hub, &MacActions::settingsPaneChanged);
    // Both values equal the initial ones, so neither write may emit.
    hub.setSidebarHidden(false);
    hub.setSettingsPane(MacSettingsPane::general);
    EXPECT_EQ(sidebar.count() + pane.count(), 0);
    hub.setSidebarHidden(true);
    hub.setSidebarHidden(true);
    hub.setSettingsPane(MacSettingsPane::about);
    EXPECT_EQ(sidebar.count(), 1);
    EXPECT_EQ(pane.count(), 1);
    // Nothing is stored: a new hub starts from the initial values.
    MacActions next(store);
    EXPECT_FALSE(next.sidebarHidden());
    EXPECT_EQ(next.settingsPane(), MacSettingsPane::general);
}

TEST(DriverCommand, EqualityByCaseAndPayload) {
    using C = DriverCommand::Case;
    EXPECT_EQ(DriverCommand::plain(C::welcome), DriverCommand::plain(C::welcome));
    EXPECT_FALSE(DriverCommand::onboardingPage(1) == DriverCommand::onboardingPage(2));
    EXPECT_EQ(DriverCommand::onboardingPage(2), DriverCommand::onboardingPage(2));
    EXPECT_EQ(DriverCommand::tool(EditorTool::zoom), DriverCommand::tool(EditorTool::zoom));
    EXPECT_FALSE(DriverCommand::tool(EditorTool::zoom) == DriverCommand::tool(EditorTool::clips));
    EXPECT_FALSE(DriverCommand::plain(C::help) == DriverCommand::plain(C::guide));
    // A payload of 0 must not pass for a command without payload.
    EXPECT_FALSE(DriverCommand::onboardingPage(0) == DriverCommand::plain(C::welcome));
}

TEST(UIDriver, OnlyChangesAreAnnounced) {
    UIDriver driver;
    EXPECT_FALSE(driver.command());
    EXPECT_FALSE(driver.active());
    QSignalSpy changed(&driver, &UIDriver::commandChanged);
    // Clearing a driver that holds no command is no change.
    driver.setCommand(std::nullopt);
    EXPECT_EQ(changed.count(), 0);
    driver.setCommand(DriverCommand::tool(EditorTool::zoom));
    driver.setCommand(DriverCommand::tool(EditorTool::zoom));
    EXPECT_EQ(changed.count(), 1);
    // Clearing counts as a change, and after it the same command is announced again: 1 for the
    // first set, 2 for the clearing, 3 for the second set. A repeat without clearing would go
    // unnoticed.
    driver.setCommand(std::nullopt);
    EXPECT_EQ(changed.count(), 2);
    driver.setCommand(DriverCommand::tool(EditorTool::zoom));
    EXPECT_EQ(changed.count(), 3);
    EXPECT_EQ(driver.command()->editorTool(), EditorTool::zoom);
}

} // namespace
