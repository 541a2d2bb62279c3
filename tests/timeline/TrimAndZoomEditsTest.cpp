/*
 * Checks the arithmetic behind trimming clips and editing zooms, and the spoken texts, without a
 * widget or host. The edit functions take a clip or project and return a changed copy, or an empty
 * optional when the id is unknown, so one project can serve several checks in a test. Most tests
 * run a table of inputs whose expected values follow from points per second, clip speed and the
 * limits of the file or timeline.
 */
#include "Cadrion/timeline/ClipTrim.h"
#include "Cadrion/timeline/TimelineTexts.h"
#include "Cadrion/timeline/ZoomEdits.h"
#include "timeline/TimelineFixtures.h"

#include <gtest/gtest.h>
#include <limits>

using namespace brisma;
using namespace brisma::test;

TEST(ClipTrim, DragsMoveTheEdgeAtTheClipsSpeedAndKeepTheMinimum) {
    // A clip of a 10-s file from 2 s to 8 s on a strip of 50 points per second.
    struct Case {
        const char* what;
        std::optional<double> speed;
        ClipEdge edge;
        double translation;
        double start, end;
    };
    // Source seconds moved are translation / 50 × speed: 100 points move the start by 2 s at speed
    // 1 (2 to 4) and by 4 s at speed 2 (2 to 6). The shortest clip lasts 0.5 s as played, so it
    // needs 0.5 s of source at speed 1 (start stops at 7.5) and 1 s at speed 2 (start stops at 7).
    const Case cases[] = {
        {"start right", {}, ClipEdge::start, 100, 4, 8},
        {"start to the minimum", {}, ClipEdge::start, 400, 7.5, 8},
        {"start past the file's start", {}, ClipEdge::start, -300, 0, 8},
        {"start at speed 2", 2.0, ClipEdge::start, 100, 6, 8},
        {"start at speed 2 to the minimum", 2.0, ClipEdge::start, 400, 7, 8},
        {"end past the file's end", {}, ClipEdge::end, 300, 2, 10},
        {"end to the minimum", {}, ClipEdge::end, -400, 2, 2.5},
        {"end at speed 2 to the minimum", 2.0, ClipEdge::end, -400, 2, 3},
        {"no movement", {}, ClipEdge::end, 0, 2, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Clip clip = sourceClip(2, 8, c.speed);
        // The translation counts from the edge's time before the drag, which is passed separately
        // from the clip.
        const Clip trimmed = draggedClip(clip, c.edge, edgeTime(clip, c.edge), c.translation, 50);
        EXPECT_DOUBLE_EQ(trimmed.start, c.start);
        EXPECT_DOUBLE_EQ(trimmed.end, c.end);
        EXPECT_EQ(trimmed.id, clip.id);
    }
}

TEST(ClipTrim, ShortFilesAndShortClipsStayInsideTheirFile) {
    // A 0.6-s file at speed 2: the minimum (1 s of source) is the whole file, so nothing can be trimmed.
    const Clip whole = sourceClip(0, 0.6, 2.0, 0.6);
    for (double translation : {-100.0, 0.0, 100.0}) {
        EXPECT_EQ(draggedClip(whole, ClipEdge::start, 0, translation, 50), whole);
        EXPECT_EQ(draggedClip(whole, ClipEdge::end, 0.6, translation, 50), whole);
    }
    // A clip already shorter than the minimum at the file's start or end is never pushed out of the file.
    const Clip head = sourceClip(0, 0.2);
    // The minimum would put the latest start at 0.2 − 0.5 = −0.3, so the file's own bound of 0 has
    // to win. The tail below mirrors this: 9.8 + 0.5 = 10.3 lies past the file's 10 s.
    EXPECT_DOUBLE_EQ(draggedClip(head, ClipEdge::start, 0, 30, 50).start, 0);
    const Clip tail = sourceClip(9.8, 10);
    EXPECT_DOUBLE_EQ(draggedClip(tail, ClipEdge::end, 10, -30, 50).end, 10);
    // Nonsense from the pointer leaves the edge where it was.
    EXPECT_DOUBLE_EQ(draggedClip(sourceClip(2, 8), ClipEdge::start, 2, std::nan(""), 50).start, 2);
}

TEST(ClipTrim, AccessibilityStepsAreHalfSecondsOfSource) {
    struct Case {
        const char* what;
        Clip clip;
        ClipEdge edge;
        double step;
        double start, end;
    };
    // A step is added to the source time as it is, so at speed 2 the end still moves from 8 to
    // 8.5. The minimum is a plain 0.5 s here too: 7.2 + 0.5 = 7.7 is held at 7.5, although a drag
    // at speed 2 would stop at 7.
    const Case cases[] = {
        {"end at speed 2", sourceClip(2, 8, 2.0), ClipEdge::end, 0.5, 2, 8.5},
        {"start below 0", sourceClip(0.3, 8), ClipEdge::start, -0.5, 0, 8},
        {"start against the minimum, unscaled by speed", sourceClip(7.2, 8, 2.0), ClipEdge::start, 0.5, 7.5, 8},
        {"end at the file's end", sourceClip(2, 9.8), ClipEdge::end, 0.5, 2, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Clip stepped = steppedClip(c.clip, c.edge, c.step);
        EXPECT_DOUBLE_EQ(stepped.start, c.start);
        EXPECT_DOUBLE_EQ(stepped.end, c.end);
    }
}

TEST(ClipTrim, ReplacingAClipWritesTheWholeList) {
    CadrionProject project = projectOfLengths({2, 3});
    Clip changed = project.clipList->at(1);
    changed.end = 1;
    const auto replaced = replacingClip(project, changed);
    ASSERT_TRUE(replaced);
    EXPECT_EQ(replaced->clipList->at(0), project.clipList->at(0));
    EXPECT_EQ(replaced->clipList->at(1), changed);
    // A new clip has an id of its own, which matches nothing in the project.
    EXPECT_FALSE(replacingClip(project, sourceClip(0, 1)));

    // A project without a clip list gains one holding its trimmed default clip.
    CadrionProject legacy;
    legacy.duration = 10;
    legacy.trimEnd = 10;
    Clip clip = legacy.clips().first();
    clip.start = 1;
    const auto gained = replacingClip(legacy, clip);
    ASSERT_TRUE(gained && gained->clipList);
    EXPECT_EQ(*gained->clipList, QList<Clip>{clip});
}

TEST(ZoomEdits, MovesAreClampedToTheTimeline) {
    // The start is origin + translation / 40, held between 0 and 10 − 2 = 8: 80 points give 3 + 2
    // = 5, and 4000 points give 103, held at 8. A NaN translation ends at 0, unlike a clip edge,
    // which stays put.
    struct Case {
        double origin, translation, start;
    };
    // 40 points per second, a 10-s timeline, a 2-s zoom.
    const Case cases[] = {{3, 80, 5}, {3, -400, 0}, {3, 4000, 8}, {3, std::nan(""), 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.translation);
        EXPECT_DOUBLE_EQ(movedZoomStart(c.origin, c.translation, 40, 10, 2), c.start);
    }
    // Here the upper limit is 10 − 12 = −2, below the lower one, and 0 must win.
    EXPECT_DOUBLE_EQ(movedZoomStart(3, 40, 40, 10, 12), 0); // longer than the timeline
}

TEST(ZoomEdits, DuplicatesFollowTheirZoomWithinTheTimeline) {
    CadrionProject project = projectOfLengths({2, 3, 5}); // 10 s
    const ZoomItem early = zoomOver(1, 2), last = zoomOver(8, 2), huge = zoomOver(0, 12);
    project.zooms = {early, last, huge};
    struct Case {
        const char* what;
        ZoomItem zoom;
        double start;
    };
    // A copy starts where its zoom ends, unless it would then run past 10 s: 1 + 2 = 3 fits, while
    // 8 + 2 = 10 is pulled back to 10 − 2 = 8.
    for (const Case& c : {Case{"after its end", early, 3}, Case{"over a zoom at the end", last, 8},
                          Case{"longer than the timeline", huge, 0}}) {
        SCOPED_TRACE(c.what);
        const auto result = duplicatingZoom(project, c.zoom.id);
        ASSERT_TRUE(result);
        const ZoomItem& copy = result->project.zooms.last();
        EXPECT_EQ(copy.id, result->copy);
        EXPECT_NE(copy.id, c.zoom.id);
        EXPECT_DOUBLE_EQ(copy.start, c.start);
        ZoomItem same = copy;
        same.id = c.zoom.id;
        same.start = c.zoom.start;
        EXPECT_EQ(same, c.zoom); // every other field copied
    }
    EXPECT_FALSE(duplicatingZoom(project, QUuid::createUuid()));

    const CadrionProject deleted = deletingZoom(project, last.id);
    EXPECT_EQ(deleted.zooms, (QList<ZoomItem>{early, huge}));
    // Deleting an unknown zoom gives back the project unchanged, whereas duplicating or moving one
    // gives no result.
    EXPECT_EQ(deletingZoom(project, QUuid::createUuid()).zooms, project.zooms);
    EXPECT_FALSE(movingZoom(project, QUuid::createUuid(), 1));
}

TEST(TimelineTexts, AccessibilityLabels) {
    struct Percent {
        double scale;
        std::optional<qint64> percent;
    };
    const Percent percents[] = {{1.5, 150},
                                {2.0, 200},
                                {1.125, 113}, // halves away from zero
                                {-1.125, -113},
                                {std::numeric_limits<double>::infinity(), std::nullopt},
                                {std::nan(""), std::nullopt},
                                {1e300, std::nullopt}};
    for (const Percent& c : percents) {
        SCOPED_TRACE(c.scale);
        EXPECT_EQ(scalePercent(c.scale), c.percent);
    }
    EXPECT_EQ(zoomBarLabel(zoomOver(63.4, 1, 1.5)), QStringLiteral("Zoom at 1:03, 150 percent"));
    // A scale without a percentage drops that part of the label instead of reading out a wrong
    // number.
    EXPECT_EQ(zoomBarLabel(zoomOver(5, 1, std::nan(""))), QStringLiteral("Zoom at 0:05"));

    // 80 s in three clips, the playhead at 5 s in the second.
    const CadrionProject project = projectOfLengths({4, 40, 36});
    EXPECT_EQ(timelineValueText(project, 5), QStringLiteral("0:05 of 1:20, clip 2 of 3"));
    CadrionProject empty;
    // An empty list is not the same as an unset one, for which clips() supplies a default clip.
    // With no clips, the text leaves out the clip part.
    empty.clipList = QList<Clip>{};
    EXPECT_EQ(timelineValueText(empty, 0), QStringLiteral("0:00 of 0:00"));
}
