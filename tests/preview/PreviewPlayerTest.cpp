// The preview player's state machine on a scripted backend and clock.

#include "Cadrion/preview/PreviewPlayer.h"

#include "preview/FakeBackend.h"

#include <gtest/gtest.h>

namespace brisma {
namespace {

using test::FakeBackend;
using test::picture;

// An untrimmed project of the given length. The default aspect gives the 720 by 1280 canvas that
// the tests compare with; Wide gives 1280 by 720.
CadrionProject project(double seconds, CanvasAspect aspect = CanvasAspect::Story) {
    CadrionProject p;
    p.duration = seconds;
    p.trimStart = 0;
    p.trimEnd = seconds;
    p.aspect = aspect;
    return p;
}

class PreviewPlayerTest : public ::testing::Test {
protected:
    PreviewPlayerTest() {
        auto backend = std::make_unique<FakeBackend>();
        // The preview owns the backend; this plain pointer stays valid only as long as preview
        // does.
        fake = backend.get();
        preview = std::make_unique<PreviewPlayer>(std::move(backend));
    }

    // Loads and lets the build and the first seek finish.
    void ready(const CadrionProject& p) {
        // Can be called again within a test: it answers the newest build, and each call leaves one
        // more entry in builds and posters.
        preview->load(p);
        fake->finishBuild(fake->builds.size() - 1, true);
        fake->completeSeeks();
        ASSERT_TRUE(preview->isReady());
    }
    // A frame the compositor drew for the box, so that a still move has a picture to hold.
    void drawnFrame(double t) {
        // Paused moves need this, because the fake composes nothing and the box would otherwise
        // have no last picture.
        preview->box()->setSource({Picture::fromImage(picture(Qt::red)), std::nullopt, t});
    }

    FakeBackend* fake = nullptr;
    std::unique_ptr<PreviewPlayer> preview;
};

// ---- loading -------------------------------------------------------------------------------------------

TEST_F(PreviewPlayerTest, LoadBuildsAtThePreviewCanvasAndBecomesReady) {
    preview->load(project(2));
    ASSERT_EQ(fake->builds.size(), 1u);
    EXPECT_EQ(fake->builds[0].size, QSize(720, 1280));
    EXPECT_EQ(fake->builds[0].fps, 60);
    EXPECT_FALSE(preview->isReady());
    EXPECT_EQ(preview->loadingSize(), QSize(720, 1280));
    // The build only installs the item; the seek that follows must also finish before the preview
    // counts as ready.
    fake->finishBuild(0, true);
    EXPECT_FALSE(preview->isReady()) << "ready only once positioned";
    fake->completeSeeks();
    EXPECT_TRUE(preview->isReady());
    EXPECT_EQ(preview->duration(), 2);
    EXPECT_EQ(preview->renderSize(), QSize(720, 1280));
    EXPECT_FALSE(preview->loadingSize());
    EXPECT_FALSE(preview->loadingBox());
    // The box handed to the build becomes the player's box, so edits written to it while loading
    // are not lost.
    EXPECT_EQ(preview->box(), fake->builds[0].box);
}

// 0.6 s gives half the length, while 2 s gives 0.4, where half would be 1.
TEST_F(PreviewPlayerTest, PosterTimes) {
    EXPECT_DOUBLE_EQ(PreviewPlayer::posterTime(0.6), 0.3);
    EXPECT_DOUBLE_EQ(PreviewPlayer::posterTime(2), 0.4);
}

// Each load asks for a poster of its own, so index 0 belongs to ready() and 1 and 2 to the two
// loads. Pictures are compared by cacheKey(), which tells whether the very same image is shown.
TEST_F(PreviewPlayerTest, SecondLoadBeforeTheFirstPosterKeepsTheOldPosterUntilItsOwn) {
    ready(project(2));
    fake->finishRender(fake->posters, 0, picture(Qt::green));
    const QImage first = preview->poster();
    preview->load(project(3));
    preview->load(project(4));
    fake->finishRender(fake->posters, 1, picture(Qt::blue)); // the stale one
    EXPECT_EQ(preview->poster().cacheKey(), first.cacheKey());
    const QImage newest = picture(Qt::yellow);
    fake->finishRender(fake->posters, 2, newest);
    EXPECT_EQ(preview->poster().cacheKey(), newest.cacheKey());
}

TEST_F(PreviewPlayerTest, OnlyTheNewestOfTwoLoadsInstallsAndAnOlderFailureIsSilent) {
    preview->load(project(2));
    preview->load(project(5));
    // The older build fails while the newer one is still waiting; neither an error nor an item may
    // come of it.
    fake->finishBuild(0, false);
    EXPECT_FALSE(preview->errorMessage());
    EXPECT_TRUE(preview->loadingSize()) << "the older load leaves the loading marks alone";
    EXPECT_EQ(fake->items, 0);
    fake->finishBuild(1, true);
    fake->completeSeeks();
    EXPECT_EQ(fake->items, 1);
    EXPECT_TRUE(preview->isReady());
    EXPECT_EQ(preview->duration(), 5);
}

TEST_F(PreviewPlayerTest, FailingBuildShowsTheSentence) {
    preview->load(project(2));
    fake->finishBuild(0, false);
    EXPECT_FALSE(preview->isReady());
    EXPECT_EQ(preview->errorMessage(), QStringLiteral("Try loading the video again."));
    EXPECT_FALSE(preview->loadingBox());
    preview->play();
    EXPECT_FALSE(preview->isPlaying()) << "no play after a failure";
    // The retry starts over.
    preview->load(*preview->requestedProject());
    EXPECT_FALSE(preview->errorMessage());
}

TEST_F(PreviewPlayerTest, LoadWhilePlayingResumesAtTheOldTimeWithinTheNewEnd) {
    ready(project(10));
    preview->play();
    fake->playTo(6);
    ASSERT_EQ(preview->time(), 6);
    fake->playing = true;
    preview->load(project(4)); // shorter than the playhead
    EXPECT_FALSE(fake->playing) << "paused while loading";
    EXPECT_TRUE(preview->isPlaying()) << "the wish to play survives";
    fake->finishBuild(1, true);
    ASSERT_FALSE(fake->seekLog.empty());
    // The playhead at 6 lies past the new end of 4, so playing resumes 0.05 s before that end, at
    // 3.95.
    EXPECT_DOUBLE_EQ(fake->seekLog.back(), 4 - 0.05);
    fake->completeSeeks();
    EXPECT_DOUBLE_EQ(preview->time(), 3.95);
    EXPECT_TRUE(fake->playing);
}

// Tried with nothing loaded and again while the build waits: in neither state is the wish to play
// recorded.
TEST_F(PreviewPlayerTest, PlayBeforeReadyDoesNothing) {
    preview->play();
    preview->load(project(2));
    preview->play();
    EXPECT_FALSE(preview->isPlaying());
    EXPECT_EQ(fake->plays, 0);
}

// ---- transport -----------------------------------------------------------------------------------------

TEST_F(PreviewPlayerTest, SeekTargets) {
    ready(project(8));
    // Values that are not finite go to the start, infinity included, and finite ones are held
    // between 0 and the duration of 8.
    const struct {
        double to, expected;
    } cases[] = {{std::nan(""), 0}, {INFINITY, 0}, {-3, 0}, {2.5, 2.5}, {12, 8}};
    for (const auto& c : cases) {
        preview->seek(c.to);
        EXPECT_EQ(preview->time(), c.expected) << c.to;
        // The backend must get the corrected target too, not just the playhead.
        EXPECT_EQ(fake->seekLog.back(), c.expected) << c.to;
    }
}

// At 0.97 only 0.03 s is left, so playing starts over from zero; at 0.9 there is 0.1 s left and it
// goes on from there.
TEST_F(PreviewPlayerTest, PlayNearTheEndRestartsFromZero) {
    const struct {
        double at;
        double expected;
    } cases[] = {{0.97, 0}, {0.9, 0.9}};
    for (const auto& c : cases) {
        ready(project(1));
        preview->seek(c.at);
        preview->play();
        EXPECT_TRUE(preview->isPlaying());
        EXPECT_EQ(preview->time(), c.expected) << c.at;
        // Stops playing so that the next round starts from a paused player.
        preview->togglePlay();
        EXPECT_FALSE(preview->isPlaying());
    }
}

// ---- observers -----------------------------------------------------------------------------------------

TEST_F(PreviewPlayerTest, EndOfItemStopsAtTheEndWithoutRewinding) {
    ready(project(3));
    preview->play();
    const size_t seeks = fake->seekLog.size();
    const int pauses = fake->pauses;
    // Fires the end as the backend would. The counts taken before show that the player answers
    // with neither a seek nor a pause.
    fake->end.second();
    EXPECT_EQ(preview->time(), 3);
    EXPECT_FALSE(preview->isPlaying());
    EXPECT_EQ(fake->seekLog.size(), seeks);
    EXPECT_EQ(fake->pauses, pauses);
}

// The observer reports in both states, so it is the player that ignores times while paused, and
// also times that are not finite.
TEST_F(PreviewPlayerTest, PeriodicTimeMovesThePlayheadOnlyWhilePlaying) {
    ready(project(3));
    fake->playTo(1);
    EXPECT_EQ(preview->time(), 0) << "paused";
    preview->play();
    fake->playTo(1.5);
    EXPECT_EQ(preview->time(), 1.5);
    fake->playTo(std::nan(""));
    fake->playTo(INFINITY);
    EXPECT_EQ(preview->time(), 1.5);
    ASSERT_EQ(fake->periodic.size(), 1u);
    // The playhead is updated 30 times a second, although the preview is built at 60 frames a
    // second.
    EXPECT_DOUBLE_EQ(fake->periodic.begin()->second.first, 1.0 / 30);
}

TEST_F(PreviewPlayerTest, EventsOfAnEarlierLoadChangeNothing) {
    ready(project(3));
    preview->play();
    // Copied before the load, so the handlers can be called even after the player has removed or
    // replaced them.
    auto oldStatus = fake->status.second;
    auto oldEnd = fake->end.second;
    auto oldTime = fake->periodic.begin()->second.second;
    preview->load(project(3)); // a newer generation, still building
    // Each of the three would show if it got through: a failure message, a stop at the end, a
    // playhead at 2.
    oldStatus(true);
    oldEnd();
    oldTime(2);
    EXPECT_FALSE(preview->errorMessage());
    EXPECT_TRUE(preview->isPlaying());
    EXPECT_EQ(preview->time(), 0);
}

TEST_F(PreviewPlayerTest, FailedItemStatusFails) {
    ready(project(3));
    // Here true means that the item failed. It comes after the preview was ready, so readiness has
    // to be taken back.
    fake->status.second(true);
    EXPECT_EQ(preview->errorMessage(), PreviewPlayer::failureText());
    EXPECT_FALSE(preview->isReady());
}

// ---- edits ---------------------------------------------------------------------------------------------

TEST_F(PreviewPlayerTest, UpdateOfTheSameCanvasRedrawsOnceWithoutReloading) {
    ready(project(3));
    CadrionProject edited = project(3);
    edited.background = QStringLiteral("dunes");
    const int redraws = fake->redraws;
    preview->update(edited, false);
    // The redraw is queued by update() and runs only now.
    FakeBackend::drain();
    EXPECT_EQ(fake->redraws, redraws + 1);
    EXPECT_EQ(fake->builds.size(), 1u);
    EXPECT_EQ(preview->box()->snapshot().project.background, QStringLiteral("dunes"));
    EXPECT_TRUE(preview->reframe().isNull());
}

TEST_F(PreviewPlayerTest, UpdateOfAnotherCanvasCoversTheFrameAndReloads) {
    ready(project(3));
    // What the fake returns as the frame on show; the cover must be this very image.
    fake->frame = picture(Qt::magenta);
    preview->update(project(3, CanvasAspect::Wide), false);
    // The cover is there before the queued reload starts, so the old canvas is hidden from the
    // first moment.
    EXPECT_EQ(preview->reframe().cacheKey(), fake->frame.cacheKey());
    FakeBackend::drain();
    ASSERT_EQ(fake->builds.size(), 2u);
    EXPECT_EQ(fake->builds[1].size, QSize(1280, 720));
    fake->finishBuild(1, true);
    fake->completeSeeks();
    EXPECT_FALSE(preview->reframe().isNull()) << "the cover waits before it fades";
    // Being ready does not lift the cover. It goes after a short wait on the host clock, then
    // fades over 350 ms.
    fake->advance(0.08);
    EXPECT_TRUE(preview->reframe().isNull());
    EXPECT_EQ(preview->reframeFadeMs(), 350);
}

TEST_F(PreviewPlayerTest, UpdateDuringALoadWritesTheLoadingBoxAndComparesItsSize) {
    ready(project(3));
    preview->update(project(3, CanvasAspect::Square), false);
    FakeBackend::drain();
    ASSERT_EQ(fake->builds.size(), 2u);
    CadrionProject edited = project(3, CanvasAspect::Square);
    edited.background = QStringLiteral("dunes");
    preview->update(edited, false);
    FakeBackend::drain();
    // The edit has to be compared with the square canvas on its way. Against the installed story
    // canvas it would look like another change and start a third build.
    EXPECT_EQ(fake->builds.size(), 2u) << "same size as the load in flight";
    EXPECT_EQ(preview->loadingBox()->snapshot().project.background, QStringLiteral("dunes"));
}

// What a turn draws is built ahead: for a loaded project at once, for edits once they stop, at the canvas
// the player draws, never for a canvas being replaced.
TEST_F(PreviewPlayerTest, TurnIsPreparedForTheProjectAtRest) {
    ready(project(3));
    // Runs what is due now, without letting time pass: a freshly loaded project needs no delay.
    fake->advance(0);
    ASSERT_EQ(fake->turnsPrepared.size(), 1u);
    EXPECT_EQ(fake->turnsPrepared[0].size, QSize(720, 1280));

    // Edits 0.1 s apart, each of which starts the wait again, so 0.3 s of dragging prepares
    // nothing. Only the last scale, 0.7, is prepared once the delay has passed.
    for (double scale : {0.5, 0.6, 0.7}) {
        CadrionProject edited = project(3);
        edited.deviceScale = scale;
        preview->update(edited, false);
        fake->advance(0.1);
    }
    EXPECT_EQ(fake->turnsPrepared.size(), 1u) << "the slider is still moving";
    fake->advance(PreviewPlayer::kTurnPreparationDelay);
    ASSERT_EQ(fake->turnsPrepared.size(), 2u);
    EXPECT_EQ(fake->turnsPrepared[1].project.deviceScale, 0.7);

    CadrionProject edited = project(3);
    edited.deviceScale = 0.8;
    // Leaves a preparation waiting, which the change of canvas on the next line has to cancel.
    preview->update(edited, false);
    preview->update(project(3, CanvasAspect::Wide), false); // reloads at another canvas
    fake->advance(1);
    EXPECT_EQ(fake->turnsPrepared.size(), 2u) << "nothing for the canvas on its way out";
    fake->finishBuild(1, true);
    fake->completeSeeks();
    fake->advance(0);
    ASSERT_EQ(fake->turnsPrepared.size(), 3u);
    EXPECT_EQ(fake->turnsPrepared[2].size, QSize(1280, 720));
}

TEST_F(PreviewPlayerTest, CrossfadeCoversTheFrameAndFades) {
    ready(project(3));
    fake->frame = picture(Qt::cyan);
    // The same project with a crossfade: the frame is covered and faded, over 450 ms rather than
    // the 350 of a new canvas.
    preview->update(project(3), true);
    EXPECT_FALSE(preview->reframe().isNull());
    fake->advance(0.09);
    EXPECT_TRUE(preview->reframe().isNull());
    EXPECT_EQ(preview->reframeFadeMs(), 450);
}

// ---- scrubbing -----------------------------------------------------------------------------------------

TEST_F(PreviewPlayerTest, ScrubsCoalesceToTheNewest) {
    const CadrionProject p = project(3);
    // Scrubbing needs no loaded project; nothing is built in this test.
    preview->scrub(QStringLiteral("a.mov"), p, 1, 1);
    FakeBackend::drain();
    ASSERT_EQ(fake->scrubs.size(), 1u);
    EXPECT_EQ(fake->scrubs[0].source, 1);
    preview->scrub(QStringLiteral("a.mov"), p, 2, 2);
    preview->scrub(QStringLiteral("a.mov"), p, 3, 3);
    EXPECT_EQ(fake->scrubs.size(), 1u) << "one render at a time";
    EXPECT_TRUE(preview->isScrubBusy());
    // Finishing a render is what starts the waiting request, so there is at most one under way and
    // one waiting.
    fake->finishRender(fake->scrubs, 0, picture(Qt::red));
    ASSERT_EQ(fake->scrubs.size(), 2u);
    EXPECT_EQ(fake->scrubs[1].source, 3) << "the second request was replaced by the third";
    const QImage before = preview->scrubImage();
    // An empty result still frees the renderer, but the last good picture stays on show.
    fake->finishRender(fake->scrubs, 1, QImage()); // nothing came out
    EXPECT_EQ(preview->scrubImage().cacheKey(), before.cacheKey());
    EXPECT_FALSE(preview->isScrubBusy());
    EXPECT_EQ(fake->scrubSources.size(), 1u);
    preview->scrub(QStringLiteral("b.mov"), p, -1, 0);
    FakeBackend::drain();
    EXPECT_EQ(fake->scrubSources.size(), 2u) << "another file, another source";
    EXPECT_EQ(fake->scrubs.back().source, 0) << "source times start at zero";
}

TEST_F(PreviewPlayerTest, EndedScrubLeavesNoPictureBehind) {
    const CadrionProject p = project(3);
    preview->scrub(QStringLiteral("a.mov"), p, 1, 1);
    FakeBackend::drain();
    fake->finishRender(fake->scrubs, 0, picture(Qt::red));
    ASSERT_FALSE(preview->scrubImage().isNull());
    // Sets up both cases at once: one render already handed to the backend, and one request that
    // has not started.
    preview->scrub(QStringLiteral("a.mov"), p, 2, 2); // under way when the trim ends
    FakeBackend::drain();
    preview->scrub(QStringLiteral("a.mov"), p, 3, 3); // still waiting
    preview->endScrub();
    EXPECT_TRUE(preview->scrubImage().isNull());
    fake->finishRender(fake->scrubs, 1, picture(Qt::blue));
    EXPECT_TRUE(preview->scrubImage().isNull()) << "a late picture stays away";
    EXPECT_EQ(fake->scrubs.size(), 2u) << "the waiting request was forgotten";
    EXPECT_FALSE(preview->isScrubBusy());
}

// ---- preview moves -------------------------------------------------------------------------------------

// Playing on, a move starts on the frame after the one on show, its frames in flight composed again; a
// move that must start earlier than the playhead (near the end) seeks back to its start.
TEST_F(PreviewPlayerTest, PlayingMoveStartTimes) {
    // Moves last 1.25 s and start on the 60 fps grid. At 3.01 (frame 180.6) and at 3.0 (frame 180)
    // the next frame is 181. With a length of 10.5 the latest start is 10.5 - 0.05 - 1.25 = 9.2,
    // before the playhead at 10, so the player seeks back. One second is too short for any move:
    // it starts at 0 and would end at 1.25.
    const struct {
        double duration, playhead, start, end;
        bool seeks;
    } cases[] = {{10.5, 10.0, 9.2, 10.45, true},
                 {30, 3.01, 181.0 / 60, 181.0 / 60 + 1.25, false},
                 {30, 3.0, 181.0 / 60, 181.0 / 60 + 1.25, false},
                 {1.0, 0.5, 0, 1.25, true}};
    for (const auto& c : cases) {
        ready(project(c.duration));
        preview->play();
        fake->playTo(c.playhead);
        const size_t seeks = fake->seekLog.size();
        const int recomposes = fake->recomposes;
        preview->playTurnMove(project(c.duration), 90);
        ASSERT_TRUE(preview->moving());
        ASSERT_TRUE(preview->box()->snapshot().move);
        EXPECT_NEAR(std::get<TurnMove>(*preview->box()->snapshot().move).start, c.start, 1e-9);
        EXPECT_NEAR(preview->moving()->end, c.end, 1e-9);
        EXPECT_TRUE(fake->playing);
        if (c.seeks) {
            EXPECT_NEAR(preview->time(), c.start, 1e-9) << c.playhead;
            ASSERT_EQ(fake->seekLog.size(), seeks + 1) << c.playhead;
            EXPECT_NEAR(fake->seekLog.back(), c.start, 1e-9);
            // The seek brings new frames anyway, so composing those in flight again would be
            // wasted work.
            EXPECT_EQ(fake->recomposes, recomposes);
        } else {
            EXPECT_NEAR(preview->time(), c.playhead, 1e-9) << "the playhead stays";
            EXPECT_EQ(fake->seekLog.size(), seeks) << "no seek at " << c.playhead;
            EXPECT_EQ(fake->recomposes, recomposes + 1) << "frames in flight are composed again";
        }
        // Ends the move so that the next case does not take over from it.
        preview->endMove(false);
    }
}

TEST_F(PreviewPlayerTest, TurnDuringATurnCarriesItsAngleAndSpeed) {
    ready(project(30));
    preview->play();
    fake->playTo(5);
    preview->playTurnMove(project(30), 90);
    // A copy, because the second turn replaces the move in the box and the first is still needed
    // to work out the expected angle.
    const TurnMove first = std::get<TurnMove>(*preview->box()->snapshot().move);
    EXPECT_EQ(first.from, 0);
    EXPECT_EQ(first.velocity, 0);
    fake->playTo(5.5);
    preview->playTurnMove(project(30), 0);
    const TurnMove second = std::get<TurnMove>(*preview->box()->snapshot().move);
    // Taken over where the first stands on the second's first frame.
    const double s = second.start;
    EXPECT_NEAR(s, 331.0 / 60, 1e-9);
    EXPECT_NEAR(second.from, first.angle(s), 1e-9);
    // The speed is taken from the angles 1/240 s before and after the start: their difference over
    // 2/240 s, which is a factor of 120.
    EXPECT_NEAR(second.velocity, (first.angle(s + 1.0 / 240) - first.angle(s - 1.0 / 240)) * 120, 1e-9);
    EXPECT_GT(second.velocity, 0) << "still turning towards landscape";
    EXPECT_EQ(second.to, 0);
    // A fold during a turn starts at rest.
    preview->playDuoMove(project(30), DuoPose::Book, DuoPose::Tent);
    const DuoPreviewMove fold = std::get<DuoPreviewMove>(*preview->box()->snapshot().move);
    EXPECT_TRUE(fold.from.isPose());
    EXPECT_EQ(fold.from.restingPose(), DuoPose::Book);
}

// Each fold starts 0.2 s after the one before, while that one still runs, so it begins from a fold
// under way and the chain grows. Depth stops at 6: the eighth fold starts from a resting pose,
// which keeps the chain from growing without limit.
TEST_F(PreviewPlayerTest, EightChainedFoldsNestSixDeepThenStartAtRest) {
    ready(project(30));
    preview->play();
    std::vector<int> depths;
    for (int i = 0; i < 8; ++i) {
        fake->playTo(5 + i * 0.2);
        preview->playDuoMove(project(30), DuoPose::Open, i % 2 ? DuoPose::Open : DuoPose::Tent);
        const DuoPreviewMove fold = std::get<DuoPreviewMove>(*preview->box()->snapshot().move);
        depths.push_back(fold.from.depth());
    }
    EXPECT_EQ(depths, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 0}));
}

TEST_F(PreviewPlayerTest, PlayingMoveEndsAtItsBoundaryOrByTheFallback) {
    ready(project(30));
    preview->play();
    fake->playTo(5);
    preview->playTurnMove(project(30), 90);
    // Read before playing on, since moving() is empty once the move has ended.
    const double end = preview->moving()->end;
    // The boundary fires when it is reached exactly, so playing to the end time is enough.
    fake->playTo(end);
    EXPECT_FALSE(preview->moving());
    EXPECT_FALSE(preview->box()->snapshot().move);
    EXPECT_TRUE(preview->isPlaying()) << "playback goes on";
    EXPECT_TRUE(fake->boundaries.empty());
    fake->advance(3.2); // the fallback finds nothing to do
    EXPECT_TRUE(preview->isPlaying());
}

// The move starts at 0 and would end at 1.25, which a clip of 1 s never reaches. Only the timer on
// the host clock can end it.
TEST_F(PreviewPlayerTest, ShortTimelineMoveEndsByTheFallbackWithARedraw) {
    ready(project(1.0));
    preview->play();
    fake->playTo(0.5);
    preview->playTurnMove(project(1.0), 90);
    fake->playTo(1.0);
    fake->end.second(); // the item ends before the boundary time
    EXPECT_FALSE(preview->isPlaying());
    ASSERT_TRUE(preview->moving());
    const int redraws = fake->redraws;
    fake->advance(3.2);
    EXPECT_FALSE(preview->moving());
    // Playback has stopped, so no new frame would come by itself: the redraw shows the picture
    // without the move.
    EXPECT_EQ(fake->redraws, redraws + 1);
}

// The first move is still marked as running after the end of the item. A second one must start
// playback again from 0 rather than animate over a still frame.
TEST_F(PreviewPlayerTest, MoveAfterTheEndWhileAMoveRunsPlaysAgain) {
    ready(project(1.0));
    preview->play();
    preview->playTurnMove(project(1.0), 90);
    fake->end.second();
    ASSERT_FALSE(preview->isPlaying());
    preview->playTurnMove(project(1.0), 0);
    EXPECT_TRUE(preview->isPlaying());
    EXPECT_EQ(fake->seekLog.back(), 0);
    EXPECT_TRUE(fake->stills.empty());
}

TEST_F(PreviewPlayerTest, FailureDuringAMoveStopsEverything) {
    ready(project(30));
    preview->play();
    fake->playTo(5);
    preview->playTurnMove(project(30), 90);
    // The failure has to undo four things at once: playing, the move, readiness and the backend's
    // own playback.
    fake->status.second(true);
    EXPECT_FALSE(preview->isPlaying());
    EXPECT_FALSE(preview->moving());
    EXPECT_FALSE(preview->isReady());
    EXPECT_EQ(preview->errorMessage(), PreviewPlayer::failureText());
    EXPECT_FALSE(fake->playing);
}

// Plays the renderer for a paused turn: it answers one still after another and follows the angle.
// Answered stills stay in the list, so a new request shows as growth of the list.
TEST_F(PreviewPlayerTest, MoveWhilePausedAnimatesOverTheStillFrame) {
    ready(project(30));
    drawnFrame(2);
    CadrionProject turned = project(30);
    turned.setLandscape(true);
    preview->playTurnMove(turned, 90);
    EXPECT_FALSE(preview->isPlaying());
    EXPECT_FALSE(preview->moving());
    ASSERT_TRUE(preview->still());
    EXPECT_FALSE(preview->box()->snapshot().move) << "the box holds the new project and no move";
    EXPECT_TRUE(preview->box()->snapshot().project.isLandscape());
    FakeBackend::drain();
    int frames = 0;
    double lastAngle = -1;
    while (!fake->stills.empty() && frames < 200) {
        // A copy, because finishing a render can add another request and reallocate the list.
        const FakeBackend::Render r = fake->stills.back();
        EXPECT_EQ(r.time, 2) << "drawn at the still frame's own time";
        // The time stays at 2 throughout, so the progress has to come from the move sent with each
        // request.
        const double angle = std::get<TurnMove>(*r.move).angle(r.time);
        EXPECT_GE(angle, lastAngle - 1e-9);
        lastAngle = angle;
        fake->advance(1.0 / 60);
        const size_t before = fake->stills.size();
        fake->finishRender(fake->stills, before - 1, picture(Qt::green));
        ++frames;
        // The next request may need one more tick of the clock; if none comes after that, the turn
        // has reached its end.
        if (fake->stills.size() == before) fake->advance(1.0 / 60);
        if (fake->stills.size() == before) break;
    }
    // A turn of 1.25 s at 60 frames a second is about 75 stills; the bounds leave room on both
    // sides.
    EXPECT_GT(frames, 30);
    EXPECT_LT(frames, 100);
    EXPECT_NEAR(lastAngle, 90, 1.0);
    EXPECT_FALSE(preview->moveFrame().isNull());
    // Taken before the last picture is cleared: the player's own frame is redrawn underneath
    // first, so that removing the cover does not show an old one.
    const int redraws = fake->redraws;
    EXPECT_EQ(fake->plays, 0);
    fake->advance(0.14);
    EXPECT_EQ(fake->redraws, redraws) << "redrawn before the linger";
    EXPECT_TRUE(preview->moveFrame().isNull());
    EXPECT_FALSE(preview->still());
}

TEST_F(PreviewPlayerTest, StillMoveDuringAStillMoveKeepsTheFrameAndContinues) {
    ready(project(30));
    drawnFrame(2);
    preview->playTurnMove(project(30), 90);
    const int first = preview->still()->generation;
    // The turn goes on with the clock even though no still has been delivered, so the second one
    // finds it partly done.
    fake->advance(0.5);
    preview->playTurnMove(project(30), 0);
    ASSERT_TRUE(preview->still());
    EXPECT_GT(preview->still()->generation, first);
    const TurnMove turn = std::get<TurnMove>(preview->still()->move);
    EXPECT_GT(turn.from, 0) << "continues from where the first turn got";
    EXPECT_GT(turn.velocity, 0);
    // Still the time of the frame being held, not the half second that has passed.
    EXPECT_EQ(preview->still()->time, 2);
}

TEST_F(PreviewPlayerTest, SeekOrPlayDuringAStillMoveClearsIt) {
    for (bool bySeek : {true, false}) {
        ready(project(30));
        drawnFrame(2);
        preview->playDuoMove(project(30), DuoPose::Book, DuoPose::Tent);
        FakeBackend::drain();
        // Delivers a picture first, so that there is something to clear.
        fake->finishRender(fake->stills, fake->stills.size() - 1, picture(Qt::green));
        ASSERT_FALSE(preview->moveFrame().isNull());
        const int redraws = fake->redraws;
        if (bySeek)
            preview->seek(4);
        else
            preview->play();
        EXPECT_FALSE(preview->still());
        EXPECT_TRUE(preview->moveFrame().isNull());
        if (bySeek) {
            EXPECT_EQ(fake->redraws, redraws + 1);
        }
        // Leaves the player paused in both rounds: after the seek the first toggle starts it and
        // the second stops it; after play() the first one stops it.
        preview->togglePlay();
        if (preview->isPlaying()) preview->togglePlay();
        // Drops the requests of this round, so that the last entry in the next one belongs to the
        // new move.
        fake->stills.clear();
    }
}

// Two cases in which no move can be shown, but the edit it carries must not get lost: nothing
// loaded yet, and loaded but without a drawn picture, as drawnFrame() is not called here.
TEST_F(PreviewPlayerTest, MoveBeforeReadyOrBeforeAnyFrameAppliesTheEdit) {
    preview->playTurnMove(project(3, CanvasAspect::Wide), 90);
    FakeBackend::drain();
    EXPECT_EQ(fake->builds.size(), 1u) << "not ready: the edit is applied, here by a load";
    fake->finishBuild(0, true);
    fake->completeSeeks();
    CadrionProject turned = project(3, CanvasAspect::Wide);
    turned.setLandscape(true);
    preview->playTurnMove(turned, 90); // paused, but the compositor drew nothing yet
    EXPECT_FALSE(preview->still());
    EXPECT_TRUE(preview->box()->snapshot().project.isLandscape());
}

} // namespace
} // namespace brisma
