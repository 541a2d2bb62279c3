// The menu commands the model publishes while its editor is on screen, and the automation driver's tool.

#include "EditorTestSupport.h"

#include "Cadrion/actions/EditorCommands.h"
#include "Cadrion/actions/UIDriver.h"
#include "Cadrion/editor/EditorFocus.h"

using namespace brisma;
using namespace brisma::test;

namespace {

class EditorFocusTest : public EditorTest {
protected:
    void SetUp() override {
        open(recordingProject(10));
        // Built after open(), since it is given a reference to the model that open() creates.
        focus = std::make_unique<EditorFocus>(*model, focused, driver);
    }
    const EditorCommands& published() const { return *focused.commands(); }
    // As the menu runs one: on a copy, since running it publishes new commands.
    void run(std::function<void()> EditorCommands::*command) const {
        const EditorCommands copy = published();
        (copy.*command)();
    }

    FocusedEditor focused;
    UIDriver driver;
    // Declared after focused and driver, and so destroyed before them. As a member of the derived
    // fixture it also goes before the model held by the base.
    std::unique_ptr<EditorFocus> focus;
};

} // namespace

TEST_F(EditorFocusTest, MenuItemsFollowTheEditorAndActOnIt) {
    ASSERT_TRUE(focused.commands());
    EXPECT_FALSE(published().canUndo || published().canRedo || published().canDelete);

    run(&EditorCommands::addZoom);
    EXPECT_EQ(project().zooms.size(), 1);
    EXPECT_TRUE(published().canUndo) << "the new zoom is an undo step";
    EXPECT_TRUE(published().canDelete) << "and it is selected";
    // A second's pause puts the deletion in its own undo step. Without it the deletion would join
    // the step opened by addZoom, and undo would go back to the project without a zoom instead of
    // restoring it.
    clock->advance(1);
    run(&EditorCommands::deleteZoom);
    EXPECT_TRUE(project().zooms.isEmpty());
    EXPECT_FALSE(published().canDelete);

    run(&EditorCommands::undo);
    EXPECT_EQ(project().zooms.size(), 1);
    EXPECT_TRUE(published().canRedo);
    run(&EditorCommands::redo);
    EXPECT_TRUE(project().zooms.isEmpty());

    run(&EditorCommands::togglePlay);
    EXPECT_TRUE(preview->playing);
    run(&EditorCommands::toggleInspector);
    EXPECT_FALSE(model->showsInspector());
    // Playback was started by togglePlay above, so the check that follows shows that opening the
    // export stops it.
    run(&EditorCommands::exportVideo);
    EXPECT_TRUE(model->showExport());
    EXPECT_FALSE(preview->playing);

    // Copied while still published, because commands() is empty once the focus is gone. The copy
    // is then run with the model destroyed too, so a command has to notice that its editor no
    // longer exists.
    const EditorCommands kept = published();
    focus.reset();
    EXPECT_FALSE(focused.commands()) << "withdrawn when the editor leaves the screen";
    model.reset();
    kept.addZoom(); // a menu that outlived the editor does nothing
}

TEST_F(EditorFocusTest, TheDriverShowsATool) {
    driver.setCommand(DriverCommand::tool(EditorTool::zoom));
    EXPECT_EQ(model->tool(), EditorTool::zoom);
    driver.setCommand(DriverCommand::plain(DriverCommand::Case::welcome));
    EXPECT_EQ(model->tool(), EditorTool::zoom) << "other commands leave the editor alone";
    driver.setCommand(DriverCommand::tool(EditorTool::clips));
    EXPECT_EQ(model->tool(), EditorTool::clips);
}
