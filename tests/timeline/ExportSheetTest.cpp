/*
 * Checks how an export sheet runs its renders and saves without a window or an encoder:
 * FakeExportBackend holds the renders in a list, and the test decides when they progress, succeed
 * or fail. The sheet renders in the background while its options are on show, and save() takes
 * over that render instead of starting another. The save job itself is queued, so the tests call
 * settle() after save() to let it begin. Along the way they follow the phase, the render key,
 * which goes empty when the next save must render afresh, and the count of active exports in
 * updates, which several sheets share.
 */
#include "Cadrion/timeline/ExportSheet.h"

#include "Cadrion/kit/TipsStore.h"
#include "Cadrion/model/Defaults.h"
#include "Cadrion/timeline/ExportSettings.h"
#include "Cadrion/timeline/ExportTip.h"
#include "Cadrion/updates/MacUpdates.h"
#include "FakeExportBackend.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using namespace brisma;
using namespace brisma::test;
using Kind = ExportPhase::Kind;
using Render = FakeExportBackend::Render;

namespace {

// Sheets are locals of the tests, so they are destroyed before the backend and updates they were
// given. A sheet that outlived the fixture would reach into dead objects when it cancels its
// render.
class ExportSheetState : public ::testing::Test {
public:
    void SetUp() override {
        // The settings store outlives a single test, and sheets write their options into it.
        // Without the removal a "4K" left by one test would change the first render key of the
        // next.
        Defaults::standard().remove(ExportSettings::kQualityKey);
        Defaults::standard().remove(ExportSettings::kFpsKey);
        project.name = QStringLiteral("Trip");
    }
    // Returns a sheet that is already on screen, so its first render is in backend.renders and its
    // poster has been asked for. Tests that need the moment before that build the sheet
    // themselves.
    std::unique_ptr<ExportSheet> open() {
        auto sheet = std::make_unique<ExportSheet>(project, backend, updates);
        sheet->appear();
        return sheet;
    }

    CadrionProject project;
    FakeExportBackend backend;
    MacUpdates updates{QStringLiteral("/nonexistent")};
};

} // namespace

TEST_F(ExportSheetState, ShowingStartsOneRenderWithTheStoredSettings) {
    // The key keeps the stored text while the render gets a usable value: "4k" is not the known
    // spelling "4K", so the key is "4k|24" but the quality is Hd. A rate that cannot be used, such
    // as 1e12, -30 or "sixty", becomes 60 in the key too, while 24 passes through unchanged.
    struct Case {
        QVariant quality, fps;
        Exporter::Quality expectedQuality;
        int expectedFps;
        QString key;
    } cases[] = {
        {{}, {}, Exporter::Quality::Hd, 60, "1080p|60"},
        {"4K", 30, Exporter::Quality::Uhd, 30, "4K|30"},
        {"720p", 60, Exporter::Quality::Hd, 60, "720p|60"}, // neither case renders at 1080p
        {"4k", 24, Exporter::Quality::Hd, 24, "4k|24"},
        {"1080p", 1e12, Exporter::Quality::Hd, 60, "1080p|60"}, // no 32-bit rate
        {"1080p", -30, Exporter::Quality::Hd, 60, "1080p|60"},
        {"1080p", "sixty", Exporter::Quality::Hd, 60, "1080p|60"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key.toStdString());
        // Cleared so that the size and last() speak of this row alone.
        backend.renders.clear();
        // An invalid QVariant writes nothing, so the row of defaults works only as the first one,
        // while the store is still as SetUp left it. The previous row's sheet is already gone
        // here; a living one would follow the change and add a render of its own.
        if (c.quality.isValid()) Defaults::standard().set(ExportSettings::kQualityKey, c.quality);
        if (c.fps.isValid()) Defaults::standard().set(ExportSettings::kFpsKey, c.fps);
        auto sheet = open();
        ASSERT_EQ(backend.renders.size(), 1u);
        EXPECT_EQ(backend.last().quality, c.expectedQuality);
        EXPECT_EQ(backend.last().fps, c.expectedFps);
        EXPECT_EQ(sheet->renderKey(), c.key);
        EXPECT_EQ(sheet->phase(), ExportPhase::options());
        sheet->appear(); // an unchanged key never renders twice
        EXPECT_EQ(backend.renders.size(), 1u);
    }
}

TEST_F(ExportSheetState, SwitchingBackAndForthKeepsOnlyTheLastRender) {
    auto sheet = open();
    sheet->setQualityRaw("4K");
    sheet->setQualityRaw("1080p");
    // Returning to 1080p makes a third render, since the first was discarded when 4K replaced it.
    // Going back to an earlier key does not bring its render back.
    ASSERT_EQ(backend.renders.size(), 3u);
    EXPECT_TRUE(backend.renders[0]->discarded);
    EXPECT_TRUE(backend.renders[1]->discarded);
    EXPECT_FALSE(backend.renders[2]->cancelled);
    EXPECT_EQ(backend.renders[1]->quality, Exporter::Quality::Uhd);
    EXPECT_EQ(backend.renders[2]->quality, Exporter::Quality::Hd);
    EXPECT_EQ(backend.running(), 1);

    // A superseded render's late reports change nothing.
    backend.renders[1]->report(0.5);
    EXPECT_EQ(sheet->renderProgress(), 0);
    backend.renders[2]->report(0.25);
    EXPECT_EQ(sheet->renderProgress(), 0.25);
}

TEST_F(ExportSheetState, SavingReusesTheRenderAtItsProgress) {
    auto sheet = open();
    backend.last().report(0.4);
    // The phase takes up the 0.4 reached before the save, and the counter rises at once, before
    // settle() lets the job run.
    sheet->save();
    EXPECT_EQ(sheet->phase(), ExportPhase::exporting(0.4));
    EXPECT_EQ(updates.activeExports(), 1);
    settle();
    backend.last().report(0.7);
    EXPECT_EQ(sheet->phase(), ExportPhase::exporting(0.7));
    backend.last().report(1);
    backend.last().succeed();
    EXPECT_EQ(sheet->phase(), ExportPhase::done("/home/u/Videos/Brisma/copy-1.mp4"));
    EXPECT_EQ(sheet->successTicks(), 1);
    EXPECT_EQ(updates.activeExports(), 0);
    EXPECT_EQ(backend.renders.size(), 1u);
    // The copy is made from the render's own file, and the phase then names the copy, not the
    // temporary path. One entry here also shows that the video was copied once.
    EXPECT_EQ(backend.copies, std::vector<QString>{"/tmp/Export-fake/Trip.mp4"});
}

TEST_F(ExportSheetState, SavingAFinishedRenderShowsAHundredPercentThenDone) {
    auto sheet = open();
    backend.last().report(1);
    backend.last().succeed();
    sheet->save();
    // Looked at before settle(): the render is complete, but the queued job has not copied
    // anything yet. After settle() the phase would already be done.
    EXPECT_EQ(sheet->phase(), ExportPhase::exporting(1));
    settle();
    EXPECT_EQ(sheet->phase().kind, Kind::done);
    EXPECT_EQ(updates.activeExports(), 0);
}

TEST_F(ExportSheetState, StopReturnsToOptionsAndTheNextSaveRendersFromZero) {
    auto sheet = open();
    sheet->save();
    settle();
    backend.last().report(0.5);
    EXPECT_EQ(sheet->phase(), ExportPhase::exporting(0.5));
    sheet->stop();
    EXPECT_TRUE(backend.last().cancelled);
    // The fake's cancel() only sets a flag. The end has to be delivered by hand, as a real render
    // reports it some time after being asked to stop.
    backend.last().endCancelled();
    EXPECT_EQ(sheet->phase(), ExportPhase::options());
    // An empty key is what makes the next save() start render number two. With the old key kept,
    // it would take up the cancelled render again.
    EXPECT_EQ(sheet->renderKey(), QString());
    EXPECT_TRUE(backend.last().discarded);
    EXPECT_EQ(updates.activeExports(), 0);

    sheet->save();
    ASSERT_EQ(backend.renders.size(), 2u);
    EXPECT_EQ(sheet->phase(), ExportPhase::exporting(0));
}

TEST_F(ExportSheetState, StopBeforeTheJobStartsStillEndsInOptions) {
    auto sheet = open();
    backend.last().report(1);
    backend.last().succeed();
    sheet->save();
    sheet->stop(); // the render had finished; the job is cancelled all the same
    // The job first gets to run here, after stop(). It must notice the cancellation before
    // copying, or the finished file would still land in the Videos folder.
    settle();
    EXPECT_EQ(sheet->phase(), ExportPhase::options());
    EXPECT_TRUE(backend.copies.empty());
    EXPECT_EQ(updates.activeExports(), 0);
}

TEST_F(ExportSheetState, AFailedRenderShowsItsSentenceAndTheNextSaveStartsAfresh) {
    auto sheet = open();
    sheet->save();
    settle();
    backend.last().finish(EngineFailure::media("The encoder ran out of memory."));
    EXPECT_EQ(sheet->phase(), ExportPhase::failed("The encoder ran out of memory."));
    // A failure met during a save drops the render and its key together, so pressing save again is
    // a real second try and not the same failure shown twice.
    EXPECT_EQ(sheet->renderKey(), QString());
    EXPECT_EQ(updates.activeExports(), 0);
    EXPECT_TRUE(backend.last().discarded);

    sheet->save();
    ASSERT_EQ(backend.renders.size(), 2u);
    EXPECT_EQ(sheet->phase(), ExportPhase::exporting(0));
    settle();
    backend.last().succeed();
    EXPECT_EQ(sheet->phase().kind, Kind::done);
}

// Leaving the screen cancels the render but keeps its key, so coming back does not start another.
// The first save() then consumes the stored ending, showing a failure's sentence or, for a
// cancellation, plain options. That empties the key, and the second save() makes render number
// two.
TEST_F(ExportSheetState, ARenderThatEndedBeforeTheSaveIsReusedOnce) {
    struct Case {
        const char* name;
        EngineFailure failure;
        ExportPhase expected;
    } cases[] = {
        {"failed", EngineFailure::media("This video has no picture."), ExportPhase::failed("This video has no picture.")},
        {"cancelled while away", EngineFailure::cancellation(), ExportPhase::options()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        backend.renders.clear();
        auto sheet = open();
        sheet->disappear();
        EXPECT_TRUE(backend.last().cancelled);
        backend.last().finish(c.failure);
        sheet->appear();
        EXPECT_EQ(backend.renders.size(), 1u) << "the ended render is kept with its key";
        sheet->save();
        settle();
        EXPECT_EQ(sheet->phase(), c.expected);
        EXPECT_EQ(updates.activeExports(), 0);
        sheet->save();
        EXPECT_EQ(backend.renders.size(), 2u);
    }
}

TEST_F(ExportSheetState, AFailedCopyShowsTheFileSystemsSentence) {
    backend.copyFailure = QStringLiteral("The folder “/home/u/Videos/Brisma” couldn't be made.");
    auto sheet = open();
    sheet->save();
    settle();
    backend.last().succeed();
    // The render succeeded, so this sentence can only come from saveToMovies(). The success tick
    // must not move, because it counts finished copies and not finished renders.
    EXPECT_EQ(sheet->phase(), ExportPhase::failed(*backend.copyFailure));
    EXPECT_EQ(sheet->successTicks(), 0);
    EXPECT_EQ(updates.activeExports(), 0);
}

TEST_F(ExportSheetState, TheCounterIsBackAfterEveryEnding) {
    // Starting at 2 shows that a sheet adds and takes away its own share: 2 becomes 3 during the
    // save and 2 again after it. Resetting the counter to 0 would lose the other saves.
    updates.setActiveExports(2); // another window's saves
    struct Case {
        const char* name;
        // The sheet is passed as its unique_ptr so that an ending can destroy it. The Render stays
        // valid then, because the backend's list owns it as well.
        std::function<void(std::unique_ptr<ExportSheet>&, Render&)> end;
    } cases[] = {
        {"success", [](auto&, Render& r) { r.succeed(); }},
        {"failure", [](auto&, Render& r) { r.finish(EngineFailure::media("No.")); }},
        {"stop",
         [](auto& s, Render& r) {
             s->stop();
             r.endCancelled();
         }},
        {"close during the save",
         [](auto& s, Render& r) {
             s->close();
             s.reset(); // the sheet goes before the render reports its end
             r.endCancelled();
         }},
        {"the sheet disappearing", [](auto& s, Render& r) {
             s->disappear();
             r.endCancelled();
             EXPECT_EQ(s->phase(), ExportPhase::options());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto sheet = open();
        sheet->save();
        settle();
        EXPECT_EQ(updates.activeExports(), 3);
        c.end(sheet, backend.last());
        EXPECT_EQ(updates.activeExports(), 2);
        // Destroying a sheet whose save has already ended must not lower the counter a second
        // time.
        sheet.reset();
        EXPECT_EQ(updates.activeExports(), 2);
    }
}

TEST_F(ExportSheetState, CloseCancelsEverythingAndAsksToBeDismissed) {
    auto sheet = open();
    int dismissals = 0;
    // close() only emits the request; the sheet stays alive until its owner deletes it, which is
    // why the discard is checked after reset().
    QObject::connect(sheet.get(), &ExportSheet::dismissRequested, [&] { ++dismissals; });
    sheet->close();
    EXPECT_TRUE(backend.last().cancelled);
    EXPECT_EQ(dismissals, 1);
    sheet.reset();
    EXPECT_TRUE(backend.renders[0]->discarded) << "nothing of the sheet's renders stays";
}

TEST_F(ExportSheetState, OptionChangesWaitWhileExportingAndRenderQuietlyWhenDone) {
    auto sheet = open();
    sheet->save();
    settle();
    // The new rate is stored at once, but the running save keeps its render and the key
    // "1080p|60".
    sheet->setFps(30);
    EXPECT_EQ(sheet->fps(), 30);
    EXPECT_EQ(backend.renders.size(), 1u) << "the save keeps the settings it started with";
    EXPECT_EQ(sheet->renderKey(), "1080p|60");
    backend.last().succeed();
    const ExportPhase done = sheet->phase();
    ASSERT_EQ(done.kind, Kind::done);

    // A change made in another window's sheet reaches this one.
    auto other = std::make_unique<ExportSheet>(project, backend, updates);
    other->appear();
    // Only the other sheet's render was added, at 1080p and 30. The finished sheet did not render
    // for the waiting 30 fps by itself; the next option change makes it catch up.
    ASSERT_EQ(backend.renders.size(), 2u);
    other->setQualityRaw("4K");
    EXPECT_EQ(sheet->qualityRaw(), "4K");
    EXPECT_EQ(sheet->renderKey(), "4K|30") << "a background render in the sheet that is done";
    // Both open sheets follow the one change to 4K, so the two renders become four.
    ASSERT_EQ(backend.renders.size(), 4u);
    EXPECT_EQ(backend.renders[2]->quality, Exporter::Quality::Uhd);
    EXPECT_EQ(backend.renders[2]->fps, 30);
    EXPECT_TRUE(backend.renders[0]->discarded) << "the saved render is superseded; its copy is not touched";
    EXPECT_EQ(sheet->phase(), done);
}

TEST_F(ExportSheetState, TheEstimateUsesOnlyTheMiddleOfARender) {
    auto sheet = open();
    backend.clock += 10;
    backend.last().report(0.25);
    // Time left is the elapsed time times the remaining share over the finished share: 10 × 0.75 /
    // 0.25 = 30. At the very start or end that ratio says little, so 0.03, 0.97 and 1.0 leave it
    // alone although the clock moves on.
    EXPECT_DOUBLE_EQ(sheet->remaining(), 30);
    for (double p : {0.03, 0.97, 1.0}) {
        backend.clock += 10;
        backend.last().report(p);
        EXPECT_DOUBLE_EQ(sheet->remaining(), 30) << p;
    }
    // A new render keeps the last estimate until it is past 3 %.
    sheet->setFps(30);
    backend.last().report(0.02);
    EXPECT_DOUBLE_EQ(sheet->remaining(), 30);
    backend.clock += 5;
    backend.last().report(0.5);
    // Elapsed time counts from the start of the new render: 5 × 0.5 / 0.5 = 5. Counted from the
    // first render it would be 45.
    EXPECT_DOUBLE_EQ(sheet->remaining(), 5);
}

TEST_F(ExportSheetState, ThePosterIsMadeOncePerAppearance) {
    auto sheet = open();
    ASSERT_EQ(backend.posters.size(), 1u);
    EXPECT_FALSE(sheet->poster());
    QImage picture(90, 160, QImage::Format_ARGB32_Premultiplied);
    picture.fill(Qt::red);
    backend.posters[0](picture);
    ASSERT_TRUE(sheet->poster());
    EXPECT_EQ(sheet->poster()->size(), QSize(90, 160));
    sheet->setQualityRaw("4K");
    EXPECT_EQ(backend.posters.size(), 1u) << "options do not change the picture";

    // A poster that cannot be drawn leaves the placeholder.
    auto unreadable = open();
    // back() is the request of the second sheet; the first sheet's entry is still in the list.
    backend.posters.back()(QImage());
    EXPECT_FALSE(unreadable->poster());
}

TEST_F(ExportSheetState, ComingOnScreenRetiresTheExportTip) {
    QTemporaryDir tips;
    ASSERT_TRUE(TipsStore::configure({TipsStore::DisplayFrequency::Immediate, tips.path()}));
    ASSERT_FALSE(ExportTip().isInvalidated());
    // Built without open(), which would call appear() and retire the tip before the first check.
    auto sheet = std::make_unique<ExportSheet>(project, backend, updates);
    EXPECT_FALSE(ExportTip().isInvalidated()) << "making the sheet is not showing it";
    sheet->appear();
    EXPECT_TRUE(ExportTip().isInvalidated());
}

TEST(ExportTexts, TimeLeftAndPercent) {
    // Seconds are rounded and switch to minutes from 60 on: 59.6 still reads as 60 seconds, 89 /
    // 60 = 1.48 gives 1 min and 90 / 60 = 1.5 gives 2.
    const std::pair<double, const char*> left[] = {
        {3.5, "About 4 seconds left"}, {59.6, "About 60 seconds left"}, {60, "About 1 min left"},
        {89, "About 1 min left"},      {90, "About 2 min left"},        {12.4, "About 12 seconds left"},
    };
    for (const auto& [seconds, text] : left)
        EXPECT_EQ(ExportSheet::timeLeftText(seconds), text) << seconds;
    // Percent is cut off, not rounded, so 0.999 stays at 99% and 100% appears only when the render
    // is complete.
    const std::pair<double, const char*> percent[] = {{0, "0%"}, {0.5, "50%"}, {0.999, "99%"}, {1, "100%"}};
    for (const auto& [p, text] : percent)
        EXPECT_EQ(ExportSheet::percentText(p), text) << p;
}

TEST(ExportTexts, TitlesAndSubtitlesFollowThePhase) {
    EXPECT_EQ(ExportSheet::title(ExportPhase::options()), "Save Video");
    EXPECT_EQ(ExportSheet::title(ExportPhase::failed("x")), "Save Video");
    EXPECT_EQ(ExportSheet::title(ExportPhase::exporting(0.2)), "Saving Video…");
    EXPECT_EQ(ExportSheet::title(ExportPhase::done("/a.mp4")), "Saved to Videos");
    // The length is cut to whole seconds as well: 42.9 reads 0:42.
    EXPECT_EQ(ExportSheet::subtitle(ExportPhase::options(), 42.9),
              "A 0:42 video, saved in the Brisma folder of your Videos folder.");
    EXPECT_EQ(ExportSheet::subtitle(ExportPhase::exporting(0), 42), "Keep Brisma open until saving finishes.");
    EXPECT_EQ(ExportSheet::subtitle(ExportPhase::done("/a.mp4"), 42),
              "It's in the Brisma folder of your Videos folder.");
}
