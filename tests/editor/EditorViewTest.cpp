// The editor screen on a real recording in a project folder: what it opens with, the toolbar's help texts,
// the play button, the inspector's width limits, the rail and the zoom lane.

#include "EditorTestSupport.h"

#include "Cadrion/actions/EditorCommands.h"
#include "Cadrion/actions/MacActions.h"
#include "Cadrion/editor/EditorFocus.h"
#include "Cadrion/editor/EditorInspector.h"
#include "Cadrion/editor/EditorToolbar.h"
#include "Cadrion/editor/EditorView.h"
#include "Cadrion/editor/PreviewColumn.h"
#include "Cadrion/editor/PreviewGestureLayer.h"
#include "Cadrion/editor/ToolRail.h"
#include "Cadrion/engine/ProjectFiles.h"
#include "Cadrion/kit/ToolbarButton.h"
#include "Cadrion/preview/PreviewPlayer.h"
#include "Cadrion/preview/PreviewStage.h"
#include "Cadrion/timeline/ZoomLane.h"
#include "media/MovieFixtures.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QLabel>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTemporaryDir>
#include <QMouseEvent>

using namespace brisma;
using namespace brisma::test;

namespace {

// Builds a project with a real four-second movie in a temporary projects folder, opens the whole
// editor on it and checks that its parts stay in step. SetUp prepares the project and its folder;
// a test then calls open() before it touches a widget, since view is null until then. Tests act
// through buttons, synthetic mouse events or the model, and read the result back from the widgets
// or the project. Edited projects come back through the callback given to the view and collect in
// handed. Where a check directly follows an action, without the event loop running in between, the
// update has to be synchronous.
class EditorViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        // Set before folderOf is asked for the path, so that the recording lands in the temporary
        // directory.
        ProjectFiles::setProjectsFolder(home.path());
        project = recordingProject(4);
        project.id = QUuid::createUuid();
        project.name = QStringLiteral("Morning Take");
        folder = ProjectFiles::folderOf(project);
        ASSERT_TRUE(QDir().mkpath(folder));
        // The movie lasts as long as the project says, 4 s. An empty result means it was not
        // written, and stops the test here rather than at a puzzling player error.
        ASSERT_FALSE(makeMovie(folder, CadrionProject::kRecordingFile, {.width = 320, .height = 640, .fps = 30,
                                                                      .seconds = 4})
                         .isEmpty());
    }
    void TearDown() override {
        // Destroying the view hands a project over, so it goes while handed and the folder still
        // exist; the event pass then delivers what is still posted.
        view.reset();
        QCoreApplication::processEvents();
    }
    EditorView& open() {
        view = std::make_unique<EditorView>(project, folder, [this](const CadrionProject& p) { handed.push_back(p); });
        view->resize(1200, 760);
        // Children of a window that is not shown report isVisible() as false, so the visibility
        // checks depend on this.
        view->show();
        return *view;
    }
    // Runs the event loop in slices of about 20 ms until done() holds or the time is up. done() is
    // asked once more at the end, so a condition met at the last moment still counts.
    static bool waitUntil(const std::function<bool()>& done, int ms = 60000) {
        QDeadlineTimer deadline(ms);
        while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    }
    ToolbarButton* toolbarButton(const char* name) const {
        return view->toolbar()->button(QString::fromLatin1(name));
    }

    QTemporaryDir home;
    CadrionProject project;
    QString folder;
    std::vector<CadrionProject> handed;
    std::unique_ptr<EditorView> view;
};

// A pointer event of the left button at `at`, as the window system delivers it.
void mouse(QWidget& widget, QEvent::Type type, QPoint at) {
    // Qt's button state describes the moment after the event: a release no longer holds the
    // button, while a move holds it but names no button as its cause.
    const Qt::MouseButtons held = type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, QPointF(at), widget.mapToGlobal(QPointF(at)), button, held, Qt::NoModifier);
    QCoreApplication::sendEvent(&widget, &event);
}

// With no move between press and release, the receiver sees a tap and not a drag.
void click(QWidget& widget, QPoint at) {
    mouse(widget, QEvent::MouseButtonPress, at);
    mouse(widget, QEvent::MouseButtonRelease, at);
}

} // namespace

TEST_F(EditorViewTest, OpensOnTheDeviceToolWithNothingToUndo) {
    EditorView& editor = open();
    EXPECT_EQ(editor.model()->tool(), EditorTool::device);
    EXPECT_TRUE(editor.inspectorPane()->isVisible());
    EXPECT_TRUE(editor.inspector()->rail()->button(EditorTool::device)->isChecked());
    EXPECT_FALSE(editor.inspector()->rail()->button(EditorTool::zoom)->isChecked());
    EXPECT_EQ(editor.toolbar()->findChild<QLabel*>("editorTitle")->text(), "Morning Take");

    EXPECT_EQ(toolbarButton("undo")->toolTip(), "Nothing to Undo");
    EXPECT_TRUE(toolbarButton("undo")->isTinted());
    EXPECT_TRUE(toolbarButton("undo")->isEnabled()) << "never disabled: the grey icon says it";
    EXPECT_EQ(toolbarButton("redo")->toolTip(), "Nothing to Redo");
    EXPECT_EQ(toolbarButton("inspector")->toolTip(), "Hide Inspector");
    // The commands come from the focused editor, so opening the view must have made it that one.
    const std::optional<EditorCommands> commands = FocusedEditor::shared().commands();
    ASSERT_TRUE(commands);
    EXPECT_FALSE(commands->canUndo || commands->canRedo || commands->canDelete);

    toolbarButton("addZoom")->click();
    EXPECT_EQ(toolbarButton("undo")->toolTip(), "Undo");
    EXPECT_FALSE(toolbarButton("undo")->isTinted());
    EXPECT_EQ(editor.model()->tool(), EditorTool::zoom);
    toolbarButton("inspector")->click();
    EXPECT_FALSE(editor.inspectorPane()->isVisible());
    EXPECT_EQ(toolbarButton("inspector")->toolTip(), "Show Inspector");
}

TEST_F(EditorViewTest, PlayButtonWaitsForThePreview) {
    EditorView& editor = open();
    PlayButton* play = editor.previewColumn()->playButton();
    // Compared with the player instead of a fixed value, because loading may or may not be done by
    // now.
    EXPECT_EQ(play->isEnabled(), editor.player()->isReady()) << "follows the player from the start";
    // An error also ends the wait, so a failed load is reported by the next line at once and not
    // after a minute.
    ASSERT_TRUE(waitUntil([&] { return editor.player()->isReady() || editor.player()->errorMessage(); }));
    ASSERT_TRUE(editor.player()->isReady()) << editor.player()->errorMessage().value_or(QString()).toStdString();
    EXPECT_TRUE(play->isEnabled());
    // 0.5625 is 9/16, the canvas shape. The movie itself is 320 × 640, which would give 0.5.
    EXPECT_EQ(editor.previewColumn()->stage()->aspect(), 0.5625);
}

TEST_F(EditorViewTest, SplitterKeepsTheInspectorWithinItsWidths) {
    EditorView& editor = open();
    QSplitter* splitter = editor.splitter();
    struct Case {
        int wanted;
        int expected;
    };
    // Too narrow, within the limits and too wide: 100 is raised to 320, 380 is kept and 900 is cut
    // to 460.
    for (const Case& c : {Case{100, 320}, Case{380, 380}, Case{900, 460}}) {
        const int total = splitter->sizes()[0] + splitter->sizes()[1];
        splitter->setSizes({total - c.wanted, c.wanted});
        EXPECT_EQ(editor.inspectorPane()->width(), c.expected) << "asked for " << c.wanted;
    }
}

TEST_F(EditorViewTest, AToolChangeBuildsItsPanelFromTheTop) {
    EditorView& editor = open();
    QScrollArea* form = editor.inspector()->form();
    QWidget* devicePanel = editor.inspector()->panel();
    EXPECT_EQ(devicePanel->objectName(), "panel.device");
    QPointer<QWidget> oldPanel = devicePanel;
    // Makes the panel taller than the form so there is something to scroll. The event pass lets
    // the layout enlarge the scroll range; before that, 500 would be cut to the old maximum.
    devicePanel->setMinimumHeight(3000);
    QCoreApplication::processEvents();
    form->verticalScrollBar()->setValue(500);
    ASSERT_EQ(form->verticalScrollBar()->value(), 500);

    editor.inspector()->rail()->button(EditorTool::background)->click();
    EXPECT_EQ(editor.model()->tool(), EditorTool::background);
    EXPECT_TRUE(editor.inspector()->rail()->button(EditorTool::background)->isChecked());
    EXPECT_FALSE(editor.inspector()->rail()->button(EditorTool::device)->isChecked());
    EXPECT_EQ(editor.inspector()->panel()->objectName(), "panel.background");
    // No events run between the click and this check, so the old panel must be deleted during the
    // switch; a deleteLater() would still be pending.
    EXPECT_TRUE(oldPanel.isNull()) << "the device panel was reused";
    EXPECT_EQ(form->verticalScrollBar()->value(), 0);
}

TEST_F(EditorViewTest, TheLaneRowComesWithTheFirstZoom) {
    EditorView& editor = open();
    QWidget* row = editor.previewColumn()->laneRow();
    EXPECT_FALSE(row->isVisible());
    editor.model()->addZoom();
    EXPECT_TRUE(row->isVisible());
    editor.model()->undo();
    EXPECT_FALSE(row->isVisible());
}

TEST_F(EditorViewTest, GoingAwayHandsTheEditedProjectOver) {
    open().model()->addZoom();
    // Destroying the view is what counts as going away here; the last project handed over must
    // contain the zoom.
    view.reset();
    ASSERT_FALSE(handed.empty());
    EXPECT_EQ(handed.back().zooms.size(), 1);
}

TEST_F(EditorViewTest, ATapAimsOnlyTheSelectedZoomInTheZoomTool) {
    EditorView& editor = open();
    PreviewGestureLayer layer(editor.model());
    layer.resize(300, 533);
    editor.model()->addZoom(); // selected, zoom tool
    const QUuid id = editor.model()->project().zooms.first().id;
    ASSERT_EQ(editor.model()->tool(), EditorTool::zoom);
    ASSERT_TRUE(layer.aimCentre());
    // A new zoom aims at (0.5, 0.4) of the canvas, so the circle stands at 0.5 × 300 = 150 across
    // and 0.4 × 533 = 213.2 down.
    EXPECT_DOUBLE_EQ(layer.aimCentre()->x(), 150);
    EXPECT_DOUBLE_EQ(layer.aimCentre()->y(), 533 * 0.4);

    // 75 of 300 across gives 0.25, and 400 of 533 down gives about 0.75.
    click(layer, QPoint(75, 400));
    EXPECT_DOUBLE_EQ(editor.model()->project().zooms.first().x, 0.25);
    EXPECT_DOUBLE_EQ(editor.model()->project().zooms.first().y, 400.0 / 533);

    // Another tool, then no selection: a tap changes nothing and the circle is gone.
    editor.model()->show(EditorTool::device);
    EXPECT_FALSE(layer.aimCentre());
    click(layer, QPoint(10, 10));
    EXPECT_DOUBLE_EQ(editor.model()->project().zooms.first().x, 0.25);
    editor.model()->show(EditorTool::zoom);
    // Keeps the zoom tool but drops the selection, so this tap tests the second condition by
    // itself. Had it aimed, x would be 10 / 300.
    editor.model()->setSelectedZoom(std::nullopt);
    click(layer, QPoint(10, 10));
    EXPECT_DOUBLE_EQ(editor.model()->project().zooms.first().x, 0.25);
    EXPECT_EQ(editor.model()->project().zooms.first().id, id);
}

TEST_F(EditorViewTest, ADragMovesTheDeviceAndShowsTheCentreGuide) {
    EditorView& editor = open();
    PreviewGestureLayer layer(editor.model());
    layer.resize(300, 500);
    mouse(layer, QEvent::MouseButtonPress, QPoint(150, 250));
    // The move is 1 of 300 across, about 0.003, and snaps to the centre; 40 of 500 down is 0.08,
    // too far to snap.
    mouse(layer, QEvent::MouseMove, QPoint(151, 290));
    EXPECT_TRUE(editor.model()->dragging());
    EXPECT_TRUE(editor.model()->snapX()) << "a point off the centre across is held on it";
    mouse(layer, QEvent::MouseMove, QPoint(150, 300));
    mouse(layer, QEvent::MouseButtonRelease, QPoint(150, 300));
    EXPECT_FALSE(editor.model()->dragging());
    // The fallbacks -1 and 0 differ from the expected numbers, so a position that was never
    // written fails too. Down, the whole drag is 50 of 500, or 0.1.
    EXPECT_DOUBLE_EQ(editor.model()->project().deviceX.value_or(-1), 0);
    EXPECT_NEAR(editor.model()->project().deviceY.value_or(0), 0.1, 1e-9);
}

TEST_F(EditorViewTest, TheSidebarToggleComesAndGoesWithTheSidebar) {
    MacActions& actions = MacActions::shared();
    // MacActions is shared by the whole process, so both flags are set before opening instead of
    // relying on what an earlier test left.
    actions.setSidebarHidden(false);
    actions.setShowSettings(false);
    open();
    ToolbarButton* toggle = toolbarButton("sidebarToggle");
    EXPECT_FALSE(toggle->isVisible());
    actions.setSidebarHidden(true);
    EXPECT_TRUE(toggle->isVisible());
    toggle->click();
    EXPECT_FALSE(actions.sidebarHidden());
    EXPECT_FALSE(toggle->isVisible());
    toolbarButton("settings")->click();
    EXPECT_TRUE(actions.showSettings());
    actions.setShowSettings(false);
}
