#include "Cadrion/model/CadrionProject.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <limits>

using namespace brisma;

namespace {

Clip clip(const char* file, double start, double end, std::optional<double> speed = {}) {
    return Clip{QUuid::createUuid(), QString::fromLatin1(file), start, end, 20, {}, speed};
}

ZoomItem zoomAt(double start, double duration = 1) {
    return ZoomItem{QUuid::createUuid(), start, duration, 2, 0.5, 0.5, {}, {}, {}};
}

// Clip A from 0 to 4 at no speed, clip B from 10 to 16 at speed 2.
CadrionProject workedExample() {
    CadrionProject p;
    p.clipList = QList<Clip>{clip("recording.mp4", 0, 4), clip("clip-B.mov", 10, 16, 2)};
    return p;
}

bool sameBits(double a, double b) {
    return std::memcmp(&a, &b, sizeof a) == 0;
}

} // namespace

TEST(Timeline, WorkedExample) {
    const CadrionProject p = workedExample();
    EXPECT_EQ(p.clipStarts(), (QList<double>{0, 4}));
    EXPECT_EQ(p.editedDuration(), 7);
    const auto& a = p.clipList->at(0);
    const auto& b = p.clipList->at(1);
    struct Case {
        double t;
        qsizetype index;
        QUuid clip;
        double source;
    };
    const Case cases[] = {
        {-1, 0, a.id, 0}, // before the start: the first clip at its start
        {0, 0, a.id, 0},    {2.5, 0, a.id, 2.5},
        {4, 1, b.id, 10},                     // on the boundary: the later clip at its start
        {5, 1, b.id, 12},   {9, 1, b.id, 16}, // past the end: the last clip at its end
        {100, 1, b.id, 16},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        const auto at = p.sourceTime(c.t);
        ASSERT_TRUE(at);
        EXPECT_EQ(at->index, c.index);
        EXPECT_EQ(at->clip.id, c.clip);
        EXPECT_DOUBLE_EQ(at->time, c.source);
    }
}

TEST(Timeline, DefaultClipAndLengths) {
    CadrionProject p;
    p.duration = 9;
    p.trimStart = 0;
    p.trimEnd = 8;
    ASSERT_EQ(p.clips().size(), 1);
    const Clip only = p.clips()[0];
    EXPECT_EQ(only.id, p.id);
    EXPECT_EQ(only.file, "recording.mp4");
    EXPECT_EQ(only.start, 0);
    EXPECT_EQ(only.end, 8);
    EXPECT_EQ(only.length, 9);
    EXPECT_FALSE(only.duoPoseName || only.speed);
    EXPECT_EQ(p.clipStarts(), (QList<double>{0}));
    EXPECT_EQ(p.editedDuration(), 8);

    p.trimStart = 2;
    p.trimEnd = 1; // the end is lifted to start + 0.1
    EXPECT_DOUBLE_EQ(p.clips()[0].end, 2.1);
    EXPECT_NEAR(p.editedDuration(), 0.1, 1e-12);

    struct Case {
        double start, end;
        std::optional<double> speed;
        double length;
    };
    const Case lengths[] = {
        {0, 3, 0.5, 6}, {0, 3, 2, 1.5}, {0, 3, {}, 3}, {5, 5.03, {}, 0.1}, {3, 1, {}, 0.1},
    };
    for (const Case& c : lengths) {
        SCOPED_TRACE(c.length);
        EXPECT_DOUBLE_EQ(clip("x", c.start, c.end, c.speed).editedLength(), c.length);
    }
}

TEST(Timeline, ShortClipHoldsItsEnd) {
    CadrionProject p;
    p.clipList = QList<Clip>{clip("a", 0, 5), clip("b", 10, 10.03), clip("c", 0, 5)};
    EXPECT_DOUBLE_EQ(p.clipStarts()[2], 5.1);
    EXPECT_DOUBLE_EQ(p.sourceTime(5.02)->time, 10.02);
    EXPECT_DOUBLE_EQ(p.sourceTime(5.08)->time, 10.03); // held at its end for the rest of its 0.1 s
    EXPECT_EQ(p.sourceTime(5.08)->index, 1);
    EXPECT_EQ(p.sourceTime(5.1)->index, 2);
}

TEST(Timeline, RestoreZoomsAfterEdits) {
    // Deleting clip A of the worked example moves a zoom at 5 (anchored to B at 12) to 1.
    {
        CadrionProject p = workedExample();
        p.zooms = {zoomAt(5, 4)};
        const ZoomAnchors anchors = p.zoomAnchors();
        EXPECT_DOUBLE_EQ(anchors.value(p.zooms[0].id).time, 12);
        p.clipList->removeFirst();
        p.restoreZooms(anchors);
        ASSERT_EQ(p.zooms.size(), 1);
        EXPECT_DOUBLE_EQ(p.zooms[0].start, 1);
        EXPECT_DOUBLE_EQ(p.zooms[0].duration, 2);
    }
    // Deleting the only clip a zoom is anchored to, with nothing else on its file covering it, drops it;
    // a zoom added after the anchors were taken stays as it was.
    {
        CadrionProject p = workedExample();
        p.zooms = {zoomAt(1)};
        const ZoomAnchors anchors = p.zoomAnchors();
        const ZoomItem late = zoomAt(50);
        p.zooms.append(late);
        p.clipList->removeFirst();
        p.restoreZooms(anchors);
        ASSERT_EQ(p.zooms.size(), 1);
        EXPECT_EQ(p.zooms[0], late);
    }
    // Empty anchors leave every zoom alone, also past the end.
    {
        CadrionProject p = workedExample();
        p.zooms = {zoomAt(40, 9)};
        const auto before = p.zooms;
        p.restoreZooms({});
        EXPECT_EQ(p.zooms, before);
    }
    // A split: X (0 to 3) and Y (3 to 6) on one file, the anchor on X at 4 follows into Y; at 6 it is
    // pinned to the end of X.
    for (double moment : {4.0, 6.0}) {
        SCOPED_TRACE(moment);
        CadrionProject p;
        Clip x = clip("recording.mp4", 0, 3), y = clip("recording.mp4", 3, 6);
        p.clipList = QList<Clip>{clip("other.mov", 0, 2), x, y};
        p.zooms = {zoomAt(0, 1)};
        p.restoreZooms({{p.zooms[0].id, ZoomAnchor{x.id, x.file, moment}}});
        EXPECT_DOUBLE_EQ(p.zooms[0].start, moment == 4.0 ? 2 + 3 + 1 : 2 + 3);
    }
    // A timeline that became 3 s long: start at most 2.5, duration at most 3 - start but not below 0.5.
    {
        CadrionProject p;
        Clip only = clip("a", 0, 3);
        p.clipList = QList<Clip>{only};
        p.zooms = {zoomAt(0, 4), zoomAt(0, 4)};
        p.restoreZooms(
            {{p.zooms[0].id, ZoomAnchor{only.id, "a", 2.9}}, {p.zooms[1].id, ZoomAnchor{only.id, "a", 1}}});
        EXPECT_DOUBLE_EQ(p.zooms[0].start, 2.5);
        EXPECT_DOUBLE_EQ(p.zooms[0].duration, 0.5);
        EXPECT_DOUBLE_EQ(p.zooms[1].start, 1);
        EXPECT_DOUBLE_EQ(p.zooms[1].duration, 2);
    }
    // Shorter than 0.5 s: every restored zoom starts at 0.
    {
        CadrionProject p;
        Clip only = clip("a", 0, 0.3);
        p.clipList = QList<Clip>{only};
        p.zooms = {zoomAt(0.2)};
        p.restoreZooms({{p.zooms[0].id, ZoomAnchor{only.id, "a", 0.2}}});
        EXPECT_EQ(p.zooms[0].start, 0);
    }
}

TEST(Timeline, EmptyClipListHasNoClipToShow) {
    CadrionProject p;
    p.clipList = QList<Clip>{};
    p.zooms = {zoomAt(1)};
    EXPECT_TRUE(p.clips().isEmpty());
    EXPECT_TRUE(p.clipStarts().isEmpty());
    EXPECT_TRUE(p.clipsWithoutPoses().isEmpty());
    EXPECT_DOUBLE_EQ(p.editedDuration(), 0.1);
    EXPECT_FALSE(p.sourceTime(0));
    EXPECT_TRUE(p.zoomAnchors().isEmpty());
    EXPECT_EQ(p.duoPose(0), DuoPose::Auto);

    CadrionProject withAnchors = workedExample();
    withAnchors.zooms = {zoomAt(1)};
    const ZoomAnchors anchors = withAnchors.zoomAnchors();
    withAnchors.clipList->clear();
    withAnchors.restoreZooms(anchors); // every anchored zoom goes
    EXPECT_TRUE(withAnchors.zooms.isEmpty());
}

TEST(Timeline, UnplayableNumbersNeverMakeAnEndlessTimeline) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        const char* name;
        double start, end;
        std::optional<double> speed;
        double length;
    };
    const Case cases[] = {
        {"speed 0", 0, 3, 0, 3},
        {"negative speed", 0, 3, -2, 3},
        {"speed NaN", 0, 3, nan, 3},
        {"speed infinite", 0, 3, inf, 3},
        {"end infinite", 1, inf, {}, 0.1},
        {"start NaN", nan, 3, {}, 3},
        {"start -infinite", -inf, 3, 2, 1.5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CadrionProject p;
        p.clipList = QList<Clip>{clip("a", c.start, c.end, c.speed), clip("b", 0, 1)};
        EXPECT_DOUBLE_EQ(p.editedDuration(), c.length + 1);
        EXPECT_DOUBLE_EQ(p.clipStarts()[1], c.length);
        const auto at = p.sourceTime(c.length / 2);
        ASSERT_TRUE(at);
        EXPECT_TRUE(std::isfinite(at->time));
        EXPECT_EQ(at->index, 0);
        p.zooms = {zoomAt(c.length / 2)};
        const ZoomAnchors anchors = p.zoomAnchors();
        p.restoreZooms(anchors);
        EXPECT_TRUE(std::isfinite(p.zooms[0].start));
        // The document keeps what it holds; only its use is corrected.
        const Clip& kept = p.clipList->at(0);
        EXPECT_TRUE(sameBits(kept.start, c.start));
        EXPECT_TRUE(sameBits(kept.end, c.end));
        EXPECT_EQ(kept.speed.has_value(), c.speed.has_value());
        if (c.speed) {
            EXPECT_TRUE(sameBits(*kept.speed, *c.speed));
        }
    }
}

TEST(Timeline, ClipsWithoutPosesIgnoresOnlyPoses) {
    CadrionProject p = workedExample();
    CadrionProject posed = p;
    posed.setDuoPose(DuoPose::Tent, 1);
    EXPECT_NE(posed.clips(), p.clips());
    EXPECT_EQ(posed.clipsWithoutPoses(), p.clipsWithoutPoses());
}
