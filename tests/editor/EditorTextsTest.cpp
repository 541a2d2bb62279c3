// The toolbar's help texts and the zoom panel's row, value and footer texts.

#include "Cadrion/editor/EditorTexts.h"

#include <gtest/gtest.h>

using namespace brisma;

TEST(EditorTexts, HelpFollowsTheState) {
    EXPECT_EQ(undoHelp(false), "Nothing to Undo");
    EXPECT_EQ(undoHelp(true), "Undo");
    EXPECT_EQ(redoHelp(false), "Nothing to Redo");
    EXPECT_EQ(redoHelp(true), "Redo");
    EXPECT_EQ(inspectorHelp(true), "Hide Inspector");
    EXPECT_EQ(inspectorHelp(false), "Show Inspector");
}

TEST(EditorTexts, ZoomRows) {
    ZoomItem zoom;
    zoom.start = 65.4;
    EXPECT_EQ(zoomRowTitle(zoom), "Zoom at 1:05");
    // The percentage is cut, not rounded: 2.999 gives 299%. A scale that is not a number, or far
    // too large for an integer, reads 0% instead of going through an undefined conversion.
    const std::pair<double, const char*> amounts[] = {
        {1.8, "180%"}, {1.2, "120%"}, {2.999, "299%"}, {std::nan(""), "0%"}, {1e300, "0%"}};
    for (const auto& [scale, text] : amounts) EXPECT_EQ(zoomAmountText(scale), text) << scale;
    // Seconds, unlike the percentage, are rounded to one decimal, so 2.96 becomes 3.0.
    EXPECT_EQ(zoomSecondsText(0.8), "0.8s");
    EXPECT_EQ(zoomSecondsText(2.96), "3.0s");
}

TEST(EditorTexts, LengthRangeEndsAtTheTimelineBetweenLimits) {
    // The limit is the time left after the start, held between 1.1 and 15. At 9.5 of 10 only 0.5
    // is left and is raised to 1.1; 30 left is capped at 15; 5 left stays 5; a start of 12 past
    // the end leaves -2, which also becomes 1.1.
    const struct {
        double start, duration, limit;
    } cases[] = {{9.5, 10, 1.1}, {0, 30, 15}, {5, 10, 5}, {12, 10, 1.1}};
    for (const auto& c : cases) {
        ZoomItem zoom;
        zoom.start = c.start;
        EXPECT_DOUBLE_EQ(zoomLengthLimit(zoom, c.duration), c.limit) << c.start << " of " << c.duration;
    }
}

TEST(EditorTexts, Footers) {
    ZoomItem zoom;
    // A missing name and an unknown one both get the default style's text.
    const std::pair<std::optional<QString>, const char*> styles[] = {
        {std::nullopt, "Eases in and out evenly."},
        {"wobbly", "Eases in and out evenly."},
        {"quick", "Moves in fast, then settles softly."},
        {"linear", "Moves at one steady speed."},
        {"bouncy", "Overshoots a little and springs back."}};
    for (const auto& [name, text] : styles) {
        zoom.styleName = name;
        EXPECT_EQ(zoomStyleDescription(zoom), text);
    }
    // zoomsBackground has not been touched on this zoom, so its initial state reads as moving the
    // whole canvas.
    EXPECT_EQ(zoomBackgroundDescription(zoom), "The whole canvas moves closer.");
    zoom.zoomsBackground = false;
    EXPECT_EQ(zoomBackgroundDescription(zoom), "The background stays still; only the iPhone moves closer.");
    EXPECT_TRUE(zoomListFooter(false).startsWith("Drag across the timeline"));
    EXPECT_TRUE(zoomListFooter(true).startsWith("Right-click a zoom"));
}
