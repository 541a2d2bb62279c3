/*
 * Checks the arithmetic of media times and then the probing of real files. The fixtures write a
 * small movie or tone into a temporary folder from a recipe, Asset::load opens it, and the tracks
 * it finds are compared with that recipe. A track has a stored size and a display size, which
 * differ after a quarter turn. A failed load gives a null pointer and puts the reason in the error
 * string.
 */
#include "Cadrion/media/Asset.h"

#include "media/MovieFixtures.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace brisma;
using namespace brisma::test;

TEST(MediaTime, ArithmeticAndComparisonAcrossTimescales) {
    EXPECT_EQ(MediaTime::fromSeconds(1.5), MediaTime(900, 600));
    // Seconds become ticks of 1/600: 0.05 × 600 = 30.
    EXPECT_EQ(MediaTime::fromSeconds(0.05).value(), 30);
    EXPECT_EQ(MediaTime(1, 30) + MediaTime(1, 60), MediaTime(3, 60));
    // The sum takes the finer scale: 1/30 is 2/60, plus 1/60 makes 3/60.
    EXPECT_EQ((MediaTime(1, 30) + MediaTime(1, 60)).timescale(), 60);
    EXPECT_LT(MediaTime(1001, 30000), MediaTime(1, 29));
    // The two differ by only 1/30000 s, so a comparison that first rounded to 600 ticks would call
    // them equal.
    EXPECT_GT(MediaTime(1001, 30000), MediaTime(1, 30));
    EXPECT_EQ(MediaTime(15360, 15360), MediaTime(600, 600));
    EXPECT_EQ(MediaTime(7, 600).convertScale(60).value(), 1); // 0.7 ticks round to 1
    EXPECT_EQ(MediaTime(-7, 600).convertScale(60).value(), -1);
    EXPECT_EQ(MediaTime(3, 600).convertScale(100).value(), 1); // 0.5 rounds away from zero
    EXPECT_EQ(MediaTime(1800, 600).multiplied(1, 2), MediaTime(900, 600));
    EXPECT_FALSE(MediaTime::fromSeconds(std::nan("")).isValid());
    // One invalid operand makes the sum invalid.
    EXPECT_FALSE((MediaTime() + MediaTime(1, 600)).isValid());
    // An invalid time sorts before valid ones, even negative ones.
    EXPECT_LT(MediaTime(), MediaTime(-5, 1));

    const MediaTimeRange a(MediaTime(0, 600), MediaTime(600, 600));
    const MediaTimeRange b(MediaTime(300, 600), MediaTime(600, 600));
    // The second argument of a range is its duration, not its end: a is 0–1 s, b is 0.5–1.5 s, and
    // they share 0.5 s from 0.5 s on.
    EXPECT_EQ(a.intersected(b), MediaTimeRange(MediaTime(300, 600), MediaTime(300, 600)));
    EXPECT_TRUE(a.contains(MediaTime(0, 1)));
    EXPECT_FALSE(a.contains(MediaTime(1, 1))); // the end belongs to the next range
    EXPECT_TRUE(a.intersected(MediaTimeRange(MediaTime(2, 1), MediaTime(1, 1))).isEmpty());
}

class AssetTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
};

TEST_F(AssetTest, ProbesVideoAndSoundTracks) {
    struct Case {
        const char* name;
        MovieSpec recipe;
        QSize display;
        double fps;
        bool sound;
        const char* codec;
    };
    // The recipe holds the stored size and display the size as seen. The tag in the last row turns
    // 320 × 240 into 240 × 320, while the portrait movie is stored upright and keeps its size.
    const Case cases[] = {
        {"h264-30-tone.mp4",
         {.width = 320, .height = 240, .fps = 30, .seconds = 2, .tone = true},
         {320, 240},
         30,
         true,
         "h264"},
        {"hevc-60.mp4",
         {.width = 240, .height = 320, .fps = 60, .seconds = 1, .codec = "libx265"},
         {240, 320},
         60,
         false,
         "hevc"},
        {"rotated.mp4",
         {.width = 320, .height = 240, .fps = 30, .seconds = 1, .rotate = 90},
         {240, 320},
         30,
         false,
         "h264"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = makeMovie(dir.path(), c.name, c.recipe);
        QString error;
        const AssetPtr asset = Asset::load(path, &error);
        ASSERT_TRUE(asset) << error.toStdString();
        // A frame at 30 fps lasts 0.033 s, so the length may be off by one frame but not by two.
        EXPECT_NEAR(asset->duration().seconds(), c.recipe.seconds, 0.05);
        const AssetTrack* video = asset->firstTrack(MediaType::Video);
        ASSERT_TRUE(video);
        EXPECT_EQ(video->naturalSize, QSize(c.recipe.width, c.recipe.height));
        EXPECT_EQ(video->displaySize(), c.display);
        EXPECT_NEAR(video->nominalFrameRate, c.fps, 0.01);
        EXPECT_EQ(video->codecName, c.codec);
        EXPECT_EQ(asset->hasAudio(), c.sound);
        if (c.sound) {
            EXPECT_EQ(asset->firstTrack(MediaType::Audio)->sampleRate, 48000);
            EXPECT_NEAR(asset->firstTrack(MediaType::Audio)->timeRange.duration.seconds(), c.recipe.seconds,
                        0.05);
        }
        // Compares pointers: looking a track up by its ID must give the same object, not an equal
        // one.
        EXPECT_EQ(asset->track(video->trackID), video);
    }
}

TEST_F(AssetTest, RotationTagBecomesAnExactQuarterTurn) {
    for (int degrees : {90, 180, 270}) {
        SCOPED_TRACE(degrees);
        const QString path = makeMovie(dir.path(), QStringLiteral("r%1.mp4").arg(degrees),
                                       {.width = 64, .height = 32, .seconds = 0.2, .rotate = degrees});
        const AssetPtr asset = Asset::load(path);
        ASSERT_TRUE(asset);
        const AssetTrack& t = *asset->firstTrack(MediaType::Video);
        // A bare rotation by 90 degrees about the origin would move the 64 × 32 picture to
        // negative coordinates. The transform must also shift it back, so that its corner lies at
        // 0, 0.
        const QRectF mapped = t.preferredTransform.mapRect(QRectF(0, 0, 64, 32));
        EXPECT_EQ(mapped.topLeft(), QPointF(0, 0));
        EXPECT_EQ(t.displaySize(), degrees == 180 ? QSize(64, 32) : QSize(32, 64));
        // Compared without tolerance on purpose: a sine or cosine worked out in floating point can
        // leave a tiny remainder instead of 0, and that would fail here.
        for (double v : {t.preferredTransform.m11(), t.preferredTransform.m12(), t.preferredTransform.m21(),
                         t.preferredTransform.m22()})
            EXPECT_TRUE(v == 0 || v == 1 || v == -1) << v;
        EXPECT_FALSE(t.isMirrored());
    }
}

TEST_F(AssetTest, SoundOnlyAndUnreadableFiles) {
    const AssetPtr tone = Asset::load(makeToneOnly(dir.path(), "tone.m4a", 1.0));
    ASSERT_TRUE(tone);
    EXPECT_FALSE(tone->hasVideo());
    EXPECT_NEAR(tone->duration().seconds(), 1.0, 0.05);

    QFile junk(dir.filePath("junk.mp4"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("this is not a movie");
    junk.close();
    QString error;
    EXPECT_FALSE(Asset::load(junk.fileName(), &error));
    EXPECT_FALSE(error.isEmpty());
    // Emptied so that the next check cannot pass on the message of the junk file.
    error.clear();
    EXPECT_FALSE(Asset::load(dir.filePath("missing.mp4"), &error));
    EXPECT_TRUE(error.contains("could not be found")) << error.toStdString();
}

TEST_F(AssetTest, VariableFrameRateKeepsItsLength) {
    // 60 fps for 2 s makes 120 frames. With those from about 20 to 80 dropped, a length worked out
    // from the frame count would be near 1 s, far outside the tolerance.
    const QString path =
        makeMovie(dir.path(), "vfr.mp4", {.fps = 60, .seconds = 2, .dropFrom = 20, .dropTo = 80});
    const AssetPtr asset = Asset::load(path);
    ASSERT_TRUE(asset);
    EXPECT_NEAR(asset->duration().seconds(), 2.0, 0.05);
    // No single rate describes such a movie, so it only has to be positive.
    EXPECT_GT(asset->firstTrack(MediaType::Video)->nominalFrameRate, 0);
}
