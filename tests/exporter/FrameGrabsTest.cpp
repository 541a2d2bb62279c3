/*
 * Checks which source frame FrameGrabs picks for a time on the timeline, by reading the number
 * painted into the fixture's frames. mainFrame goes through the clip list to a moment in one of
 * the movies, while coverFrame uses the time directly on the cover video. Both return an empty
 * optional when there is no picture to give.
 */
#include "Cadrion/engine/FrameGrabs.h"

#include "Cadrion/media/MediaTime.h"
#include "ExporterFixtures.h"

#include <cmath>

using namespace brisma;
using namespace brisma::test;

class FrameGrabsTest : public ExporterTest {};

TEST_F(FrameGrabsTest, TheMainFrameIsTheFrameShownAtTheClipsMoment) {
    CadrionProject p = newProject();
    addMovie(p, "a.mp4", {.fps = 30, .seconds = 3});
    addMovie(p, "vfr.mp4", {.codec = "libx265", .fps = 60, .seconds = 1, .variable = true});
    addMovie(p, "turned.mp4", {.width = 320, .height = 180, .fps = 30, .seconds = 1, .rotate = 90});
    // The clips start at 0, 1.5, 1.6 and 2.6 s on the timeline. The second covers just 0.03 s of
    // its movie but takes up 0.1 s, which is why the times below count from 1.6 and 2.6.
    p.clipList = QList<Clip>{clip("a.mp4", 0.5, 2.0), clip("a.mp4", 2.5, 2.53), clip("vfr.mp4", 0, 1),
                             clip("turned.mp4", 0, 1)};
    // The frame is the source time times the rate, rounded down: 0.5 + 0.3 = 0.8 s at 30 fps is
    // frame 24, and 1.95 s is 58.5, so 58. In the 60 fps movie 0.2 s would be frame 12, which was
    // left out, so frame 4 is still showing.
    struct Case {
        const char* name;
        double t;
        int frame; // of the fixture
    } cases[] = {
        {"inside the first clip", 0.3, 24},           // source 0.8 s
        {"before the timeline", -1, 15},              // the first clip's start
        {"0.01 s before the clip's end", 1.49, 58},   // taken 0.05 s before the end: 1.95 s
        {"a clip shorter than 0.05 s", 1.55, 75},     // at its start, 2.5 s
        {"a still stretch of a phone", 1.6 + 0.2, 4}, // frames 5 to 14 were never recorded
        {"after the still stretch", 1.6 + 0.5, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto image = FrameGrabs::mainFrame(p, c.t);
        ASSERT_TRUE(image);
        EXPECT_EQ(frameNumberOf(*image), c.frame);
    }
    // Upright and at the movie's full size.
    const auto turned = FrameGrabs::mainFrame(p, 2.6 + 0.5);
    ASSERT_TRUE(turned);
    EXPECT_EQ(turned->size(), QSize(180, 320));
    // The display matrix turns it a quarter turn counter-clockwise, as ffmpeg shows it.
    EXPECT_GT(colourAt(*turned, QPointF(4, 315), 2).red(), 200) << "the yellow corner at the bottom left";
    // The blocks can be read on an upright picture only, so the grab is turned back clockwise
    // first. Half a second into the clip at 30 fps is frame 15.
    EXPECT_EQ(frameNumberOf(turned->transformed(QTransform().rotate(90))), 15);

    EXPECT_NEAR(FrameGrabs::mainFrameTime(p, 1.49)->seconds(), 1.95, 1e-9);
}

// A missing file, an empty timeline and a file that is no movie all end the same way, with no
// image.
TEST_F(FrameGrabsTest, MissingMediaGiveNothing) {
    CadrionProject p = newProject();
    p.clipList = QList<Clip>{clip("gone.mp4", 0, 1)};
    EXPECT_FALSE(FrameGrabs::mainFrame(p, 0.2));
    p.clipList = QList<Clip>{};
    EXPECT_FALSE(FrameGrabs::mainFrame(p, 0.2));
    QFile junk(folderOf(p) + "/junk.mp4");
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("not a movie");
    // Closed before the grab so that the bytes are on disk and the file is not just empty.
    junk.close();
    p.clipList = QList<Clip>{clip("junk.mp4", 0, 1)};
    EXPECT_FALSE(FrameGrabs::mainFrame(p, 0.2));
}

TEST_F(FrameGrabsTest, TheCoverFrameRunsOnTheTimelinesClock) {
    CadrionProject p = newProject();
    addMovie(p, "rec.mp4", {.fps = 30, .seconds = 1});
    addMovie(p, "cover.mp4", {.fps = 30, .seconds = 2});
    // Starts 0.5 s into its movie, so a cover that wrongly followed the clip's trim would show
    // frame 30 at 0.5 s and not 15.
    p.clipList = QList<Clip>{clip("rec.mp4", 0.5, 1)};
    EXPECT_FALSE(FrameGrabs::coverFrame(p, 0.5)) << "no cover video in force";
    p.device = CadrionProject::kDuoDevice;
    p.duoStyleName = rawValue(DuoStyle::ThreeD);
    p.coverVideo = QStringLiteral("cover.mp4");
    ASSERT_TRUE(p.activeCoverVideo());
    // A time before 0 gives the first frame. At 1.2 s the timeline of 0.5 s is long over, yet the
    // cover still runs on to frame 36.
    for (auto [t, frame] : {std::pair{-1.0, 0}, std::pair{0.5, 15}, std::pair{1.2, 36}}) {
        const auto image = FrameGrabs::coverFrame(p, t);
        ASSERT_TRUE(image) << t;
        EXPECT_EQ(frameNumberOf(*image), frame) << t;
    }
    auto async = FrameGrabs::coverFrameAsync(p, 0.5);
    async.waitForFinished();
    ASSERT_TRUE(async.result());
    EXPECT_EQ(frameNumberOf(*async.result()), 15);
}
