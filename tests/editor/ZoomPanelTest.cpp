// The zoom panel through its real widgets on a real model: the sorted rows, the sections that come with
// a selection, what each control shows of the stored zoom and what it writes.

#include "EditorTestSupport.h"

#include "Cadrion/editor/PanelButton.h"
#include "Cadrion/editor/SliderRow.h"
#include "Cadrion/editor/ZoomPanel.h"
#include "Cadrion/editor/ZoomPanelRow.h"
#include "Cadrion/kit/PillPicker.h"
#include "Cadrion/kit/ToggleSwitch.h"

#include <QLabel>
#include <QSlider>
#include <QTest>

using namespace brisma;
using namespace brisma::test;

namespace {

// Each test builds a project, calls show and then works the panel's own widgets. Results are read
// back from the model, the preview and the stored project, so a control that only looks right
// still fails.
class ZoomPanelTest : public EditorTest {
protected:
    // The project is opened first because the panel is built on the raw pointer of the model that
    // opening provides. The panel must really be shown: isVisible is false for every child of a
    // hidden window, and the section checks rely on it.
    void show(const CadrionProject& project) {
        open(project);
        panel = std::make_unique<ZoomPanel>(model.get());
        panel->resize(360, 900);
        panel->show();
    }
    QList<QUuid> rowIds() const {
        QList<QUuid> ids;
        for (const ZoomRow* row : panel->rows()) ids.append(row->zoom().id);
        return ids;
    }
    // The three sections must come and go together. The first one's visibility is the answer, and
    // the other two are checked against it on every call, so a section left behind fails even in a
    // test that only asks for the result.
    bool selectionSectionsShown() const {
        const bool shown = panel->selectedSection()->isVisible();
        EXPECT_EQ(panel->styleSection()->isVisible(), shown);
        EXPECT_EQ(panel->backgroundSection()->isVisible(), shown);
        return shown;
    }
    const ZoomItem& zoom(qsizetype i = 0) const { return project().zooms.at(i); }

    // As a member of the derived class it is destroyed before the model in EditorTest that it
    // points to.
    std::unique_ptr<ZoomPanel> panel;
};

TEST_F(ZoomPanelTest, WithoutZoomsOnlyTheFramedAddZoomShows) {
    show(recordingProject(10));
    EXPECT_TRUE(panel->rows().isEmpty());
    EXPECT_FALSE(selectionSectionsShown());
    PanelSection* list = panel->listSection();
    // The look belongs to the row that holds the button, hence the parent widget.
    EXPECT_EQ(list->rowLook(panel->addButton()->parentWidget()), RowLook::framed);
    EXPECT_EQ(list->footerLabel()->text(),
              "Drag across the timeline to a moment, then add a zoom. It eases in and out smoothly.");

    // The new zoom takes its start from the preview's time, which the row's title shows as 0:03.
    preview->setTime(3);
    panel->addButton()->click();
    ASSERT_EQ(project().zooms.size(), 1);
    EXPECT_EQ(model->tool(), EditorTool::zoom);
    ASSERT_EQ(panel->rows().size(), 1);
    EXPECT_TRUE(panel->rows()[0]->isSelectedZoom());
    EXPECT_EQ(panel->rows()[0]->title(), "Zoom at 0:03");
    EXPECT_EQ(panel->rows()[0]->amount(), "180%");
    EXPECT_TRUE(selectionSectionsShown());
    // With a zoom listed above it, the add row loses its frame and the footer changes to the hint
    // about deleting.
    EXPECT_EQ(list->rowLook(panel->addButton()->parentWidget()), RowLook::plain);
    EXPECT_EQ(list->footerLabel()->text(), "Right-click a zoom in the timeline to duplicate or delete it, or select "
                                           "it and press Delete.");
}

TEST_F(ZoomPanelTest, RowsAreSortedByStartWithTiesInStoredOrder) {
    CadrionProject p = recordingProject(30);
    // The two zooms at 2 share a start, so only their ids show whether the sort kept the stored
    // order.
    const ZoomItem late = zoomAt(12), first = zoomAt(2), second = zoomAt(2), early = zoomAt(0.5);
    p.zooms = {late, first, second, early};
    show(p);
    EXPECT_EQ(rowIds(), (QList<QUuid>{early.id, first.id, second.id, late.id}));
    EXPECT_FALSE(selectionSectionsShown());

    // A click selects the zoom and moves the preview to it; nothing is written.
    QTest::mouseClick(panel->rows()[2], Qt::LeftButton);
    // Row 2 is the second of the tied pair: a selection matched by start instead of id would pick
    // the wrong one.
    EXPECT_EQ(model->selectedZoom(), second.id);
    EXPECT_EQ(preview->seeks.back(), 2);
    EXPECT_TRUE(panel->rows()[2]->isSelectedZoom());
    EXPECT_FALSE(panel->rows()[1]->isSelectedZoom());
    EXPECT_TRUE(selectionSectionsShown());
    EXPECT_TRUE(model->history().isEmpty());
    QTest::mouseClick(panel->rows()[2], Qt::LeftButton); // the selected row stays selected
    EXPECT_TRUE(panel->rows()[2]->isSelectedZoom());
}

TEST_F(ZoomPanelTest, TheStyleShowsSmoothForAnUnknownNameAndKeepsItUntilAPick) {
    CadrionProject p = recordingProject(10);
    ZoomItem z = zoomAt(1);
    // No style has this name. The fallback to Smooth is for display only.
    z.styleName = QStringLiteral("whirl");
    p.zooms = {z};
    show(p);
    model->setSelectedZoom(z.id);
    EXPECT_EQ(panel->stylePicker()->selection().toInt(), int(ZoomStyle::Smooth));
    EXPECT_EQ(panel->styleSection()->footerLabel()->text(), "Eases in and out evenly.");
    // Filling the picker must not count as a pick, or merely selecting the zoom would overwrite
    // the stored name.
    EXPECT_EQ(zoom().styleName, "whirl");
    EXPECT_TRUE(model->history().isEmpty());

    PillPicker* picker = panel->stylePicker();
    // The picker is one widget with several segments, so the click has to be aimed at a segment's
    // centre. Index 3 is bouncy.
    QTest::mouseClick(picker, Qt::LeftButton, {}, picker->segmentRect(3).center().toPoint());
    EXPECT_EQ(zoom().styleName, "bouncy");
    EXPECT_EQ(panel->styleSection()->footerLabel()->text(), "Overshoots a little and springs back.");
}

TEST_F(ZoomPanelTest, SlidersShowTheZoomAndWriteOneCommitPerMove) {
    CadrionProject p = recordingProject(10);
    ZoomItem z = zoomAt(2, 3);
    p.zooms = {z};
    show(p);
    model->setSelectedZoom(z.id);
    EXPECT_EQ(panel->amountSlider()->valueLabel()->text(), "180%");
    EXPECT_EQ(panel->lengthSlider()->valueLabel()->text(), "3.0s");
    EXPECT_EQ(panel->transitionSlider()->valueLabel()->text(), "0.8s"); // absent reads 0.8
    // Selecting the zoom sets all three sliders from code, and none of that may be written back as
    // an edit.
    EXPECT_TRUE(model->history().isEmpty());

    // The action takes the slider to its end as a key press would, so the value passes through the
    // panel's own write path.
    panel->amountSlider()->slider()->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(zoom().scale, 3.0);
    EXPECT_EQ(panel->rows()[0]->amount(), "300%");
    // Time passes between the moves, and each then stands as its own history entry: two when
    // counted below, before the length is moved.
    clock->advance(1);
    panel->transitionSlider()->slider()->triggerAction(QAbstractSlider::SliderToMinimum);
    EXPECT_EQ(zoom().transitionTime, 0.2);
    EXPECT_EQ(model->history().size(), 2);
    clock->advance(1);
    panel->lengthSlider()->slider()->triggerAction(QAbstractSlider::SliderToMaximum);
    // The recording lasts 10 and the zoom starts at 2, which leaves 8.
    EXPECT_EQ(zoom().duration, 8); // the time left after its start
}

TEST_F(ZoomPanelTest, TheLengthRangeIsTheTimeLeftBetweenOneAndFifteenSeconds) {
    struct Case {
        double start;
        double maximum;
    };
    // In a recording of 40, a start of 39.5 leaves 0.5, raised to 1.1 so that the maximum stays
    // above the minimum of 1. A start of 20 leaves 20, cut to 15, and 35 leaves 5, used as it is.
    for (const Case& c : {Case{39.5, 1.1}, Case{20, 15}, Case{35, 5}}) {
        CadrionProject p = recordingProject(40);
        ZoomItem z = zoomAt(c.start);
        p.zooms = {z};
        show(p);
        model->setSelectedZoom(z.id);
        EXPECT_DOUBLE_EQ(panel->lengthSlider()->maximum(), c.maximum) << c.start;
        EXPECT_EQ(panel->lengthSlider()->minimum(), 1.0);
        // The panel goes before the model it points to, and both go before the next case opens its
        // own project.
        panel.reset();
        model.reset();
    }
}

TEST_F(ZoomPanelTest, TheBackgroundToggleStoresItsChoiceAndTheFooterFollows) {
    CadrionProject p = recordingProject(10);
    ZoomItem z = zoomAt(1);
    p.zooms = {z};
    show(p);
    model->setSelectedZoom(z.id);
    EXPECT_TRUE(panel->backgroundToggle()->isChecked());
    EXPECT_EQ(panel->backgroundSection()->footerLabel()->text(), "The whole canvas moves closer.");
    panel->backgroundToggle()->click();
    // The stored value is read, not the toggle, which would change its own state even if nothing
    // were written.
    EXPECT_EQ(zoom().zoomsBackground, false);
    EXPECT_EQ(panel->backgroundSection()->footerLabel()->text(),
              "The background stays still; only the iPhone moves closer.");
}

TEST_F(ZoomPanelTest, PlayZoomStartsALittleBeforeTheZoomButNotBeforeZero) {
    CadrionProject p = recordingProject(10);
    const ZoomItem early = zoomAt(0.2), later = zoomAt(5);
    p.zooms = {early, later};
    show(p);
    // Playback starts 0.4 ahead of the zoom: 5 gives 4.6, while 0.2 would give -0.2 and is held at
    // 0.
    for (const auto& [z, from] : {std::pair{early, 0.0}, std::pair{later, 4.6}}) {
        model->setSelectedZoom(z.id);
        // The first pass leaves this true, so without the reset the second could pass with a
        // button that does nothing.
        preview->playing = false;
        panel->playButton()->click();
        EXPECT_DOUBLE_EQ(preview->seeks.back(), from);
        EXPECT_TRUE(preview->playing);
    }
}

TEST_F(ZoomPanelTest, EachWayOfDeletingRemovesTheZoomAndItsSections) {
    CadrionProject p = recordingProject(20);
    const ZoomItem a = zoomAt(1), b = zoomAt(5), c = zoomAt(9);
    // Stored out of order, so the rows read a, b, c and row 0 is a different zoom after each
    // deletion.
    p.zooms = {c, a, b};
    show(p);

    model->setSelectedZoom(a.id);
    panel->deleteButton()->click();
    EXPECT_EQ(model->selectedZoom(), std::nullopt);
    EXPECT_EQ(rowIds(), (QList<QUuid>{b.id, c.id}));
    EXPECT_FALSE(selectionSectionsShown());

    model->setSelectedZoom(b.id);
    // The row's signal is emitted directly, which takes the menu's path without opening a popup
    // that would wait for input. Row 0 is b by now.
    emit panel->rows()[0]->deleteFromMenu();
    EXPECT_EQ(model->selectedZoom(), std::nullopt);
    EXPECT_EQ(rowIds(), (QList<QUuid>{c.id}));

    // Delete on the focused row deletes that row's zoom; the selection it named goes with it.
    model->setSelectedZoom(c.id);
    panel->rows()[0]->setFocus();
    QTest::keyClick(panel->rows()[0], Qt::Key_Delete);
    EXPECT_TRUE(project().zooms.isEmpty());
    EXPECT_EQ(model->selectedZoom(), std::nullopt);
    EXPECT_FALSE(selectionSectionsShown());
    // With the last zoom gone the panel is back to the look it has for a project without zooms.
    EXPECT_EQ(panel->listSection()->rowLook(panel->addButton()->parentWidget()), RowLook::framed);
}

} // namespace
