/*
 * Builds projects from small generated movies and checks what buildComposition makes of them: the
 * segments on the video and audio tracks, the instructions, and whether the result is in filter
 * form or needs the compositor. Tests write their movies into the project's folder first, then set
 * clipList, since a clip whose file is absent becomes a gap rather than an error. The build helper
 * runs the builder and keeps the result in a Built, through which the tests reach tracks and
 * instructions. Most expected times follow from trim length divided by speed.
 */
#include "Cadrion/engine/CompositionBuilder.h"

#include "Cadrion/engine/FrameInstruction.h"
#include "ExporterFixtures.h"

#include <QFile>
#include <cmath>

using namespace brisma;
using namespace brisma::test;

namespace {

// Owns the built composition. The accessors hand out pointers to parts of it, so a Built must
// outlive what they return; the tests keep it in a local for that reason.
struct Built {
    BuiltComposition value;
    const CompositionTrack* video() const { return value.composition.tracks(MediaType::Video).at(0); }
    const CompositionTrack* audio() const {
        const auto tracks = value.composition.tracks(MediaType::Audio);
        return tracks.empty() ? nullptr : tracks.front();
    }
    // Gives null when the instruction at i is not a FrameInstruction.
    const FrameInstruction* instruction(size_t i) const {
        return dynamic_cast<const FrameInstruction*>(value.videoComposition.instructions.at(i).get());
    }
};

// A failed build is recorded with EXPECT_TRUE, because the ASSERT macros cannot be used in a
// function that returns a value. An empty BuiltComposition then stands in, so the missing value is
// not dereferenced here.
Built build(const CadrionProject& p, bool forceCompositor = false, int fps = 60) {
    auto box = std::make_shared<RenderBox>(p);
    EngineResult<BuiltComposition> r = buildComposition(p, box, fps, forceCompositor, QSizeF(1080, 1920));
    EXPECT_TRUE(r.ok()) << r.failure.message.toStdString();
    return Built{r.ok() ? std::move(*r.value) : BuiltComposition{}};
}

double seconds(const MediaTime& t) {
    return t.seconds();
}

// Source seconds the track's non-empty segments cover, and composition seconds they fill.
std::pair<double, double> covered(const CompositionTrack* track) {
    double source = 0, target = 0;
    // Empty segments are gaps and count on neither side, so the target sum can be shorter than the
    // track: a 6 s clip with 3 s of media gives 3.
    for (const CompositionSegment& s : track->segments())
        if (!s.isEmpty()) source += seconds(s.source.duration), target += seconds(s.target.duration);
    return {source, target};
}

} // namespace

// The angle is rounded before it is matched to a quarter turn: 89.6 becomes 90 and gives 6, while
// 89.4 becomes 89, which is no quarter turn, and falls back to 1 as 45 does. Equal rotations
// agree, so -90 and 270 both give 8.
TEST(CompositionBuilderOrientation, AnglesToTheNearestDegree) {
    struct Case {
        double degrees;
        int expected;
    } cases[] = {{0, 1},  {89.6, 6}, {90, 6},  {90.4, 6},   {89.4, 1},
                 {45, 1}, {-90, 8},  {180, 3}, {-179.6, 3}, {270, 8}};
    for (const Case& c : cases) {
        const double r = c.degrees * M_PI / 180;
        // QTransform maps (x, y) to (m11 x + m21 y, m12 x + m22 y), so the sine goes second and
        // its negative third. At 90 degrees (1, 0) lands on (0, 1), a clockwise turn where y
        // points down.
        const QTransform t(std::cos(r), std::sin(r), -std::sin(r), std::cos(r), 0, 0);
        EXPECT_EQ(orientation(t), c.expected) << c.degrees;
    }
}

class CompositionBuilderTest : public ExporterTest {};

TEST_F(CompositionBuilderTest, OneUprightSourceUsesTheFilterFormWithItsTransform) {
    CadrionProject p = newProject();
    addMovie(p, "turned.mp4", {.width = 160, .height = 96, .seconds = 1, .rotate = 90});
    addMovie(p, "plain.mp4", {.seconds = 1});
    // Two clips, but of one file, so a single track transform suits both and the filter form is
    // enough.
    p.clipList = QList<Clip>{clip("turned.mp4", 0, 0.5), clip("turned.mp4", 0.5, 1)};
    const Built one = build(p);
    EXPECT_TRUE(one.value.videoComposition.isFilterForm());
    const QTransform t = one.video()->preferredTransform();
    EXPECT_EQ(orientation(t), 8) << "a display rotation of 90 turns the coded picture counter-clockwise";
    EXPECT_EQ(one.value.videoComposition.renderSize, QSize(1080, 1920));
    EXPECT_EQ(one.value.videoComposition.frameDuration, MediaTime(1, 60));

    // Sources turned differently need the compositor, each instruction with its clip's orientation.
    p.clipList = QList<Clip>{clip("turned.mp4", 0, 1), clip("plain.mp4", 0, 1)};
    const Built two = build(p, false, 30);
    ASSERT_FALSE(two.value.videoComposition.isFilterForm());
    ASSERT_EQ(two.value.videoComposition.instructions.size(), 2u);
    EXPECT_EQ(two.instruction(0)->mainOrientation, 8);
    EXPECT_EQ(two.instruction(1)->mainOrientation, 1);
    // The first clip lasts 1 s, which is 600 units at a timescale of 600.
    EXPECT_EQ(two.instruction(1)->timeRange.start, MediaTime(600, 600));
    EXPECT_EQ(two.value.videoComposition.frameDuration, MediaTime(1, 30));
    for (size_t i = 0; i < 2; ++i) {
        // Both clips lie one after the other on the same video track, so each instruction asks for
        // that track alone.
        EXPECT_EQ(two.instruction(i)->requiredSourceTrackIDs, std::vector<int>{two.video()->trackID()});
        EXPECT_EQ(two.instruction(i)->passthroughTrackID, 0);
        EXPECT_TRUE(two.instruction(i)->containsTweening);
        EXPECT_FALSE(two.instruction(i)->enablePostProcessing);
        EXPECT_FALSE(two.instruction(i)->cover);
    }

    // Forcing the compositor over an upright project.
    p.clipList = QList<Clip>{clip("plain.mp4", 0, 1)};
    EXPECT_FALSE(build(p, true).value.videoComposition.isFilterForm());
}

TEST_F(CompositionBuilderTest, ADeletedFileLeavesAGapAndForcesTheCompositor) {
    CadrionProject p = newProject();
    addMovie(p, "a.mp4", {.seconds = 1, .tone = true});
    // On the output these run 0 to 1 s, 1 to 2 s (2 s of source at speed 2), 2 to 2.5 s and 2.5 to
    // 3 s. The second and fourth have no usable file.
    p.clipList = QList<Clip>{clip("a.mp4", 0, 1), clip("gone.mp4", 0, 2, 2.0), clip("a.mp4", 0, 0.5),
                             clip("../a.mp4", 0, 0.5)};
    const Built b = build(p);
    ASSERT_FALSE(b.value.videoComposition.isFilterForm());
    ASSERT_EQ(b.value.videoComposition.instructions.size(), 4u);
    // The missing clip keeps its output length (2 s at speed 2); the next starts after it.
    EXPECT_EQ(b.instruction(1)->timeRange, MediaTimeRange(MediaTime(600, 600), MediaTime(600, 600)));
    EXPECT_EQ(b.instruction(1)->mainOrientation, 1);
    EXPECT_EQ(b.instruction(2)->timeRange.start, MediaTime(1200, 600));
    const CompositionSegment* gap = b.video()->segmentAt(MediaTime::fromSeconds(1.5));
    ASSERT_TRUE(gap);
    EXPECT_TRUE(gap->isEmpty());
    ASSERT_TRUE(b.audio());
    // The sound needs the same gap as the picture, or the third clip's audio would start a second
    // early.
    EXPECT_TRUE(b.audio()->segmentAt(MediaTime::fromSeconds(1.5))->isEmpty());
    // A name that is not a plain file name of the folder counts as missing, never as a path.
    EXPECT_TRUE(b.video()->segmentAt(MediaTime::fromSeconds(2.7))->isEmpty());
    // The last clip is a gap too, and still counts towards the end of both tracks: they reach 3 s,
    // not 2.5.
    EXPECT_EQ(b.video()->timeRange().end(), MediaTime::fromSeconds(3));
    EXPECT_EQ(b.audio()->timeRange().end(), MediaTime::fromSeconds(3));
}

TEST_F(CompositionBuilderTest, SegmentLengthsFollowTrimsAndSpeeds) {
    CadrionProject p = newProject();
    addMovie(p, "long.mp4", {.width = 64, .height = 64, .fps = 10, .seconds = 5, .tone = true});
    addMovie(p, "mute.mp4", {.width = 64, .height = 64, .fps = 10, .seconds = 1});
    // Output is the trim length, at least 0.1 s, divided by speed. The minimum applies before the
    // speed, so 0.1 s at speed 2 lasts 0.05 s. A trim past the end of the file keeps its full
    // output length, but only the media that exists is inserted: 2 to 8 of a 5 s file lasts 6 s
    // and fills 3.
    struct Case {
        const char* name;
        Clip clip;
        double output; // seconds the clip lasts in the composition
        double source; // seconds of source inserted
        double filled; // composition seconds that source fills
        bool sound;
    } cases[] = {
        {"speed 2 over 3 s", clip("long.mp4", 1, 4, 2.0), 1.5, 3, 1.5, true},
        {"speed 1", clip("long.mp4", 1, 4, 1.0), 3, 3, 3, true},
        {"no speed", clip("long.mp4", 1, 4), 3, 3, 3, true},
        {"4 to 4.05 takes 0.1 s", clip("long.mp4", 4, 4.05), 0.1, 0.1, 0.1, true},
        {"0.1 s at speed 2", clip("long.mp4", 1, 1.1, 2.0), 0.05, 0.1, 0.05, true},
        {"2 to 8 of a 5 s file", clip("long.mp4", 2, 8), 6, 3, 3, true},
        {"no sound anywhere", clip("mute.mp4", 0, 1), 1, 1, 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        p.clipList = QList<Clip>{c.clip};
        const Built b = build(p);
        EXPECT_NEAR(seconds(b.video()->timeRange().end()), c.output, 1e-9);
        const auto [source, filled] = covered(b.video());
        EXPECT_NEAR(source, c.source, 1e-3);
        EXPECT_NEAR(filled, c.filled, 1e-3);
        // Without sound in any clip there must be no audio track at all, not an empty one.
        ASSERT_EQ(b.audio() != nullptr, c.sound);
        if (b.audio()) {
            EXPECT_NEAR(seconds(b.audio()->timeRange().end()), c.output, 1e-9);
            EXPECT_NEAR(covered(b.audio()).second, c.filled, 1e-3);
        }
    }
}

TEST_F(CompositionBuilderTest, CoverVideoRunsFromTheStartForAtMostItsLength) {
    CadrionProject p = newProject();
    p.device = CadrionProject::kDuoDevice;
    p.duoStyleName = rawValue(DuoStyle::ThreeD);
    addMovie(p, "rec.mp4", {.width = 64, .height = 64, .fps = 10, .seconds = 2});
    addMovie(p, "cover-long.mp4", {.width = 64, .height = 64, .fps = 10, .seconds = 3});
    addMovie(p, "cover-short.mp4", {.width = 64, .height = 64, .fps = 10, .seconds = 1});
    // Two clips of 1 s make a 2 s composition with two instructions, so the 3 s cover has to be
    // cut and the 1 s cover ends exactly where the second instruction starts.
    p.clipList = QList<Clip>{clip("rec.mp4", 0, 1), clip("rec.mp4", 1, 2)};

    struct Case {
        QString cover;
        double end; // where the cover track ends; 0: no cover track
    } cases[] = {{"cover-long.mp4", 2}, {"cover-short.mp4", 1}, {"missing.mp4", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cover.toStdString());
        p.coverVideo = c.cover;
        // The cover counts as active by the project's settings even when its file is missing; it
        // is the builder that drops it.
        ASSERT_TRUE(p.activeCoverVideo());
        const Built b = build(p);
        const auto tracks = b.value.composition.tracks(MediaType::Video);
        if (c.end == 0) {
            EXPECT_EQ(tracks.size(), 1u);
            EXPECT_TRUE(b.value.videoComposition.isFilterForm()) << "as without a cover video";
            continue;
        }
        ASSERT_EQ(tracks.size(), 2u);
        EXPECT_NEAR(seconds(tracks[1]->timeRange().end()), c.end, 1e-9);
        // Both instructions name the cover track, even the second one when the short cover has
        // already ended at 1 s.
        ASSERT_EQ(b.value.videoComposition.instructions.size(), 2u);
        for (size_t i = 0; i < 2; ++i) {
            ASSERT_TRUE(b.instruction(i)->cover);
            EXPECT_EQ(*b.instruction(i)->cover, tracks[1]->trackID());
            // The order matters to this comparison: the recording's track first, then the cover's.
            EXPECT_EQ(b.instruction(i)->requiredSourceTrackIDs,
                      (std::vector<int>{tracks[0]->trackID(), tracks[1]->trackID()}));
        }
    }
}

// With no clips the video track still exists, without segments, while the audio track is left out.
TEST_F(CompositionBuilderTest, AnEmptyClipListGivesAnEmptyFilterForm) {
    CadrionProject p = newProject();
    p.clipList = QList<Clip>{};
    const Built b = build(p);
    EXPECT_TRUE(b.value.videoComposition.isFilterForm());
    EXPECT_TRUE(b.value.videoComposition.instructions.empty());
    EXPECT_FALSE(b.audio());
    EXPECT_TRUE(b.video()->segments().empty());
}
