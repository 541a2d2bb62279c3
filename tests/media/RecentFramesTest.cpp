#include "Cadrion/media/RecentFrames.h"

#include <gtest/gtest.h>

using namespace brisma;

namespace {

// A 10 × 10 picture (400 bytes) whose red channel says which frame it is.
QImage picture(int n) {
    QImage image(10, 10, QImage::Format_RGBA8888_Premultiplied);
    image.fill(QColor(n, 0, 0));
    return image;
}

int frameOf(const QImage& image) {
    return image.isNull() ? -1 : qRed(image.pixel(0, 0));
}

MediaTime frame(int n) {
    return MediaTime(n, 30);
}

} // namespace

TEST(RecentFramesTest, FindsTheFrameShownAtATime) {
    RecentFrames recent(3 * 400);
    for (int n = 0; n < 3; ++n)
        recent.keep("a.mov", frame(n), frame(n + 1), picture(n));
    struct Case {
        const char* source;
        MediaTime t;
        int expected;
    };
    const Case cases[] = {
        {"a.mov", frame(0), 0},           {"a.mov", MediaTime(1, 60), 0}, // inside the first frame
        {"a.mov", frame(2), 2},           {"a.mov", frame(3), -1},        // the end is the next frame's
        {"a.mov", MediaTime(-1, 60), -1}, {"b.mov", frame(1), -1},        // another source
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t.seconds());
        EXPECT_EQ(frameOf(recent.find(c.source, c.t)), c.expected);
    }
}

TEST(RecentFramesTest, StaysWithinItsBudgetDroppingTheLeastRecentlyUsed) {
    RecentFrames recent(3 * 400);
    for (int n = 0; n < 3; ++n)
        recent.keep("a.mov", frame(n), frame(n + 1), picture(n));
    recent.find("a.mov", frame(0)); // frame 1 is now the one used least recently
    recent.keep("a.mov", frame(3), frame(4), picture(3));
    EXPECT_EQ(recent.bytes(), 3 * 400);
    EXPECT_EQ(frameOf(recent.find("a.mov", frame(1))), -1);
    EXPECT_EQ(frameOf(recent.find("a.mov", frame(0))), 0);
    EXPECT_EQ(frameOf(recent.find("a.mov", frame(3))), 3);

    // The same frame kept again replaces itself; a picture above the whole budget is not kept.
    recent.keep("a.mov", frame(3), frame(4), picture(7));
    EXPECT_EQ(recent.bytes(), 3 * 400);
    EXPECT_EQ(frameOf(recent.find("a.mov", frame(3))), 7);
    recent.keep("a.mov", frame(9), frame(10), QImage(40, 40, QImage::Format_RGBA8888_Premultiplied));
    EXPECT_EQ(frameOf(recent.find("a.mov", frame(9))), -1);
    EXPECT_EQ(recent.bytes(), 3 * 400);
}
