/*
 * Checks that faces at rest can be kept without their recording and completed with only the
 * recording's window drawn anew. Most of the checks set a result against plainWarp, which warps a
 * whole half in one go, or against a window baked on its own. drawStillFaces needs two calls with
 * the same composer and key: the first fills the cache, the second draws from it. stillFaceWindow
 * and windowSource supply the canvas window and the part of the texture it reads, and bakeWindows
 * turns such parts into bitmaps.
 */
#include "Cadrion/engine/DuoStillFaces.h"

#include "tests/support/FloatRender.h"

#include <QImage>
#include <gtest/gtest.h>

using namespace brisma;
using float_render::largestDifference;
using float_render::renderFloat;

namespace {

constexpr QSize kCanvas(400, 300);
// The texture half: a frame around a screen whose middle holds the recording (image rows from the top).
constexpr QRect kHalf(0, 0, 200, 150);
// Lies well inside the half, with frame on all four sides, so there is something outside the
// window to keep.
constexpr QRect kRecording(60, 30, 80, 90);

// The half with a recording of noise made from `seed`, or with black where the recording goes.
Picture half(std::optional<int> seed) {
    QImage image(kHalf.size(), QImage::Format_RGBA8888_Premultiplied);
    // The frame's colours repeat every 7 columns and every 5 rows, so a shift by a pixel changes
    // the values instead of going unnoticed.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgba(90 + x % 7 * 9, 40 + y % 5 * 20, 150, 255));
    // QRect's bottom() and right() are the last row and column inside, here 119 and 139, hence the
    // <=.
    for (int y = kRecording.top(); y <= kRecording.bottom(); ++y)
        for (int x = kRecording.left(); x <= kRecording.right(); ++x) {
            // The same seed gives the same noise, and another seed changes it, so a recording left
            // over from an earlier frame shows. The sum stays below 45 million for the seeds 1 and
            // 2 and fits an int; the product after the cast wraps, which is defined for unsigned.
            const unsigned n = seed ? unsigned(x * 7919 + y * 104729 + *seed * 15485863) * 2654435761u : 0;
            image.setPixel(x, y, qRgba(n >> 24, (n >> 16) & 255, (n >> 8) & 255, 255));
        }
    return Picture::fromImage(image);
}

// The recording's rectangle in the texture's y-up space.
QRectF recordingRect() {
    // The lower edge in y-up space is 150 − 30 − 90 = 30.
    return {double(kRecording.x()), double(kHalf.height() - kRecording.y() - kRecording.height()),
            double(kRecording.width()), double(kRecording.height())};
}

// The reference drawing: the whole half onto the quad at once, with corners in the order top left,
// top right, bottom right, bottom left in y-up canvas space.
Picture plainWarp(const Picture& picture, const std::array<QPointF, 4>& q) {
    return picture.perspective(QRectF(kHalf), q[0], q[1], q[2], q[3]);
}

} // namespace

TEST(DuoStillFaces, OnlyTheRecordingsWindowIsWarpedAgainAndTheFaceIsAsWhole) {
    using Quad = std::array<QPointF, 4>;
    struct Case {
        const char* name;
        std::vector<Quad> quads; // far to near
        bool withRecording;
    };
    // The shrinking cases follow from the widths: 66 of 200 is a third, 80 of 200 two fifths and
    // 20 of 200 a tenth. In the outline case the nearer face starts at x 50.4 and ends at 249.8
    // over one from 50 to 250, so less than a pixel of the farther face is left at either side.
    const Case cases[] = {
        {"square to the canvas", {Quad{{{50, 250}, {250, 250}, {250, 100}, {50, 100}}}}, true},
        {"turned away", {Quad{{{40, 260}, {220, 230}, {220, 80}, {40, 50}}}}, true},
        {"almost edge-on", {Quad{{{30, 140}, {370, 152}, {360, 121}, {40, 110}}}}, true},
        {"shrunk to a third", {Quad{{{150, 160}, {216, 170}, {216, 120}, {150, 110}}}}, true},
        {"shrunk to two fifths", {Quad{{{150, 160}, {230, 165}, {230, 110}, {150, 104}}}}, true},
        {"turned on the canvas", {Quad{{{120, 200}, {200, 170}, {170, 95}, {90, 125}}}}, true},
        {"shrunk to a tenth", {Quad{{{300, 60}, {320, 62}, {320, 47}, {300, 45}}}}, true},
        {"two faces over each other",
         {Quad{{{40, 260}, {220, 230}, {220, 80}, {40, 50}}},
          Quad{{{180, 240}, {380, 260}, {380, 40}, {180, 70}}}},
         true},
        {"one face hiding another",
         {Quad{{{40, 260}, {220, 230}, {220, 80}, {40, 50}}},
          Quad{{{30, 270}, {230, 235}, {230, 75}, {30, 40}}}},
         true},
        {"a nearer face leaving a strip of a farther one's recording",
         {Quad{{{50, 250}, {250, 250}, {250, 100}, {50, 100}}},
          Quad{{{115, 262}, {262, 262}, {262, 88}, {115, 88}}}},
         true},
        {"a nearer face leaving only a farther one's outline",
         {Quad{{{50, 250}, {250, 250}, {250, 100}, {50, 100}}},
          Quad{{{50.4, 250.3}, {249.8, 250.3}, {249.8, 99.6}, {50.4, 99.6}}}},
         true},
        {"no recording on the screen", {Quad{{{40, 260}, {220, 230}, {220, 80}, {40, 50}}}}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new composer for each case: every case uses the key "rig", and faces kept by an
        // earlier one would otherwise be found under it.
        Composer composer;
        auto faces = [&](int seed) {
            std::vector<StillFace> faces;
            for (const Quad& q : c.quads)
                faces.push_back({QRectF(kHalf), q, c.withRecording ? half(seed) : half(std::nullopt),
                                 c.withRecording ? recordingRect() : QRectF(), Picture()});
            return faces;
        };
        // Counts how often a face without its recording is asked for. After two frames it must
        // equal the number of faces, which proves that the second frame asked for none again.
        int emptyAsked = 0;
        const auto empty = [&](size_t i) {
            ++emptyAsked;
            return StillFace{QRectF(kHalf), c.quads[i], half(std::nullopt), QRectF(), Picture()};
        };
        // The first frame keeps the faces without a recording; the second, with another recording, uses them.
        drawStillFaces(composer, "rig", faces(1), empty);
        const StillFacesDrawing drawing = drawStillFaces(composer, "rig", faces(2), empty);
        const Picture& second = drawing.picture;
        EXPECT_EQ(emptyAsked, int(c.quads.size()));
        EXPECT_EQ(composer.cacheSizes().duoStills, qsizetype(c.quads.size()));

        // Faces are listed far to near, so each one goes over what has been drawn before it.
        Picture whole;
        for (const StillFace& f : faces(2))
            whole = plainWarp(f.half, f.quad).over(whole);
        // The comparison covers the whole canvas, so the border between kept and live pixels is
        // tested along with both sides. The tolerance below is half an 8-bit level with a little
        // room for float rounding.
        const QRect all(QPoint(0, 0), kCanvas);
        // The kept part is stored in 8 bits once more: half a level at most.
        EXPECT_LE(largestDifference(renderFloat(second, all), renderFloat(whole, all)), 0.55f / 255);

        // A layer baked from the kept faces stands for the frame everywhere outside the live rectangle.
        const Picture outside = outsideOf(Picture::solid(Qt::white).cropped(QRectF(all)), drawing.live);
        // Both pictures are masked alike, which blanks the live rectangle. What remains must match
        // exactly, so the difference allowed is 0 and not a rounding step.
        const Picture shown = drawing.picture.blendWithAlphaMask(Picture(), outside);
        const Picture kept = drawing.kept.blendWithAlphaMask(Picture(), outside);
        EXPECT_EQ(largestDifference(renderFloat(shown, all), renderFloat(kept, all)), 0.0f);
    }
}

TEST(DuoStillFaces, WindowHoldsTheRecordingAndLeavesTheRestOfTheFace) {
    const StillFace face{
        QRectF(kHalf), {{{40, 260}, {220, 230}, {220, 80}, {40, 50}}}, Picture(), recordingRect(), Picture()};
    const std::optional<StillWindow> found = stillFaceWindow(face);
    ASSERT_TRUE(found);
    const QRect* window = &found->canvas;
    // The bounds come from real warps, so the window is measured against the pixels a drawing
    // touches and not against its own arithmetic.
    const QRect faceBounds = plainWarp(half(1), face.quad).pixelExtent();
    const QRect recording = plainWarp(half(1).cropped(recordingRect()), face.quad).pixelExtent();
    EXPECT_TRUE(window->contains(recording));
    // A window as large as the face would save nothing. The areas are multiplied in 64 bits so
    // that the product cannot overflow an int.
    EXPECT_LT(qint64(window->width()) * window->height(), qint64(faceBounds.width()) * faceBounds.height());

    // Beyond the horizon the window cannot be told.
    const StillFace steep{QRectF(kHalf),
                          {{{0, 300}, {400, 300}, {399, 0}, {1, 0}}},
                          Picture(),
                          QRectF(-1e7, -1e7, 2e7, 2e7),
                          Picture()};
    // The quad narrows only from 400 to 398, so the horizon lies about 30000 texture units up, far
    // outside the half. The rectangle has to reach 1e7 to cross it, and there the answer is no
    // window instead of a wrong one.
    EXPECT_FALSE(stillFaceWindow(steep));
}

TEST(DuoStillFaces, AWindowInsideAnothersPartIsCutFromItsPixelsAndWarpsAsIfBakedAlone) {
    // Shrunk to a third: the warps read the halves' levels.
    const std::array<QPointF, 4> quad{{{150, 160}, {216, 170}, {216, 120}, {150, 110}}};
    const auto face = [&](int seed) {
        return StillFace{QRectF(kHalf), quad, half(seed), recordingRect(), Picture()};
    };
    const std::optional<StillWindow> window = stillFaceWindow(face(1));
    ASSERT_TRUE(window);
    const QRect& all = window->canvas;
    const QRectF big = windowSource(face(1), all);
    // A third of the window's height at full width reads a smaller part of the same face. The two
    // checks below make sure that one part really lies inside the other and differs from it, as
    // the cases rely on that.
    const QRectF small = windowSource(face(1), QRect(all.x(), all.y(), all.width(), all.height() / 3));
    ASSERT_TRUE(big.contains(small));
    ASSERT_NE(big, small);

    struct Case {
        const char* name;
        std::vector<int> seeds; // the recording of each window's face
        // Windows with the same number belong to one face and may share its pixels. A different
        // number keeps them apart, even where the recordings are equal.
        std::vector<size_t> faceOf;
        std::vector<QRectF> sources;
    };
    // Both orders are tried because a part may come before the larger one that holds it. An empty
    // QRectF asks for the whole face.
    const Case cases[] = {
        {"the larger part first", {1, 1}, {0, 0}, {big, small}},
        {"the smaller part first", {1, 1}, {0, 0}, {small, big}},
        {"the same part twice and a whole face", {1, 1, 1}, {0, 0, 1}, {small, small, QRectF()}},
        {"another face's part is its own", {1, 2}, {0, 1}, {big, small}},
    };
    const QRect canvas(QPoint(0, 0), kCanvas);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Composer composer;
        std::vector<StillFace> faces;
        for (int seed : c.seeds)
            faces.push_back(face(seed));
        const std::vector<Picture> halves = bakeWindows(composer, faces, c.faceOf, c.sources);
        ASSERT_EQ(halves.size(), faces.size());
        for (size_t n = 0; n < faces.size(); ++n) {
            SCOPED_TRACE(n);
            // The same window baked as the only one of its call has no larger part to be cut from,
            // so it serves as the reference.
            const Picture alone = bakeWindows(composer, {faces[n]}, {0}, {c.sources[n]}).front();
            EXPECT_TRUE(halves[n].isBitmap());
            EXPECT_EQ(halves[n].extent(), alone.extent());
            // Equal pixels alone are not enough: the quad shrinks the half to a third, so the warp
            // compared next also depends on the smaller levels made from those pixels.
            EXPECT_EQ(halves[n].toImage(halves[n].pixelExtent()), alone.toImage(alone.pixelExtent()));
            EXPECT_EQ(plainWarp(halves[n], quad).toImage(canvas), plainWarp(alone, quad).toImage(canvas));
        }
    }
}
