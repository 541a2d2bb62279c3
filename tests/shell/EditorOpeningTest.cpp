// The editor the detail column opens for the selected recording: the menus' editor commands act on the
// shown recording, and what they change reaches the store when the editor goes.

#include "Cadrion/actions/EditorCommands.h"
#include "Cadrion/engine/ProjectFiles.h"
#include "Cadrion/preview/PreviewPlayer.h"
#include "Cadrion/editor/EditorView.h"
#include "ShellTestSupport.h"

using namespace brisma;
using namespace brisma::test;

namespace {

class EditorOpeningTest : public ShellTest {
protected:
    // Runs the focused editor's command as the menu does, on a copy.
    static void run(std::function<void()> EditorCommands::*command) {
        const std::optional<EditorCommands> commands = FocusedEditor::shared().commands();
        ASSERT_TRUE(commands);
        ((*commands).*command)();
    }
    static const EditorCommands& focused() { return *FocusedEditor::shared().commands(); }
    // Shows the recording and lets its preview finish loading, so no render outlives the test.
    void select(MacRootView& view, const QUuid& id) {
        view.setSelection(id);
        auto* editor = qobject_cast<EditorView*>(view.detail()->editor());
        ASSERT_NE(editor, nullptr);
        PreviewPlayer* player = editor->player();
        ASSERT_TRUE(waitUntil([&] { return player->isReady() || player->errorMessage(); }, 60000));
    }
};

} // namespace

TEST_F(EditorOpeningTest, MenuCommandsEditTheShownRecording) {
    DetailColumn::setEditorFactory(makeEditorView);
    ProjectFiles::setProjectsFolder(store->projectsFolder());
    const CadrionProject a = imported("First");
    const CadrionProject b = imported("Second");
    MacRootView& view = makeRoot();
    select(view, a.id);
    ASSERT_TRUE(FocusedEditor::shared().commands());
    EXPECT_FALSE(focused().canUndo || focused().canDelete);

    run(&EditorCommands::addZoom);
    EXPECT_TRUE(focused().canUndo);
    EXPECT_TRUE(focused().canDelete);

    // Another recording: the first editor goes and hands its project over at once.
    select(view, b.id);
    ASSERT_EQ(store->project(a.id)->zooms.size(), 1);
    EXPECT_FALSE(focused().canUndo) << "the second recording's editor is the focused one";
    EXPECT_TRUE(store->project(b.id)->zooms.isEmpty());

    select(view, a.id);
    run(&EditorCommands::deleteZoom); // nothing selected in a new editor
    EXPECT_EQ(store->project(a.id)->zooms.size(), 1);
    view.detail()->closeEditor();
    EXPECT_FALSE(FocusedEditor::shared().commands()) << "no editor, no editor commands";
}
