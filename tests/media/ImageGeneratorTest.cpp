/*
 * Grabs stills from a two-second, 60 fps movie whose frames carry their own numbers, first as
 * encoded and then turned and shrunk. One generator is reconfigured between the steps, so the
 * order of its settings matters.
 */
#include "Cadrion/media/ImageGenerator.h"

#include "media/MovieFixtures.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace brisma;
using namespace brisma::test;

TEST(ImageGenerator, GrabsTheExactFrameUprightWithinTheMaximumSize) {
    QTemporaryDir dir;
    const AssetPtr asset = Asset::load(
        makeMovie(dir.path(), "g.mp4",
                  {.width = 320, .height = 240, .fps = 60, .seconds = 2, .codec = "libx265", .rotate = 90}));
    ASSERT_TRUE(asset);
    ImageGenerator generator(asset);
    generator.requestedTimeToleranceBefore = MediaTime::zero();
    generator.requestedTimeToleranceAfter = MediaTime::fromSeconds(0.3);
    // Unturned first: the code row reads as encoded.
    for (const auto& [t, n] :
         std::vector<std::pair<double, int>>{{1.0, 60}, {0.51, 30}, {1.95, 117}, {0.0, 0}}) {
        SCOPED_TRACE(t);
        const auto result = generator.imageAt(MediaTime::fromSeconds(t));
        ASSERT_FALSE(result.image.isNull()) << result.error.toStdString();
        EXPECT_EQ(frameNumberOf(result.image), n);
        // actualTime is the start of the frame shown, not the time asked for: 0.51 s falls in
        // frame 30 (0.51 × 60 = 30.6), so 30/60 comes back.
        EXPECT_EQ(result.actualTime, MediaTime(n, 60));
    }
    generator.appliesPreferredTrackTransform = true;
    generator.maximumSize = QSize(120, 120);
    const auto upright = generator.imageAtAsync(MediaTime::fromSeconds(1)).result();
    // Turned, 320 × 240 becomes 240 × 320, and the scale 120/320 makes that 90 × 120.
    EXPECT_EQ(upright.image.size(), QSize(90, 120));

    // Far past the end with no tolerance before: nothing, with a sentence.
    generator.requestedTimeToleranceBefore = MediaTime::zero();
    const auto late = generator.imageAt(MediaTime::fromSeconds(10));
    EXPECT_TRUE(late.image.isNull());
    EXPECT_FALSE(late.error.isEmpty());

    ImageGenerator none(Asset::load(makeToneOnly(dir.path(), "t.m4a", 0.5)));
    EXPECT_TRUE(none.imageAt(MediaTime::zero()).image.isNull());
}
