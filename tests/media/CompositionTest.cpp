/*
 * Checks how a composition's track keeps its segments as clips and gaps are inserted, removed and
 * rescaled. Two helpers turn seconds into times and ranges, and the fixture writes one five-second
 * movie with picture and tone for the tests to cut from. Each edit moves what the next one sees,
 * so the steps within a test depend on their order and the expected numbers follow from the
 * running layout.
 */
#include "Cadrion/media/Composition.h"

#include "media/MovieFixtures.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace brisma;
using namespace brisma::test;

namespace {
MediaTime s(double seconds) {
    return MediaTime::fromSeconds(seconds);
}
MediaTimeRange range(double start, double duration) {
    return MediaTimeRange(s(start), s(duration));
}
} // namespace

class CompositionTest : public ::testing::Test {
protected:
    void SetUp() override {
        asset = Asset::load(
            makeMovie(dir.path(), "five.mp4", {.width = 64, .height = 48, .seconds = 5, .tone = true}));
        ASSERT_TRUE(asset);
        video = asset->firstTrack(MediaType::Video)->trackID;
    }
    QTemporaryDir dir;
    AssetPtr asset;
    int video = 0;
};

TEST_F(CompositionTest, ClipsLaidEndToEndWithGapsAndSpeeds) {
    Composition composition;
    CompositionTrack& track = composition.addTrack(MediaType::Video);
    EXPECT_EQ(track.timeRange().duration, MediaTime::zero());
    // A clip of 1 s, a 0.5 s gap left by a missing file, then 3 s of source at speed 2.
    ASSERT_TRUE(track.insertTimeRange(range(1, 1), asset, video, s(0)));
    track.insertEmptyTimeRange(range(1, 0.5));
    ASSERT_TRUE(track.insertTimeRange(range(2, 3), asset, video, s(1.5)));
    // The clip's three seconds, 1.5 to 4.5, shrink to 1.5 s: it now ends at 3 and its rate is 3 /
    // 1.5 = 2.
    track.scaleTimeRange(range(1.5, 3), s(1.5));

    const auto& segs = track.segments();
    ASSERT_EQ(segs.size(), 3u);
    EXPECT_EQ(segs[0].target, range(0, 1));
    EXPECT_TRUE(segs[1].isEmpty());
    EXPECT_EQ(segs[1].target, range(1, 0.5));
    EXPECT_EQ(segs[2].target, range(1.5, 1.5));
    EXPECT_EQ(segs[2].source, range(2, 3));
    EXPECT_DOUBLE_EQ(segs[2].rate(), 2.0);
    // Half a second into the clip at rate 2 is one second of source: 2 + (2 - 1.5) * 2 = 3.
    EXPECT_EQ(segs[2].sourceTime(s(2)), s(3));
    EXPECT_EQ(track.timeRange(), range(0, 3));
    EXPECT_EQ(composition.duration(), s(3));

    // Boundaries belong to the later segment; past the end there is none.
    EXPECT_EQ(track.segmentAt(s(1)), &segs[1]);
    EXPECT_EQ(track.segmentAt(s(0.999)), &segs[0]);
    EXPECT_EQ(track.segmentAt(s(3)), nullptr);
}

TEST_F(CompositionTest, InsertingInsideMovesTheRestAndInsertingLaterPads) {
    Composition composition;
    CompositionTrack& track = composition.addTrack(MediaType::Video);
    ASSERT_TRUE(track.insertTimeRange(range(0, 2), asset, video, s(0)));
    ASSERT_TRUE(track.insertTimeRange(range(4, 0.5), asset, video, s(1))); // splits the first clip
    ASSERT_EQ(track.segments().size(), 3u);
    EXPECT_EQ(track.segments()[0].source, range(0, 1));
    EXPECT_EQ(track.segments()[1].source, range(4, 0.5));
    // The rest of the split clip starts after the 0.5 s inserted at 1, while its source still goes
    // on from 1.
    EXPECT_EQ(track.segments()[2].target, range(1.5, 1));
    EXPECT_EQ(track.segments()[2].source, range(1, 1));

    ASSERT_TRUE(track.insertTimeRange(range(0, 1), asset, video, s(4))); // 1.5 s after the end
    ASSERT_EQ(track.segments().size(), 5u);
    // The track ended at 2 + 0.5 = 2.5, so inserting at 4 first adds an empty segment of 1.5 s.
    EXPECT_TRUE(track.segments()[3].isEmpty());
    EXPECT_EQ(track.segments()[3].target, range(2.5, 1.5));

    track.removeTimeRange(range(2.5, 1.5));
    // Without the gap the last clip moves from 4 back to 2.5 and ends at 3.5.
    EXPECT_EQ(track.timeRange(), range(0, 3.5));
    EXPECT_EQ(track.segments().size(), 4u);

    // Scaling part of a clip splits it and keeps the source mapping continuous.
    track.scaleTimeRange(range(0.5, 0.5), s(1));
    // Source 0.5 to 1 now plays from 0.5 to 1.5 at half speed, so at 1.0 it stands at 0.5 + 0.5 *
    // 0.5 = 0.75.
    EXPECT_EQ(track.segmentAt(s(0.5))->sourceTime(s(1.0)), s(0.75));
    EXPECT_EQ(track.timeRange(), range(0, 4));
}

TEST_F(CompositionTest, TracksAndBadInsertions) {
    Composition composition;
    // v is used again after two more tracks are added, so references from addTrack must outlast
    // later additions.
    CompositionTrack& v = composition.addTrack(MediaType::Video);
    CompositionTrack& a = composition.addTrack(MediaType::Audio);
    CompositionTrack& v2 = composition.addTrack(MediaType::Video, v.trackID()); // taken: a new id
    EXPECT_NE(v.trackID(), a.trackID());
    EXPECT_NE(v2.trackID(), v.trackID());
    QString error;
    EXPECT_FALSE(a.insertTimeRange(range(0, 1), asset, video, s(0), &error)); // a video track into audio
    EXPECT_FALSE(error.isEmpty());
    // A source range of no length is refused, even with the right kind of track.
    EXPECT_FALSE(v.insertTimeRange(range(1, 0), asset, video, s(0)));
    EXPECT_TRUE(a.insertTimeRange(range(0, 1), asset, asset->firstTrack(MediaType::Audio)->trackID, s(0)));
    const int audioID = a.trackID();
    composition.removeTrack(audioID);
    EXPECT_EQ(composition.track(audioID), nullptr);
    EXPECT_EQ(composition.tracks(MediaType::Video).size(), 2u);
    EXPECT_TRUE(composition.tracks(MediaType::Audio).empty());
}
