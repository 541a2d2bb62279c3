// Split, duplicate, delete, speed, reorder and jump, with the zooms that ride on the clips.

#include "EditorTestSupport.h"

using namespace brisma;
using namespace brisma::test;

namespace {

// These tests call the model directly, with no widgets. They set the scripted preview's playhead
// by hand, run one operation, then compare the clips, the playhead and the recorded preview calls.
class EditorClipsTest : public EditorTest {
protected:
    // Three clips of 4, 3 and 3 seconds: 0…4, 4…7, 7…10 on the timeline.
    void openThree() {
        CadrionProject p = recordingProject(10);
        // The first two clips have equal source and timeline times. The third plays 0 to 3 of
        // another file at 7 to 10 on the timeline, so a mix-up of the two kinds of time shows
        // there.
        p.clipList = QList<Clip>{clipOf("recording.mp4", 0, 4), clipOf("recording.mp4", 4, 7),
                                 clipOf("clip-B.mov", 0, 3)};
        open(p);
    }
};

} // namespace

TEST_F(EditorClipsTest, SplitNeedsARoomOfAFifthOfASecondOnBothSides) {
    // On a clip of 10 seconds the limits are 0.2 and 9.8: at 9.79 the second part keeps 0.21 and
    // the split is allowed, at 9.81 it would keep 0.19 and is refused.
    const struct {
        double playhead;
        bool splits;
    } cases[] = {{0.19, false}, {0.21, true}, {4, true}, {9.79, true}, {9.81, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.playhead);
        open(recordingProject(10));
        // No clip list is stored yet, but the project still yields one clip for the whole
        // recording. The first split has to store a list without losing that clip's id.
        const QUuid id = clips()[0].id;
        preview->playhead = c.playhead;
        EXPECT_EQ(model->canSplit(0), c.splits);
        EXPECT_FALSE(model->canSplit(1));
        model->splitClip();
        if (!c.splits) {
            EXPECT_FALSE(project().clipList) << "nothing changed";
            continue;
        }
        ASSERT_EQ(clips().size(), 2);
        EXPECT_EQ(clips()[0].id, id) << "the first part keeps the id";
        EXPECT_EQ(clips()[0].end, c.playhead);
        EXPECT_EQ(clips()[1].start, c.playhead);
        EXPECT_NE(clips()[1].id, id);
        EXPECT_EQ(preview->playhead, c.playhead);
        EXPECT_EQ(model->clipUnderPlayhead()->index, 1) << "the playhead stands on the cut";
        EXPECT_NEAR(project().editedDuration(), 10, 1e-9);
        EXPECT_EQ(preview->calls, (QStringList{"stop", "load"}));
        EXPECT_EQ(model->clipTicks(), 1);
    }
}

TEST_F(EditorClipsTest, DuplicateInsertsTheCopyAfterTheClip) {
    openThree();
    const Clip second = clips()[1];
    model->duplicateClip(1);
    ASSERT_EQ(clips().size(), 4);
    Clip copy = clips()[2];
    EXPECT_NE(copy.id, second.id);
    // With the id evened out, one comparison covers the rest of the copied fields.
    copy.id = second.id;
    EXPECT_EQ(copy, second);
    EXPECT_EQ(clips()[1], second);
}

TEST_F(EditorClipsTest, DeleteMovesThePlayheadToTheClipsStart) {
    // Clip 1 starts at 4, so the playhead goes from 5 to 4. Deleting clip 0 sends it to 0 even
    // from another clip. Clip 2 starts at 7, which is then the end of the timeline, so the
    // playhead stops 0.05 short, at 6.95.
    const struct {
        qsizetype index;
        double playhead, after;
    } cases[] = {{1, 5, 4}, {0, 9, 0}, {2, 9, 6.95}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        openThree();
        preview->playhead = c.playhead;
        model->deleteClip(c.index);
        EXPECT_EQ(clips().size(), 2);
        EXPECT_NEAR(preview->playhead, c.after, 1e-9);
    }
    open(recordingProject(10));
    model->deleteClip(0);
    EXPECT_FALSE(project().clipList) << "the only clip stays";
}

TEST_F(EditorClipsTest, SpeedOneIsStoredAsAbsentAndThePlayheadKeepsItsPlace) {
    openThree();
    preview->playhead = 5.5; // half way through clip 1
    // At double speed the 3 seconds from 4 take 1.5, and half of that puts the playhead at 4.75.
    model->setCurrentClipSpeed(2);
    EXPECT_EQ(clips()[1].speed, 2.0);
    EXPECT_NEAR(preview->playhead, 4.75, 1e-9) << "still half way through the shorter clip";
    EXPECT_EQ(model->currentClipSpeed(), 2);
    // The speed comes first and the index second, the reverse of the speed entry in ClipCommands.
    model->setSpeed(1, 1);
    EXPECT_FALSE(clips()[1].speed);
    EXPECT_NEAR(preview->playhead, 5.5, 1e-9);

    // At the very end the playhead stays just inside the clip.
    preview->playhead = 3.99999;
    model->setCurrentClipSpeed(0.5);
    EXPECT_NEAR(preview->playhead, 0.999 * 8, 1e-9);

    // Another clip through the timeline: the playhead stays put.
    preview->playhead = 1;
    model->setSpeed(2, 2);
    EXPECT_EQ(clips()[2].speed, 2.0);
    EXPECT_EQ(preview->playhead, 1);
    EXPECT_FALSE(preview->calls.contains("stop")) << "a speed change does not stop the preview";
}

TEST_F(EditorClipsTest, MovedClipCarriesItsZooms) {
    openThree();
    model->edit([](CadrionProject& p) { p.zooms = {zoomAt(8), zoomAt(1)}; }); // on clip 2 and clip 0
    // The order becomes clip 2 at 0 to 3, clip 0 at 3 to 7 and clip 1 at 7 to 10. The zoom at 8
    // was one second into its clip and lands on 1; the one at 1 lands on 4.
    model->moveClips({2}, 0);
    EXPECT_EQ(clips()[0].file, "clip-B.mov");
    ASSERT_EQ(project().zooms.size(), 2);
    EXPECT_NEAR(project().zooms[0].start, 1, 1e-9) << "one second into the moved clip";
    EXPECT_NEAR(project().zooms[1].start, 4, 1e-9) << "the first clip now starts at 3";

    // The target is a gap counted before the clip is taken out, so 3 means after the last of
    // three. The first zoom returns to 8 and is still first: the list is not sorted by time.
    model->moveClips({0}, 3);
    EXPECT_EQ(clips()[2].file, "clip-B.mov");
    EXPECT_NEAR(project().zooms[0].start, 8, 1e-9);
}

TEST_F(EditorClipsTest, JumpStopsAndSeeksToTheClip) {
    openThree();
    preview->playing = true;
    model->jumpToClip(2);
    EXPECT_FALSE(preview->playing);
    EXPECT_EQ(preview->seeks, std::vector<double>{7});
}

// A menu left open while an undo lands hands over an index that may no longer exist; an empty stored
// list has no clip at all.
TEST_F(EditorClipsTest, StaleIndexesAndAnEmptyListChangeNothing) {
    openThree();
    const CadrionProject opened = project();
    // One index below the range, one just past the last clip and one far beyond.
    for (qsizetype bad : {qsizetype(-1), qsizetype(3), qsizetype(99)}) {
        model->duplicateClip(bad);
        model->deleteClip(bad);
        model->setSpeed(2, bad);
        model->jumpToClip(bad);
        model->moveClips({bad}, 0);
    }
    // 3 is the last gap in a list of three, so 4 is refused. The speed of 0 on the next line is
    // refused too, since a clip's length is its source length divided by its speed.
    model->moveClips({0}, 4);
    model->setSpeed(0, 0);
    EXPECT_EQ(project(), opened);

    CadrionProject empty = recordingProject(10);
    // An absent list stands for one clip, a stored empty one for none, and the calls below must
    // leave it stored and empty.
    empty.clipList = QList<Clip>{};
    open(empty);
    EXPECT_FALSE(model->canSplit());
    model->splitClip();
    model->withClipUnderPlayhead([this](qsizetype i) { model->duplicateClip(i); });
    model->deleteClip(0);
    model->setCurrentClipSpeed(2);
    EXPECT_EQ(model->currentClipSpeed(), 1);
    model->jumpToClip(0);
    model->addZoom();
    EXPECT_EQ(project().clipList, QList<Clip>{});
    EXPECT_FALSE(model->clipCommands()->canDelete);
}

TEST_F(EditorClipsTest, ClipCommandsRunTheOperations) {
    openThree();
    preview->playhead = 5;
    // A copy, so that it can outlive the model: after model.reset() below, the commands have to
    // notice that the editor is gone.
    ClipCommands commands = *model->clipCommands();
    EXPECT_TRUE(commands.canDelete);
    EXPECT_TRUE(commands.canSplit(1));
    EXPECT_FALSE(commands.canSplit(0));
    commands.split(0); // the clip under the playhead is split, whatever the index
    EXPECT_EQ(clips().size(), 4);
    EXPECT_EQ(clips()[1].end, 5);
    commands.speed(0, 2);
    EXPECT_EQ(clips()[0].speed, 2.0);
    // The copy makes five clips and the deletion brings them back to four.
    commands.duplicate(0);
    commands.delete_(0);
    EXPECT_EQ(clips().size(), 4);
    model.reset();
    commands.split(0); // the editor is gone: nothing happens
    EXPECT_FALSE(commands.canSplit(1));
}

// ---- trimming -----------------------------------------------------------------------------------------

TEST_F(EditorClipsTest, TrimKeepsZoomsOnTheirMomentAndPlacesThePlayhead) {
    openThree();
    model->edit([](CadrionProject& p) { p.zooms = {zoomAt(5), zoomAt(8)}; });
    clock->advance(1);
    const Clip first = clips()[0];
    Clip trimmed = first;
    // Each step hands over the whole clip with its new start, not a distance moved, so the last
    // step alone decides the result: 2 seconds gone from the front.
    for (double start : {0.5, 1.0, 2.0}) {
        trimmed.start = start;
        trimStep(trimmed, ClipEdge::start);
    }
    ASSERT_TRUE(model->trimStartProject());
    EXPECT_EQ(model->trimStartProject()->clips()[0], first) << "taken before the first write";
    ASSERT_EQ(preview->scrubs.size(), 3u);
    EXPECT_EQ(preview->scrubs.back().source, 2);
    EXPECT_EQ(preview->scrubs.back().time, 0);
    EXPECT_TRUE(preview->scrubs.back().path.endsWith("/recording.mp4"));

    endTrim();
    EXPECT_FALSE(model->trimStartProject());
    // The clips after the trimmed one move 2 seconds earlier, and their zooms go with them: 5
    // becomes 3 and 8 becomes 6.
    EXPECT_NEAR(project().zooms[0].start, 3, 1e-9) << "the zoom stays on its source moment";
    EXPECT_NEAR(project().zooms[1].start, 6, 1e-9);
    EXPECT_EQ(preview->playhead, 0) << "the start edge puts the playhead on the clip's start";
    EXPECT_EQ(model->history().size(), 2) << "the trim is one step";

    // The end of a clip at double speed.
    clock->advance(1);
    trimmed = clips()[1];
    trimmed.speed = 2;
    model->edit([&](CadrionProject& p) { p.clipList->replace(1, trimmed); });
    // Clip 1 now begins at 2, and its source from 4 to 6 lasts 1 second at double speed, so it
    // ends at 3. The scrub shows a point 0.05 before the end in both times, 5.95 and 2.95; ending
    // the trim leaves the playhead 0.6 before it, at 2.4.
    trimmed.end = 6;
    trimStep(trimmed, ClipEdge::end);
    EXPECT_NEAR(preview->scrubs.back().source, 5.95, 1e-9);
    EXPECT_NEAR(preview->scrubs.back().time, 2 + 1 - 0.05, 1e-9);
    endTrim();
    EXPECT_NEAR(preview->playhead, 2 + 1 - 0.6, 1e-9);
}

// What the timeline hears: one project change per edit, and every move of the playhead.
TEST_F(EditorClipsTest, TimelineHearsEachEditOnceAndThePlayheadMoves) {
    openThree();
    int projects = 0, playheads = 0, selections = 0;
    QObject::connect(model.get(), &TimelineHost::projectChanged, [&] { ++projects; });
    QObject::connect(model.get(), &TimelineHost::playheadTimeChanged, [&] { ++playheads; });
    QObject::connect(model.get(), &TimelineHost::selectedZoomChanged, [&] { ++selections; });
    TimelineHost& host = *model;
    // Setting the field sends no signal, so the one playhead move counted below comes from the
    // deletion, which pulls it back to 6.95.
    preview->playhead = 9;
    host.clipCommands()->delete_(2);
    EXPECT_EQ(projects, 1);
    EXPECT_EQ(playheads, 1);
    EXPECT_NEAR(host.playheadTime(), 6.95, 1e-9);
    // Adding a zoom changes the project and the selection once each. It does not move the
    // playhead, whose count reaches 2 only with the seek.
    model->addZoom();
    EXPECT_EQ(projects, 2);
    EXPECT_EQ(selections, 1);
    host.setSelectedZoom(std::nullopt);
    EXPECT_EQ(selections, 2);
    host.seek(1);
    EXPECT_EQ(playheads, 2);
    EXPECT_TRUE(host.thumbnails("recording.mp4").isEmpty());
}
