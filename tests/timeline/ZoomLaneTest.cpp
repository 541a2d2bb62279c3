/*
 * Sends mouse, context menu and accessibility requests to a real ZoomLane and reads the outcome
 * from the fake host. A press on a bar becomes a drag once the pointer has moved far enough, and
 * each step then writes the project; a shorter movement ends as a click that calls selectZoom. The
 * host's selects list records only selectZoom calls, while its selection also changes through
 * setSelectedZoom, which is how the tests tell bringing a zoom up from merely marking it.
 */
#include "Cadrion/timeline/ZoomLane.h"
#include "Cadrion/timeline/ZoomLaneAccessible.h"
#include "timeline/FakeTimelineHost.h"
#include "timeline/TimelineFixtures.h"

#include <QAccessible>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTest>
#include <gtest/gtest.h>

using namespace brisma;
using namespace brisma::test;

namespace {

// Half the bars' height of 26, so the pointer is over a bar whenever x is.
constexpr int kMid = 13;

// Clips of 2, 3 and 5 s across 408 points: 40 points per second; zooms from 1.5 s (2.5 s long) and 6 s (2 s).
struct Lane {
    Lane() : host(project()), lane(&host) {
        lane.resize(408, int(kZoomLaneHeight));
        lane.show();
    }
    static CadrionProject project() {
        CadrionProject p = projectOfLengths({2, 3, 5});
        p.zooms = {zoomOver(1.5, 2.5), zoomOver(6, 2, 2.0)};
        return p;
    }
    const ZoomItem& zoom(qsizetype i) const { return host.current.zooms.at(i); }
    void press(int x) { QTest::mousePress(&lane, Qt::LeftButton, {}, QPoint(x, kMid)); }
    // A move has no button as its cause, but the left one must be reported as held for it to count
    // as part of a drag.
    void drag(int x) {
        QMouseEvent event(QEvent::MouseMove, QPointF(x, kMid), lane.mapToGlobal(QPointF(x, kMid)), Qt::NoButton,
                          Qt::LeftButton, {});
        QCoreApplication::sendEvent(&lane, &event);
    }
    void release(int x) { QTest::mouseRelease(&lane, Qt::LeftButton, {}, QPoint(x, kMid)); }
    // Menus left from earlier calls are deleted first, so the one found was opened by this event,
    // and null means none opened. A menu pointer from a previous call is no longer valid
    // afterwards.
    QMenu* menuAt(int x) {
        for (QMenu* old : lane.findChildren<QMenu*>(Qt::FindDirectChildrenOnly))
            delete old;
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(x, kMid), lane.mapToGlobal(QPoint(x, kMid)));
        QCoreApplication::sendEvent(&lane, &event);
        return lane.findChild<QMenu*>(QString(), Qt::FindDirectChildrenOnly);
    }

    // Declared before the lane, which takes its address: the host is built first and destroyed
    // last.
    FakeTimelineHost host;
    ZoomLane lane;
};

QAction* item(const QMenu* menu, const char* title) {
    for (QAction* a : menu->actions())
        if (a->text() == QLatin1String(title)) return a;
    return nullptr;
}

} // namespace

TEST(ZoomLane, BarsLieUnderTheClipsTheirZoomsCover) {
    Lane lane;
    const QList<QRectF> bars = lane.lane.barRects();
    ASSERT_EQ(bars.size(), 2);
    // 1.5 × 40 = 60, and 2.5 × 40 = 100 plus the 4-point gap crossed at 2 s gives 104. The second
    // bar starts after two gaps: 6 × 40 + 8 = 248.
    EXPECT_EQ(bars[0], QRectF(60, 0, 104, 26));
    EXPECT_EQ(bars[1], QRectF(248, 0, 80, 26));
    EXPECT_EQ(lane.lane.barAt(QPointF(100, 5)), 0);
    EXPECT_FALSE(lane.lane.barAt(QPointF(200, 5)));
}

TEST(ZoomLane, AShortPressSelectsThroughTheEditorAndMovesNothing) {
    Lane lane;
    lane.press(100);
    lane.drag(105); // 5 points: still a click
    lane.release(105);
    EXPECT_EQ(lane.host.selects, (std::vector<QUuid>{lane.zoom(0).id}));
    EXPECT_TRUE(lane.host.writes.empty());
    EXPECT_DOUBLE_EQ(lane.zoom(0).start, 1.5);
}

TEST(ZoomLane, ADragMovesTheZoomAndSelectsItThroughTheBindingOnly) {
    Lane lane;
    lane.press(100);
    lane.drag(107); // 7 points at 40 per second
    EXPECT_EQ(lane.host.selection, lane.zoom(0).id);
    EXPECT_EQ(lane.lane.origin(), 1.5);
    EXPECT_DOUBLE_EQ(lane.zoom(0).start, 1.5 + 7.0 / 40);
    // Steps count from the press at 100 and the origin of 1.5 s, not from the previous step: −500
    // / 40 puts the start at −11, held at 0. The step to 900 gives 1.5 + 20 = 21.5, held at 7.5.
    lane.drag(-400); // pinned at the beginning
    EXPECT_DOUBLE_EQ(lane.zoom(0).start, 0);
    lane.drag(900); // pinned where it ends with the timeline
    EXPECT_DOUBLE_EQ(lane.zoom(0).start, 10 - 2.5);
    lane.release(900);
    EXPECT_TRUE(lane.host.selects.empty()); // a drag never brings the zoom up
    EXPECT_EQ(lane.host.writes.size(), 3u); // one write per step
    EXPECT_FALSE(lane.lane.origin());
    EXPECT_DOUBLE_EQ(lane.zoom(1).start, 6);

    // A zoom deleted under the drag: further steps change nothing.
    lane.press(270);
    lane.drag(280);
    const QUuid dragged = lane.zoom(1).id;
    // Removed without a signal, so the lane can only notice by looking for the zoom at its next
    // step.
    lane.host.current.zooms.removeLast();
    const size_t writes = lane.host.writes.size();
    lane.drag(300);
    lane.release(300);
    EXPECT_EQ(lane.host.writes.size(), writes);
    EXPECT_EQ(lane.host.selection, dragged);
}

TEST(ZoomLane, TheMenuEditsDuplicatesAndDeletes) {
    Lane lane;
    EXPECT_EQ(lane.menuAt(200), nullptr); // off the bars
    QMenu* menu = lane.menuAt(300);
    ASSERT_NE(menu, nullptr);
    QStringList titles;
    for (const QAction* a : menu->actions())
        titles << (a->isSeparator() ? QStringLiteral("—") : a->text());
    EXPECT_EQ(titles, (QStringList{"Edit Zoom", "Duplicate Zoom", "—", "Delete Zoom"}));

    const QUuid second = lane.zoom(1).id;
    item(menu, "Edit Zoom")->trigger();
    EXPECT_EQ(lane.host.selects.back(), second);

    // The copy of a zoom ending at the timeline's end lies over it, is last, selected and brought up.
    lane.host.current.zooms[1].start = 8;
    // The moved bar now spans 328 to 408. It is hit at 390 although no change was signalled, so
    // the lane reads the host's zooms when the event arrives.
    item(lane.menuAt(390), "Duplicate Zoom")->trigger();
    ASSERT_EQ(lane.host.current.zooms.size(), 3);
    const ZoomItem& copy = lane.zoom(2);
    EXPECT_DOUBLE_EQ(copy.start, 8);
    EXPECT_EQ(lane.host.selection, copy.id);
    EXPECT_EQ(lane.host.selects.back(), copy.id);

    // Deleting another zoom keeps the selection; deleting the selected one clears it.
    item(lane.menuAt(100), "Delete Zoom")->trigger();
    EXPECT_EQ(lane.host.current.zooms.size(), 2);
    EXPECT_EQ(lane.host.selection, copy.id);
    lane.lane.remove(copy.id);
    EXPECT_EQ(lane.host.current.zooms.size(), 1);
    EXPECT_FALSE(lane.host.selection);
    // The zoom that the copy lay over is the one left.
    EXPECT_EQ(lane.zoom(0).id, second);
}

TEST(ZoomLane, AccessibilityNamesEachBarAndOffersItsActions) {
    Lane lane;
    lane.host.current.zooms[0].start = 63.4; // beyond the timeline, read as it stands
    lane.host.setSelectedZoom(lane.zoom(1).id);
    QAccessibleInterface* a11y = QAccessible::queryAccessibleInterface(&lane.lane);
    ASSERT_NE(a11y, nullptr);
    ASSERT_EQ(a11y->childCount(), 2);
    QAccessibleInterface* first = a11y->child(0);
    QAccessibleInterface* second = a11y->child(1);
    EXPECT_EQ(first->text(QAccessible::Name), QStringLiteral("Zoom at 1:03, 150 percent"));
    EXPECT_EQ(second->text(QAccessible::Name), QStringLiteral("Zoom at 0:06, 200 percent"));
    EXPECT_EQ(first->role(), QAccessible::Button);
    EXPECT_FALSE(first->state().selected);
    EXPECT_TRUE(second->state().selected);
    EXPECT_EQ(a11y->indexOfChild(second), 1);
    EXPECT_EQ(first->actionInterface()->actionNames(),
              (QStringList{QAccessibleActionInterface::pressAction(), QStringLiteral("Delete")}));

    // Pressing through accessibility takes the same route as a click, through selectZoom.
    first->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(lane.host.selects, (std::vector<QUuid>{lane.zoom(0).id}));
    const QUuid kept = lane.zoom(1).id;
    first->actionInterface()->doAction(QStringLiteral("Delete"));
    ASSERT_EQ(a11y->childCount(), 1);
    EXPECT_EQ(lane.zoom(0).id, kept);
    // The element belongs to its zoom, not to its position: index 0 is filled again by the second
    // zoom, yet this one stays invalid.
    EXPECT_FALSE(first->isValid());

    // Children are counted from the host's current zooms on request, so no signal is needed here.
    lane.host.current.zooms.clear(); // no zooms: no elements
    EXPECT_EQ(a11y->childCount(), 0);
}
