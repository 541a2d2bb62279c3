// Undo snapshots, redo, the autosave hand-over, leaving the editor and the preview's reaction to changes.

#include "EditorTestSupport.h"

using namespace brisma;
using namespace brisma::test;

namespace {

class EditorHistoryTest : public EditorTest {
protected:
    void SetUp() override { open(recordingProject(10)); }
    void setScale(double after, double scale) {
        editAfter(after, [&](CadrionProject& p) { p.deviceScale = scale; });
    }
};

} // namespace

TEST_F(EditorHistoryTest, ChangesCloserThanTheIntervalShareOneStep) {
    // A gap of exactly 0.5 s already starts a new step, while 0.3 s does not. The 50 changes at
    // 0.1 s span 4.9 s and still share one step, so the interval is measured from the latest
    // change and not from the start of the burst.
    const struct {
        double gap;
        int changes;
        qsizetype steps;
    } cases[] = {{0.3, 2, 1}, {0.5, 2, 2}, {0.1, 50, 1}, {0.5, 3, 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.changes << " changes " << c.gap << " s apart");
        open(recordingProject(10));
        const double before = project().deviceScale;
        // The scale moves by 0.001 each time, so every call is a real change. Only the first one
        // comes without a wait.
        for (int n = 0; n < c.changes; ++n) setScale(n ? c.gap : 0, 0.5 + n * 0.001);
        EXPECT_EQ(model->history().size(), c.steps);
        EXPECT_EQ(model->history().first().deviceScale, before) << "the first step goes back before the burst";
    }
}

TEST_F(EditorHistoryTest, HistoryKeepsTheNewestEighty) {
    // One second apart, each edit records the value before it: the opening value, then 0.01 up to
    // 0.80. That makes 81 snapshots, so the oldest is dropped and 0.01 comes first, while the
    // project itself stands at 0.81.
    for (int n = 1; n <= 81; ++n) setScale(1, n / 100.0);
    ASSERT_EQ(model->history().size(), 80);
    EXPECT_EQ(model->history().first().deviceScale, 0.01) << "the opening value was pushed out";
    EXPECT_EQ(model->history().last().deviceScale, 0.80);
}

TEST_F(EditorHistoryTest, UndoAndRedoTravelBothWays) {
    const CadrionProject opened = project();
    setScale(1, 0.5);
    const CadrionProject edited = project();
    EXPECT_TRUE(model->canUndo());
    EXPECT_FALSE(model->canRedo());

    model->undo();
    EXPECT_EQ(project(), opened);
    EXPECT_FALSE(model->canUndo());
    EXPECT_TRUE(model->canRedo());
    model->redo();
    EXPECT_EQ(project(), edited);
    // The redo counts as well as the undo, hence two.
    EXPECT_EQ(model->undoTicks(), 2);

    // An edit right after an undo is its own step and ends the redo chain.
    model->undo();
    // The clock has not moved since the 0.5 edit, so the interval alone would have merged this
    // change. The undo emptied the history, and the single entry is the snapshot taken here.
    model->edit([](CadrionProject& p) { p.deviceScale = 0.7; });
    EXPECT_EQ(model->history().size(), 1);
    EXPECT_FALSE(model->canRedo());
}

TEST_F(EditorHistoryTest, UndoWithNothingToUndoChangesNothing) {
    model->undo();
    model->redo();
    EXPECT_EQ(model->undoTicks(), 0);
    EXPECT_TRUE(handed.empty());
    EXPECT_TRUE(preview->calls.isEmpty());
}

// A burst that ends where it began leaves a snapshot equal to the project. Undoing it changes nothing,
// and the next edit must still be recorded.
TEST_F(EditorHistoryTest, UndoToAnEqualSnapshotLeavesTheNextEditRecorded) {
    const double opened = project().deviceScale;
    setScale(1, 0.5);
    // Only 0.1 s later, so this change joins the step before it and the one snapshot holds the
    // opening scale, equal to the current project.
    setScale(0.1, opened);
    ASSERT_EQ(model->history().size(), 1);
    ASSERT_EQ(model->history().last(), project());

    model->undo();
    // The flag has to be down even though restoring the snapshot altered nothing. The undo still
    // uses up its step and counts as a tick.
    EXPECT_FALSE(model->restoring());
    EXPECT_EQ(model->undoTicks(), 1);
    model->edit([](CadrionProject& p) { p.deviceScale = 0.6; });
    EXPECT_EQ(model->history().size(), 1) << "the edit after the undo was recorded";
    model->undo();
    EXPECT_EQ(project().deviceScale, opened);
}

TEST_F(EditorHistoryTest, AutosaveHandsOverOnceAfterTheLastChange) {
    // The ten changes are spread over 1.8 s, longer than the autosave delay, so each must restart
    // the wait. The checks at 0.69 s and 0.71 s after the last one bracket a delay of about 0.7 s,
    // and the value handed over is 0.5 + 9 × 0.01 = 0.59.
    for (int n = 0; n < 10; ++n) setScale(n ? 0.2 : 0, 0.5 + n * 0.01);
    clock->advance(0.69);
    EXPECT_TRUE(handed.empty());
    clock->advance(0.02);
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0].deviceScale, 0.59);
    clock->advance(5);
    EXPECT_EQ(handed.size(), 1u);
}

TEST_F(EditorHistoryTest, ClosingHandsOverAtOnceAndCancelsTheAutosave) {
    preview->playing = true;
    setScale(0, 0.5);
    // Short enough to leave the autosave pending when the editor finishes.
    clock->advance(0.3);
    model->finishEditing();
    ASSERT_EQ(handed.size(), 1u);
    EXPECT_EQ(handed[0].deviceScale, 0.5);
    EXPECT_FALSE(preview->playing);
    clock->advance(5);
    // The model owns the preview, so the playing check has to come before this line.
    model.reset();
    EXPECT_EQ(handed.size(), 1u) << "neither the autosave nor the destructor hands over again";
}

TEST_F(EditorHistoryTest, UndoingTheNewZoomClearsTheSelection) {
    clock->advance(1);
    model->addZoom();
    ASSERT_TRUE(model->selectedZoomIndex());
    model->undo();
    EXPECT_FALSE(model->selectedZoom());
}

// ---- the preview's reaction ---------------------------------------------------------------------------

namespace {

// Two clips of 5 s each. A fresh preview has its playhead at 0, so clip 0 is the one under it and
// clip 1 is the other.
CadrionProject duoProject(const QString& style) {
    CadrionProject p = recordingProject(10);
    p.device = CadrionProject::kDuoDevice;
    p.duoStyleName = style;
    p.clipList = QList<Clip>{clipOf("recording.mp4", 0, 5), clipOf("recording.mp4", 5, 10)};
    return p;
}

} // namespace

TEST_F(EditorHistoryTest, PreviewIsReloadedFoldedTurnedOrUpdated) {
    using Change = std::function<void(CadrionProject&)>;
    // Each change runs from a fresh editor. A fold or turn is played only where the shown device
    // really moves; with reduced motion the same change arrives as an update. A changed clip list
    // or a cover video in force needs a full load in both modes, and a change that is not on show
    // needs just an update.
    const struct {
        const char* what;
        CadrionProject start;
        Change change;
        QString moving, still; // with reduce motion off and on
    } cases[] = {
        {"a flat device turns", recordingProject(10), [](CadrionProject& p) { p.setLandscape(true); }, "turn 90",
         "update framing"},
        {"and turns back", [] { auto p = recordingProject(10); p.landscape = true; return p; }(),
         [](CadrionProject& p) { p.landscape.reset(); }, "turn 0", "update framing"},
        {"false is the absent flag", recordingProject(10), [](CadrionProject& p) { p.landscape = false; },
         "update", "update"},
        {"a colour", recordingProject(10), [](CadrionProject& p) { p.color = "Silver"; }, "update", "update"},
        {"a split", recordingProject(10),
         [](CadrionProject& p) { p.clipList = QList<Clip>{clipOf("recording.mp4", 0, 4), clipOf("recording.mp4", 4, 10)}; },
         "load", "load"},
        {"the pose of the clip under the playhead", duoProject("3d"),
         [](CadrionProject& p) { p.setDuoPose(DuoPose::Tent, 0); }, "fold auto>tent", "update"},
        {"the pose of another clip", duoProject("3d"), [](CadrionProject& p) { p.setDuoPose(DuoPose::Tent, 1); },
         "update", "update"},
        {"a flat foldable's pose", duoProject("flat"), [](CadrionProject& p) { p.setDuoPose(DuoPose::Tent, 0); },
         "update", "update"},
        {"the foldable's project pose", duoProject("3d"), [](CadrionProject& p) { p.setDuoPose(DuoPose::Book); },
         "fold auto>book", "update framing"},
        {"the foldable on its side", duoProject("flat"), [](CadrionProject& p) { p.setDuoLandscape(true); },
         "update framing", "update framing"},
        {"the cover video in force", duoProject("3d"), [](CadrionProject& p) { p.coverVideo = "cover-1.mov"; },
         "load", "load"},
        {"a cover video not shown",
         [] { auto p = duoProject("flat"); p.setDuoScreen(DuoScreen::InnerOpen); return p; }(), [](CadrionProject& p) { p.coverVideo = "cover-1.mov"; },
         "update", "update"},
    };
    for (const auto& c : cases)
        for (bool reduce : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.what << (reduce ? ", reduce motion" : ""));
            reduceMotion = reduce;
            open(c.start);
            model->edit(c.change);
            // Comparing the whole list proves that the edit caused exactly one call and that
            // opening the editor caused none.
            EXPECT_EQ(preview->calls, QStringList{reduce ? c.still : c.moving});
            ASSERT_FALSE(preview->shown.empty());
            EXPECT_EQ(preview->shown.back(), project());
        }
}

TEST_F(EditorHistoryTest, NoReloadWhileTrimming) {
    const QList<Clip> list{clipOf("recording.mp4", 0, 10)};
    open([&] { auto p = recordingProject(10); p.clipList = list; return p; }());
    // The copy keeps the clip's id, by which trimStep finds the entry to replace.
    Clip trimmed = list[0];
    trimmed.end = 8;
    trimStep(trimmed, ClipEdge::end);
    trimmed.end = 7;
    trimStep(trimmed, ClipEdge::end);
    // Outside a trim a changed clip list causes a load, as the split case above shows. While
    // trimming is set, each step is only an update, and the single reload waits for the drag to
    // end.
    EXPECT_EQ(preview->calls, (QStringList{"update", "update"}));
    endTrim();
    EXPECT_EQ(preview->calls.last(), "reload") << "the end of the trim reloads";
}
