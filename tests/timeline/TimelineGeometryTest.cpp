#include "Cadrion/timeline/TimelineGeometry.h"
#include "timeline/TimelineFixtures.h"

#include <gtest/gtest.h>

using namespace brisma;
using namespace brisma::test;

TEST(TimelineGeometry, TwoClipStripLaysOutAndMapsPositions) {
    // 2 s and 3 s in 504 points: (504 − 4) / 5 = 100 points per second.
    const CadrionProject project = projectOfLengths({2, 3});
    const TimelineLayout layout = timelineLayout(project, 504);
    EXPECT_DOUBLE_EQ(layout.scale, 100);
    EXPECT_EQ(layout.starts, (QList<double>{0, 2}));
    EXPECT_EQ(layout.lengths, (QList<double>{2, 3}));

    const QList<QRectF> frames = clipFrames(project.clips(), layout.scale);
    ASSERT_EQ(frames.size(), 2);
    EXPECT_EQ(frames[0], QRectF(0, 0, 200, 48));
    EXPECT_EQ(frames[1], QRectF(204, 0, 300, 48));

    struct Case {
        double x, time;
    };
    const Case seeks[] = {
        {201, 2.0},  // inside the slack after clip 0: its end
        {203, 2.0},  // further into the gap: clip 1's start
        {254, 2.5},  //
        {-10, 0},    // left of the strip
        {600, 4.95}, // right of it: the end less the margin
    };
    for (const Case& c : seeks) {
        SCOPED_TRACE(c.x);
        EXPECT_NEAR(seekTime(c.x, layout, project.editedDuration()), c.time, 1e-12);
    }
    EXPECT_DOUBLE_EQ(timelineTime(600, layout), 5); // unclamped: the edited duration

    const Case playheads[] = {{204, 2.0}, {0, 0}, {504, 99}, {0, -3}};
    for (const Case& c : playheads) {
        SCOPED_TRACE(c.time);
        EXPECT_DOUBLE_EQ(playheadX(layout, c.time, 504), c.x);
    }
}

TEST(TimelineGeometry, ClipIndexOfATime) {
    const QList<double> starts{0, 2, 5};
    struct Case {
        double time;
        qsizetype index;
    };
    const Case cases[] = {{-1, 0}, {0, 0}, {1.99, 0}, {2, 1}, {4.9, 1}, {5, 2}, {50, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        EXPECT_EQ(clipIndexAt(starts, c.time), c.index);
    }
    EXPECT_EQ(clipIndexAt({}, 3), 0);
    EXPECT_EQ(clipIndexAt({0}, 3), 0);
}

TEST(TimelineGeometry, DegenerateStrips) {
    CadrionProject empty;
    empty.clipList = QList<Clip>{};
    const TimelineLayout none = timelineLayout(empty, 300);
    EXPECT_TRUE(none.starts.isEmpty());
    EXPECT_DOUBLE_EQ(none.scale, 3000); // total counts as 0.1 s
    EXPECT_EQ(timelineTime(120, none), 0);
    EXPECT_FALSE(activeClip(empty, 1));

    // Narrower than its gaps: the scale stays positive so positions still map to times.
    const TimelineLayout squeezed = timelineLayout(projectOfLengths({1, 1, 1}), 6);
    EXPECT_DOUBLE_EQ(squeezed.scale, 0.0001);
}

TEST(TimelineGeometry, StartShiftKeepsTheRightSideAndLaterClipsInPlace) {
    // A clip of a 10-s file from 2 s to 8 s, then a 4-s clip, at 50 points per second.
    QList<Clip> clips{sourceClip(2, 8), sourceClip(0, 4)};
    const QList<QRectF> before = clipFrames(clips, 50);
    struct Case {
        double start;
        std::optional<double> speed;
    };
    for (const Case& c : {Case{4, {}}, Case{0, {}}, Case{7.5, {}}, Case{6, 2.0}}) {
        SCOPED_TRACE(c.start);
        QList<Clip> trimmed = clips;
        trimmed[0].start = c.start;
        trimmed[0].speed = c.speed;
        QList<Clip> original = clips;
        original[0].speed = c.speed;
        const QRectF untrimmed = clipFrames(original, 50)[0];
        const QList<QRectF> frames = clipFrames(trimmed, 50, StartShift{clips[0].id, 2});
        EXPECT_DOUBLE_EQ(frames[0].right(), untrimmed.right());
        EXPECT_DOUBLE_EQ(frames[1].left(), clipFrames(original, 50)[1].left());
    }
    // No shift for another clip's id, so the end edge's drag moves the later clips.
    QList<Clip> longer = clips;
    longer[0].end = 9;
    EXPECT_DOUBLE_EQ(clipFrames(longer, 50, StartShift{QUuid::createUuid(), 2})[1].left(),
                     before[1].left() + 50);
}

TEST(TimelineGeometry, ActiveClipFollowsThePlayheadUnlessATrimHoldsIt) {
    const CadrionProject project = projectOfLengths({2, 3, 5});
    EXPECT_EQ(activeClip(project, 0), 0);
    EXPECT_EQ(activeClip(project, 2), 1);
    EXPECT_EQ(activeClip(project, 99), 2);
    EXPECT_EQ(activeClip(project, 0, project.clipList->at(2).id), 2);
    EXPECT_EQ(activeClip(project, 0, QUuid::createUuid()), 0); // the dragged clip is gone
}

TEST(TimelineGeometry, ThumbnailCellsAndImages) {
    // Portrait frames 140 × 300: cells of 48 × 140 / 300 = 22.4 points.
    const ThumbnailCells portrait = thumbnailCells(100, QSizeF(140, 300));
    EXPECT_DOUBLE_EQ(portrait.cellWidth, 22.4);
    EXPECT_EQ(portrait.count, 4);
    EXPECT_EQ(thumbnailCells(10, QSizeF(140, 300)).count, 1);     // narrower than a cell: one, cut
    EXPECT_DOUBLE_EQ(thumbnailCells(50, QSizeF(10, 300)).cellWidth, 12); // never thinner than 12
    EXPECT_DOUBLE_EQ(thumbnailCells(50, QSizeF(10, 0)).cellWidth, 480);  // zero height counts as 1

    // A clip from 2 s to 4 s of a 10-s file with 10 images, drawn as 4 cells.
    const Clip clip = sourceClip(2, 4);
    QList<qsizetype> shown;
    for (int k = 0; k < 4; ++k)
        shown.append(thumbnailIndex(clip, k, 4, 10));
    EXPECT_EQ(shown, (QList<qsizetype>{2, 2, 3, 3}));
    EXPECT_EQ(thumbnailIndex(sourceClip(9, 10), 0, 1, 10), 9);
    EXPECT_EQ(thumbnailIndex(sourceClip(0, 30, {}, 10), 0, 1, 4), 3); // beyond the file: the last image
}

TEST(TimelineGeometry, ZoomBarsLieUnderTheirClips) {
    // Clips of 2, 3 and 5 s in 408 points: (408 − 8) / 10 = 40 points per second.
    const TimelineLayout layout = timelineLayout(projectOfLengths({2, 3, 5}), 408);
    ASSERT_DOUBLE_EQ(layout.scale, 40);
    struct Case {
        double start, duration, x, width;
    };
    const Case cases[] = {
        {1.5, 2.5, 60, 104}, // crosses one boundary: 100 points plus a 4-point gap
        {2, 1, 84, 40},      // on clip 1's start: past the gap
        {0.5, 0.2, 20, 28},  // short: the minimum width
        {6, 4, 248, 160},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        const QRectF bar = zoomBarFrame(layout, zoomOver(c.start, c.duration));
        EXPECT_DOUBLE_EQ(bar.x(), c.x);
        EXPECT_DOUBLE_EQ(bar.width(), c.width);
        EXPECT_DOUBLE_EQ(bar.height(), 26);
    }
    // With one clip no gaps enter.
    const TimelineLayout single = timelineLayout(projectOfLengths({10}), 400);
    EXPECT_DOUBLE_EQ(zoomBarFrame(single, zoomOver(9, 1)).x(), 360);
}
