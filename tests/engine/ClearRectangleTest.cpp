// The rectangle where a screen's frame leaves the picture alone, found on small drawn fixtures.

#include "Cadrion/engine/ClearRectangle.h"

#include <QImage>
#include <cstring>
#include <gtest/gtest.h>
#include <vector>

using namespace brisma;

namespace {

// A frame and mask drawn row by row from the top: '.' clear, '#' covered by the frame, 'm' where the mask
// lets the picture through only in part.
struct Drawn {
    QImage bezel, mask;
};

Drawn drawn(const std::vector<const char*>& rows) {
    const int w = int(std::strlen(rows.front())), h = int(rows.size());
    Drawn d{QImage(w, h, QImage::Format_RGBA8888_Premultiplied),
            QImage(w, h, QImage::Format_RGBA8888_Premultiplied)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const char c = rows[size_t(y)][x];
            d.bezel.setPixel(x, y, c == '#' ? qRgba(20, 20, 20, 255) : qRgba(0, 0, 0, 0));
            d.mask.setPixel(x, y, c == 'm' ? qRgba(200, 200, 200, 200) : qRgba(255, 255, 255, 255));
        }
    return d;
}

struct Case {
    const char* name;
    std::vector<const char*> rows;
    QRect expected;
};

} // namespace

TEST(ClearRectangle, IsTheLargestClearPartOfTheScreen) {
    const Case cases[] = {
        {"all clear", {"....", "....", "...."}, QRect(0, 0, 4, 3)},
        {"nothing clear", {"##", "#m"}, QRect()},
        // A camera near the left edge: the rows beside it stay in, the narrow column left of it does not.
        {"camera near a side",
         {"#..........#", ".##.........", ".##.........", "............", "............", "#..........#"},
         QRect(3, 0, 8, 6)},
        {"rounded corners", {"#....#", "......", "......", "#....#"}, QRect(1, 0, 4, 4)},
        {"a mask that lets the picture through in part",
         {"......", ".m....", "......", "......"},
         QRect(2, 0, 4, 4)},
        {"two clear parts, the larger taken", {"..#.....", "..#.....", "..#....."}, QRect(3, 0, 5, 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Drawn d = drawn(c.rows);
        EXPECT_EQ(clearRectangle(d.bezel, d.mask), c.expected);
    }
}

TEST(ClearRectangle, ImagesOfDifferentSizesHaveNone) {
    const Drawn d = drawn({"....", "...."});
    EXPECT_TRUE(clearRectangle(d.bezel, d.mask.copy(0, 0, 3, 2)).isEmpty());
}
