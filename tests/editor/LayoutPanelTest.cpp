// The layout panel: the footer that follows the aspect, the exact ends of the size slider, and that
// following the model writes nothing.

#include "EditorTestSupport.h"

#include "Cadrion/editor/LayoutPanel.h"
#include "Cadrion/editor/SliderRow.h"
#include "Cadrion/kit/PillPicker.h"

#include <QLabel>
#include <QSignalSpy>
#include <QSlider>

using namespace brisma;
using namespace brisma::test;

namespace {

// Checks the layout panel against a live model in both directions: choices in the panel must reach
// the project, and changes to the project must show in the panel without being written back. A
// test prepares a project and passes it to openPanel, which opens the model before it builds the
// panel on it. The panel keeps to that model, and is destroyed before it because derived members
// go before those of the base.
class LayoutPanelTest : public EditorTest {
protected:
    void openPanel(CadrionProject p) {
        open(p);
        panel = std::make_unique<LayoutPanel>(model.get());
    }
    std::unique_ptr<LayoutPanel> panel;
};

TEST_F(LayoutPanelTest, TheFooterFollowsTheChosenAspect) {
    CadrionProject p = recordingProject(10);
    p.aspect = CanvasAspect::Square;
    // The offset and the zoom are there to prove that changing the aspect leaves them alone.
    p.deviceX = 0.1;
    p.zooms = {zoomAt(1)};
    openPanel(p);
    EXPECT_EQ(panel->aspectSection()->footerLabel()->text(), "Works in any feed.");

    struct Case {
        CanvasAspect aspect;
        QString footer;
    };
    // The project starts as Square, so Square comes last. Each choice is then a real change, which
    // the count of four edits relies on.
    const Case cases[] = {
        {CanvasAspect::Wide, "Fits YouTube and presentations."},
        {CanvasAspect::Story, "Fits Stories, Reels and TikTok."},
        {CanvasAspect::Portrait, "Fits Instagram and Facebook feeds."},
        {CanvasAspect::Square, "Works in any feed."},
    };
    QSignalSpy edits(model.get(), &EditorModel::projectChanged);
    for (const Case& c : cases) {
        panel->aspectPicker()->setSelection(QVariant::fromValue(int(c.aspect)));
        EXPECT_EQ(project().aspect, c.aspect);
        EXPECT_EQ(panel->aspectSection()->footerLabel()->text(), c.footer);
    }
    EXPECT_EQ(edits.count(), 4);
    EXPECT_EQ(project().deviceX, 0.1);
    EXPECT_EQ(project().zooms, p.zooms) << "zoom focus points keep their fractions";
}

TEST_F(LayoutPanelTest, TheSizeSliderStoresItsEndsExactlyAndFollowsWithoutWriting) {
    CadrionProject p = recordingProject(10);
    p.deviceScale = 0.3; // below the range: shown at the start, never written back
    openPanel(p);
    EXPECT_EQ(panel->sizeSlider()->valueLabel(), nullptr) << "the slider shows no number";
    // An unrelated edit and its undo make the panel follow the model twice. Had it written its
    // clamped 0.55, the stored 0.3 would be lost or an extra undo step would remain.
    model->edit([](CadrionProject& q) { q.aspect = CanvasAspect::Wide; });
    model->undo();
    EXPECT_EQ(project().deviceScale, 0.3);
    EXPECT_EQ(project().aspect, CanvasAspect::Story);
    EXPECT_FALSE(model->canUndo());

    // triggerAction moves the slider as a user would. The ends are compared exactly, so they must
    // not pick up rounding from the slider's whole-number positions.
    panel->sizeSlider()->slider()->triggerAction(QAbstractSlider::SliderToMaximum);
    EXPECT_EQ(project().deviceScale, 1.0);
    panel->sizeSlider()->slider()->triggerAction(QAbstractSlider::SliderToMinimum);
    EXPECT_EQ(project().deviceScale, 0.55);
}

} // namespace
