// Adding, selecting, deleting, playing and aiming zooms; moving the device by dragging; the toolbar.

#include "EditorTestSupport.h"

#include "Cadrion/model/BackgroundPresets.h"
#include "Cadrion/model/BezelInfo.h"
#include "Cadrion/timeline/ZoomAimTip.h"

using namespace brisma;
using namespace brisma::test;

namespace {

// Drives the editor model without a view and checks what its zoom, device and toolbar actions
// write to the project and ask of the preview. The base fixture supplies open(), model, project()
// and a preview that records seeks and calls and lets a test set the playhead. SetUp opens a
// ten-second recording; a test that needs another start calls open() again, which begins with a
// new project. Actions on a zoom go through the selection, so tests add or select one first and
// then look at both the stored list and the selection.
class EditorZoomsTest : public EditorTest {
protected:
    void SetUp() override { open(recordingProject(10)); }
    // The zoom tool open on a new zoom.
    ZoomItem addAndAim() {
        // addZoom appends to the stored list and selects the new zoom, so the last entry is the
        // one being aimed.
        model->addZoom();
        return project().zooms.last();
    }
    // Needs a selection that is still in the project, because the index is dereferenced unchecked.
    ZoomItem selected() const { return project().zooms.at(*model->selectedZoomIndex()); }
};

} // namespace

TEST_F(EditorZoomsTest, AddZoomAtThePlayhead) {
    // A zoom lasts 3 s, is shortened at the end of the video and never drops below 1 s. At 8 of 10
    // s, 2 s are left; at 9.5 the start moves back to 9 to keep 1 s. A playhead of -1 counts as 0,
    // and in a 0.5 s video the zoom starts at 0 and runs past the end.
    const struct {
        double video, playhead, start, duration;
    } cases[] = {{10, 0, 0, 3}, {10, 8, 8, 2}, {10, 9.5, 9, 1}, {10, -1, 0, 3}, {0.5, 0.3, 0, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.playhead << " s of " << c.video);
        open(recordingProject(c.video));
        // Hides the inspector first, so the check below can tell whether adding a zoom brings it
        // back.
        model->toggleInspector();
        preview->playhead = c.playhead;
        model->addZoom();
        ASSERT_EQ(project().zooms.size(), 1);
        const ZoomItem& z = project().zooms[0];
        EXPECT_NEAR(z.start, c.start, 1e-9);
        EXPECT_NEAR(z.duration, c.duration, 1e-9);
        EXPECT_EQ(z.scale, 1.8);
        EXPECT_EQ(QPointF(z.x, z.y), QPointF(0.5, 0.4));
        EXPECT_FALSE(z.transitionTime || z.styleName || z.zoomsBackground);
        EXPECT_EQ(model->selectedZoom(), z.id);
        EXPECT_EQ(model->tool(), EditorTool::zoom);
        EXPECT_FALSE(model->showsInspector()) << "a hidden inspector stays hidden";
    }
    // Still the 0.5 s recording of the last case, where the second zoom gets the same place as the
    // first.
    model->addZoom();
    EXPECT_EQ(project().zooms.size(), 2) << "zooms may overlap";
    EXPECT_EQ(model->selectedZoomIndex(), 1);
}

TEST_F(EditorZoomsTest, EveryWayOfDeletingLeavesNoSelection) {
    const std::function<void(EditorModel&, const QUuid&)> deletes[] = {
        [](EditorModel& m, const QUuid& id) { m.deleteZoom(id); },
        [](EditorModel& m, const QUuid&) { m.deleteSelectedZoom(); },
        [](EditorModel& m, const QUuid& id) {
            // deleteZooms takes positions in the sorted list, not in the stored one. The rows are
            // a copy, so deleting does not disturb the loop.
            const QList<ZoomItem> rows = m.sortedZooms();
            for (qsizetype i = 0; i < rows.size(); ++i)
                if (rows[i].id == id) m.deleteZooms({i});
        },
    };
    for (const auto& remove : deletes) {
        open(recordingProject(10));
        // Start 6 is stored first and start 2 second, while sorting puts 2 first. A delete that
        // mixed up the two orders would remove the wrong zoom.
        preview->playhead = 6;
        model->addZoom();
        preview->playhead = 2;
        model->addZoom(); // sorted first, stored second
        const QUuid id = *model->selectedZoom();
        remove(*model, id);
        EXPECT_FALSE(model->selectedZoom());
        ASSERT_EQ(project().zooms.size(), 1);
        EXPECT_NE(project().zooms[0].id, id);
    }
    model->deleteSelectedZoom(); // nothing selected: nothing happens
    EXPECT_EQ(project().zooms.size(), 1);
}

TEST_F(EditorZoomsTest, SelectingSeeksAndPlayingStartsEarlier) {
    open([] {
        auto p = recordingProject(10);
        // Stored out of order and with two equal starts, so sorting must move 0.2 to the front and
        // leave both fives as they were.
        p.zooms = {zoomAt(5), zoomAt(0.2), zoomAt(5)};
        return p;
    }());
    const QList<ZoomItem> rows = model->sortedZooms();
    EXPECT_EQ(rows[0].start, 0.2);
    EXPECT_EQ(rows[1].id, project().zooms[0].id) << "equal starts keep their stored order";

    model->selectZoomFromList(rows[2].id);
    EXPECT_EQ(model->tool(), EditorTool::device) << "the list leaves the tool alone";
    model->selectZoom(rows[0].id);
    EXPECT_EQ(model->tool(), EditorTool::zoom);
    // The list and the lane both seek to the start of the zoom, in the order they were chosen.
    EXPECT_EQ(preview->seeks, (std::vector<double>{5, 0.2}));

    model->playZoom(rows[0].id);
    // Playing begins before the zoom's own start of 0.2, and the seek stops at 0 instead of going
    // negative.
    EXPECT_EQ(preview->seeks.back(), 0);
    EXPECT_TRUE(preview->playing);

    const QUuid unknown = QUuid::createUuid();
    model->selectZoom(unknown);
    EXPECT_EQ(model->selectedZoom(), unknown) << "the lane's choice is kept, without a seek";
    EXPECT_EQ(preview->seeks.size(), 3u);
}

TEST_F(EditorZoomsTest, ControlsWriteTheZoomSelectedAtThatMoment) {
    model->addZoom();
    model->addZoom();
    const QUuid second = *model->selectedZoom();
    // The second zoom was selected when added; going back to the first shows that the edit follows
    // the current selection and not the latest zoom.
    model->selectZoom(project().zooms[0].id);
    model->editSelectedZoom([](ZoomItem& z) { z.scale = 2.5; });
    EXPECT_EQ(project().zooms[0].scale, 2.5);
    EXPECT_EQ(project().zooms[1].scale, 1.8);
    model->deleteSelectedZoom();
    model->editSelectedZoom([](ZoomItem& z) { z.scale = 3; });
    // The first zoom is gone, so the second has moved to index 0, where a stray write would be
    // most likely to land.
    EXPECT_EQ(project().zooms[0].id, second);
    EXPECT_EQ(project().zooms[0].scale, 1.8) << "with the selection gone nothing is written";
}

TEST_F(EditorZoomsTest, TapAndDragAimTheSelectedZoom) {
    const QSizeF canvas(300, 533.5);
    // Not aiming: another tool, or no zoom selected.
    model->aimZoom({30, 30}, canvas);
    addAndAim();
    model->show(EditorTool::device);
    model->aimZoom({30, 30}, canvas);
    EXPECT_EQ(QPointF(selected().x, selected().y), QPointF(0.5, 0.4));
    model->show(EditorTool::zoom);

    // Connected after the ignored attempts, so the count covers just the six cases below.
    int aimed = 0;
    QObject::connect(model.get(), &EditorModel::zoomAimed, [&] { ++aimed; });
    // Positions are fractions of the canvas, held between 0 and 1. A drag snaps within 0.012 of
    // the middle: 151.5 / 300 = 0.505 and 268 / 533.5 ≈ 0.502 both become 0.5, but 154.5 / 300 =
    // 0.515 stays.
    const struct {
        bool drag;
        QPointF at;
        double x, y;
        bool snapX, snapY;
    } cases[] = {
        {false, {151.5, 100}, 0.505, 100 / 533.5, false, false}, // a tap never snaps
        {false, {300, 533.5}, 1, 1, false, false},
        {false, {-5, 0}, 0, 0, false, false},
        {true, {151.5, 268}, 0.5, 0.5, true, true},
        {true, {154.5, 100}, 0.515, 100 / 533.5, false, false},
        {true, {900, -40}, 1, 0, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << (c.drag ? "drag to " : "tap at ") << c.at.x() << "," << c.at.y());
        // Taken before the action, because one aim must reach the preview as a single update, not
        // one for x and another for y.
        const qsizetype updates = preview->calls.size();
        if (c.drag)
            model->previewDragChanged({0, 0}, c.at, canvas);
        else
            model->aimZoom(c.at, canvas);
        EXPECT_NEAR(selected().x, c.x, 1e-9);
        EXPECT_NEAR(selected().y, c.y, 1e-9);
        EXPECT_EQ(model->snapX(), c.drag && c.snapX);
        EXPECT_EQ(model->snapY(), c.drag && c.snapY);
        EXPECT_EQ(preview->calls.size(), updates + 1) << "x and y are one change";
    }
    EXPECT_EQ(aimed, 6);
    // A newly made tip already reads as invalidated, so that state is kept outside the object.
    EXPECT_TRUE(ZoomAimTip().isInvalidated()) << "the aiming tip has done its job";
    EXPECT_EQ(project().deviceX, std::nullopt) << "a drag that aims never moves the device";
    model->previewDragEnded();
    EXPECT_FALSE(model->dragging() || model->snapX() || model->snapY());

    // No canvas, no aim.
    const ZoomItem before = selected();
    // One side of zero is enough to ignore the aim, as a fraction of it could not be computed.
    model->aimZoom({10, 10}, {0, 500});
    model->previewDragChanged({0, 0}, {10, 10}, {300, 0});
    EXPECT_EQ(selected(), before);
    EXPECT_EQ(aimed, 6);
}

TEST_F(EditorZoomsTest, DraggingMovesTheDeviceWithSnapAndReach) {
    const QSizeF canvas(300, 500);
    // The offset is the translation divided by the canvas: 30 / 300 and 50 / 500 both give 0.1. 3
    // / 300 = 0.01 snaps while 4.5 / 300 = 0.015 does not. -900 / 300 = -3 is held at -0.6, and
    // 1000 / 500 = 2 at 0.6.
    const struct {
        QPointF translation;
        double x, y;
        bool snapX, snapY;
    } cases[] = {
        {{30, 50}, 0.1, 0.1, false, false},
        {{3, -5}, 0, 0, true, true}, // within 0.012 of the centre: exactly on it
        {{4.5, 7.5}, 0.015, 0.015, false, false},
        {{-900, 1000}, -0.6, 0.6, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.translation.x() << "," << c.translation.y());
        model->previewDragChanged(c.translation, {}, canvas); // one drag, from where the device stood
        EXPECT_NEAR(*project().deviceX, c.x, 1e-9);
        EXPECT_NEAR(*project().deviceY, c.y, 1e-9);
        EXPECT_EQ(model->snapX(), c.snapX);
        EXPECT_EQ(model->snapY(), c.snapY);
        EXPECT_TRUE(model->dragging());
    }
    model->previewDragEnded();
    EXPECT_FALSE(model->dragOrigin());
    // -0.6 + 30 / 300 = -0.5. Without the cleared origin the drag would count from the old start
    // and give 0.1.
    model->previewDragChanged({30, 0}, {}, canvas); // a new drag starts from the last position
    EXPECT_NEAR(*project().deviceX, -0.5, 1e-9);
    model->previewDragEnded();

    model->centerDevice();
    EXPECT_EQ(project().deviceX, 0.0);
    EXPECT_EQ(project().deviceY, 0.0);
    model->previewDragChanged({30, 30}, {}, {0, 500});
    EXPECT_EQ(project().deviceX, 0.0);
}

TEST_F(EditorZoomsTest, ModelChoiceKeepsAColourTheModelHas) {
    const QStringList models = BezelInfo::models();
    ASSERT_GE(models.size(), 2);
    for (const QString& name : models) {
        SCOPED_TRACE(name.toStdString());
        const QStringList colors = BezelInfo::colors(name);
        ASSERT_FALSE(colors.isEmpty());
        // The last colour differs from the fallback, which is the first, wherever a model has more
        // than one. So keeping and replacing can be told apart.
        model->edit([&](CadrionProject& p) { p.color = colors.last(); });
        model->selectModel(name);
        EXPECT_EQ(project().device, name);
        EXPECT_EQ(project().color, colors.last());
        model->edit([&](CadrionProject& p) { p.color = "No Such Colour"; });
        model->selectModel(name);
        EXPECT_EQ(project().color, colors.first());
    }
    model->selectModel("No Such Phone");
    EXPECT_EQ(project().device, "No Such Phone");
    EXPECT_EQ(project().color, BezelInfo::colors(models.last()).first()) << "no colours: the colour stays";
}

TEST_F(EditorZoomsTest, ToolbarShuffleInspectorAndExport) {
    for (qsizetype pick : {qsizetype(0), qsizetype(17)}) {
        const QString before = project().background;
        qsizetype bound = 0;
        model->shuffleBackground([&](qsizetype b) {
            bound = b;
            return pick;
        });
        // The current background is left out of the choice if it is in the list. After the first
        // round it is, so the second bound is one less than the list's size.
        EXPECT_EQ(bound, randomBackgrounds().size() - (randomBackgrounds().contains(before) ? 1 : 0));
        EXPECT_NE(project().background, before);
        EXPECT_TRUE(randomBackgrounds().contains(project().background));
    }
    // Uses the built-in random choice; a repeat of the current background would probably show
    // within 30 rounds.
    for (int n = 0; n < 30; ++n) {
        const QString before = project().background;
        model->shuffleBackground();
        EXPECT_NE(project().background, before);
    }

    EXPECT_TRUE(model->showsInspector());
    model->toggleInspector();
    EXPECT_FALSE(model->showsInspector());

    // Opening the export sheet pauses playback; closing it neither resumes nor moves the playhead.
    preview->playing = true;
    preview->playhead = 4;
    model->showExportSheet();
    EXPECT_TRUE(model->showExport());
    EXPECT_FALSE(preview->playing);
    model->exportSheetClosed();
    EXPECT_FALSE(model->showExport());
    EXPECT_FALSE(preview->playing);
    EXPECT_EQ(preview->playhead, 4);
}
