#include "Cadrion/timeline/ClipTimeline.h"
#include "Cadrion/kit/TipsStore.h"
#include "Cadrion/timeline/TrimLengthLabel.h"
#include "Cadrion/timeline/TrimTip.h"
#include "timeline/FakeTimelineHost.h"
#include "timeline/TimelineFixtures.h"

#include <QAccessible>
#include <QContextMenuEvent>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

using namespace brisma;
using namespace brisma::test;

namespace {

constexpr double kMid = ClipTimeline::kStripTop + 24; // halfway down the strip

struct Strip {
    explicit Strip(CadrionProject project, int width = 504) : host(std::move(project)), timeline(&host) {
        timeline.resize(width, int(ClipTimeline::kHeight));
        timeline.show();
    }
    QPoint at(double x) const { return QPoint(int(x), int(kMid)); }
    void press(double x) { QTest::mousePress(&timeline, Qt::LeftButton, {}, at(x)); }
    void move(double x) { QTest::mouseMove(&timeline, at(x)); }
    void release(double x) { QTest::mouseRelease(&timeline, Qt::LeftButton, {}, at(x)); }
    // Moves with the button held, as a real drag delivers it.
    void drag(double x) {
        QMouseEvent event(QEvent::MouseMove, at(x), timeline.mapToGlobal(at(x)), Qt::NoButton, Qt::LeftButton, {});
        QCoreApplication::sendEvent(&timeline, &event);
    }
    QMenu* contextMenu(double x) {
        for (QMenu* old : timeline.findChildren<QMenu*>(Qt::FindDirectChildrenOnly))
            delete old;
        QContextMenuEvent event(QContextMenuEvent::Mouse, at(x), timeline.mapToGlobal(at(x)));
        QCoreApplication::sendEvent(&timeline, &event);
        return timeline.findChild<QMenu*>(QString(), Qt::FindDirectChildrenOnly);
    }

    FakeTimelineHost host;
    ClipTimeline timeline;
};

QStringList titles(const QMenu* menu) {
    QStringList out;
    for (const QAction* a : menu->actions())
        out << (a->isSeparator() ? QStringLiteral("—") : a->text());
    return out;
}

QAction* item(const QMenu* menu, const QString& title) {
    for (QAction* a : menu->actions())
        if (a->text() == title) return a;
    return nullptr;
}

} // namespace

TEST(ClipTimeline, PressesAndDragsOffTheHandlesSeekToClampedTimes) {
    Strip strip(projectOfLengths({2, 3}));
    strip.host.moveTo(3); // the second clip is active: its handles span 190 … 234 and 474 … 518
    struct Case {
        double x, time;
    };
    for (const Case& c : {Case{254, 2.5}, Case{-10, 0}, Case{600, 4.95}}) {
        SCOPED_TRACE(c.x);
        strip.host.seeks.clear();
        strip.press(c.x);
        strip.release(c.x);
        ASSERT_EQ(strip.host.seeks.size(), 1u);
        EXPECT_NEAR(strip.host.seeks[0], c.time, 1e-12);
    }
    // A drag scrubs: every move seeks, on the layout's own scale.
    strip.host.moveTo(3);
    strip.host.seeks.clear();
    strip.press(254);
    strip.drag(304);
    strip.drag(404);
    strip.release(404);
    EXPECT_EQ(strip.host.seeks, (std::vector<double>{2.5, 3.0, 4.0}));
    EXPECT_TRUE(strip.host.writes.empty());
    EXPECT_FALSE(strip.host.trimming);
}

TEST(ClipTimeline, APressOnAHandleTrimsAndDoesNotSeek) {
    // One clip of a 10-s file from 2 s to 8 s across 300 points: 50 points per second.
    QTemporaryDir tips;
    ASSERT_TRUE(TipsStore::configure({TipsStore::DisplayFrequency::Immediate, tips.filePath("Tips")}));
    CadrionProject project;
    project.clipList = QList<Clip>{sourceClip(2, 8)};
    Strip strip(project, 300);
    const QRectF tab = strip.timeline.handleTab(ClipEdge::start);
    ASSERT_EQ(tab, QRectF(0, ClipTimeline::kStripTop, 16, 48));

    strip.press(8);
    // The flag goes up before the first write; the unchanged clip is written and reported.
    EXPECT_EQ(strip.host.log, (QStringList{"trimming on", "write", "trim start"}));
    EXPECT_TRUE(strip.timeline.drag());
    EXPECT_EQ(strip.timeline.activeEdge(), ClipEdge::start);
    EXPECT_FALSE(strip.timeline.showsPlayhead());
    EXPECT_TRUE(strip.timeline.lengthLabel()->isShowing());
    EXPECT_EQ(strip.timeline.lengthLabel()->text(), QStringLiteral("0:06.0"));

    strip.drag(108);
    EXPECT_DOUBLE_EQ(strip.host.clip(0).start, 4);
    EXPECT_EQ(strip.timeline.lengthLabel()->text(), QStringLiteral("0:04.0"));
    strip.drag(508);
    EXPECT_DOUBLE_EQ(strip.host.clip(0).start, 7.5);
    EXPECT_TRUE(TrimTip().isEligible());
    strip.release(508);
    EXPECT_TRUE(TrimTip().isInvalidated()); // the end of the drag retires the tip

    EXPECT_TRUE(strip.host.seeks.empty());
    EXPECT_EQ(strip.host.log.last(), QStringLiteral("trimming off"));
    EXPECT_EQ(strip.host.writes.size(), 3u); // one per step
    ASSERT_EQ(strip.host.trims.size(), 3u);
    EXPECT_DOUBLE_EQ(strip.host.trims.back().first.start, 7.5);
    EXPECT_FALSE(strip.timeline.drag());
    EXPECT_FALSE(strip.timeline.activeEdge());
    EXPECT_TRUE(strip.timeline.showsPlayhead());
    EXPECT_FALSE(strip.timeline.lengthLabel()->isShowing());
}

TEST(ClipTimeline, TheStripHoldsStillWhileAStartIsDragged) {
    // Clips of 4 s (from 2 s to 6 s of its file) and 4 s across 404 points: 50 points per second.
    CadrionProject project;
    project.clipList = QList<Clip>{sourceClip(2, 6), sourceClip(0, 4)};
    Strip strip(project, 404);
    const QList<QRectF> before = strip.timeline.clipRects();

    strip.press(8);
    strip.drag(58); // start from 2 s to 3 s
    QList<QRectF> during = strip.timeline.clipRects();
    EXPECT_DOUBLE_EQ(during[0].left(), 50);
    EXPECT_DOUBLE_EQ(during[0].right(), before[0].right());
    EXPECT_EQ(during[1], before[1]);
    EXPECT_DOUBLE_EQ(strip.timeline.handleTab(ClipEdge::start).left(), 50); // the handle follows the pointer
    strip.release(58);

    // The end edge: the right side follows the pointer and the next clip moves with it.
    strip.host.moveTo(0);
    const double endX = strip.timeline.handleTab(ClipEdge::end).center().x();
    const double nextLeft = strip.timeline.clipRects()[1].left();
    const double second = strip.timeline.layout().scale; // the strip rescaled after the first trim
    const int from = int(endX);
    strip.press(from);
    strip.drag(from - 57);
    EXPECT_NEAR(strip.host.clip(0).end, 6 - 57 / second, 1e-9);
    EXPECT_NEAR(strip.timeline.clipRects()[1].left(), nextLeft - 57, 1e-9);
    strip.release(from - 57);
}

TEST(ClipTimeline, ADragWhoseClipVanishesChangesNothingAndStillEnds) {
    Strip strip(projectOfLengths({2, 3}));
    strip.press(192); // the end handle of the first clip
    ASSERT_TRUE(strip.timeline.drag());
    CadrionProject other = projectOfLengths({4});
    strip.host.current = other;
    emit strip.host.projectChanged();
    const size_t writes = strip.host.writes.size();
    strip.drag(100);
    EXPECT_EQ(strip.host.writes.size(), writes);
    strip.release(100);
    EXPECT_FALSE(strip.timeline.drag());
    EXPECT_FALSE(strip.host.trimming);
}

TEST(ClipTimeline, TheClipMenuFollowsTheCommands) {
    Strip strip(projectOfLengths({2, 3}));
    EXPECT_EQ(strip.contextMenu(100), nullptr); // no commands: no menu

    std::vector<std::pair<qsizetype, double>> speeds;
    std::vector<QString> calls;
    ClipCommands commands;
    commands.canSplit = [](qsizetype i) { return i == 1; };
    commands.split = [&](qsizetype i) { calls.push_back(QStringLiteral("split %1").arg(i)); };
    commands.duplicate = [&](qsizetype i) { calls.push_back(QStringLiteral("duplicate %1").arg(i)); };
    commands.delete_ = [&](qsizetype i) { calls.push_back(QStringLiteral("delete %1").arg(i)); };
    commands.speed = [&](qsizetype i, double s) { speeds.emplace_back(i, s); };
    commands.canDelete = false;
    strip.host.commands = commands;
    strip.host.current.clipList->operator[](1).speed = 2.0;

    const double gap = strip.timeline.clipRects()[0].right() + 2;
    EXPECT_EQ(strip.contextMenu(gap), nullptr); // the gap between the clips carries no menu
    QMenu* first = strip.contextMenu(100);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(titles(first), (QStringList{"Split at Playhead", "Duplicate Clip", "Speed", "—", "Delete Clip"}));
    EXPECT_FALSE(item(first, "Split at Playhead")->isEnabled());
    EXPECT_TRUE(item(first, "Duplicate Clip")->isEnabled());
    EXPECT_FALSE(item(first, "Delete Clip")->isEnabled());
    QMenu* speedMenu = item(first, "Speed")->menu();
    ASSERT_NE(speedMenu, nullptr);
    EXPECT_EQ(titles(speedMenu), (QStringList{"0.5×", "1×", "1.5×", "2×"}));
    // Without a speed the check mark is at 1×; every option stays enabled.
    for (QAction* option : speedMenu->actions()) {
        EXPECT_EQ(!option->icon().isNull(), option->text() == QStringLiteral("1×")) << option->text().toStdString();
        EXPECT_TRUE(option->isEnabled());
    }
    item(speedMenu, "1×")->trigger(); // the checked option still sets the speed
    item(first, "Duplicate Clip")->trigger();

    strip.host.commands->canDelete = true;
    QMenu* second = strip.contextMenu(gap + 60);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(item(second, "Split at Playhead")->isEnabled());
    EXPECT_TRUE(item(second, "Delete Clip")->isEnabled());
    QMenu* secondSpeeds = item(second, "Speed")->menu();
    EXPECT_FALSE(item(secondSpeeds, "2×")->icon().isNull());
    EXPECT_TRUE(item(secondSpeeds, "1×")->icon().isNull());
    item(secondSpeeds, "1×")->trigger();
    item(second, "Split at Playhead")->trigger();
    item(second, "Delete Clip")->trigger();

    EXPECT_EQ(speeds, (std::vector<std::pair<qsizetype, double>>{{0, 1.0}, {1, 1.0}}));
    EXPECT_EQ(calls, (std::vector<QString>{"duplicate 0", "split 1", "delete 1"}));
}

TEST(ClipTimeline, DimmingTheSpeedBadgeAndThumbnailsAreDrawn) {
    // A clip at speed 2 beside one at speed 1; thumbnails only for the first file.
    CadrionProject project = projectOfLengths({2, 3});
    project.clipList->operator[](0).speed = 2.0;
    Strip strip(project, 404);
    const QRectF firstCell = strip.timeline.clipRects()[0];
    const QPoint inFirst(int(firstCell.left() + 20), int(firstCell.top() + 10));
    // Before its thumbnails arrive a clip is a plain fill; they show as soon as they come.
    EXPECT_EQ(strip.timeline.grab().toImage().pixelColor(inFirst), QColor(0xF2, 0xF2, 0xF7));
    strip.host.thumbs.insert(QStringLiteral("clip-0.mov"), QList<QImage>(10, [] {
                                 QImage image(140, 300, QImage::Format_RGB32);
                                 image.fill(QColor(0, 160, 0));
                                 return image;
                             }()));
    emit strip.host.thumbnailsChanged();
    const QRectF first = strip.timeline.clipRects()[0];
    const QPoint inCell(int(first.left() + 20), int(first.top() + 10));
    // Active, the first clip shows its green thumbnail as it is.
    strip.host.moveTo(0);
    const QColor active = strip.timeline.grab().toImage().pixelColor(inCell);
    EXPECT_EQ(active, QColor(0, 160, 0));
    // With the second clip active the first is drawn at 0.75 over what lies behind.
    strip.host.moveTo(2);
    const QImage shot = strip.timeline.grab().toImage();
    const QColor dimmed = shot.pixelColor(inCell);
    EXPECT_GT(dimmed.red(), 20);
    EXPECT_GT(dimmed.green(), dimmed.red() + 60);
    // The badge: dark capsule at the bottom centre of the sped-up clip.
    const QColor badge = shot.pixelColor(int(first.center().x()), int(first.bottom() - 8));
    EXPECT_LT(badge.lightness(), 90);
}

TEST(ClipTimeline, TheSpeedBadgeNeedsMoreThan34PointsAndASingleClipIsNeverDimmed) {
    struct Case {
        int width;
        std::optional<double> speed;
        bool badge;
    };
    for (const Case& c : {Case{35, 2.0, true}, Case{34, 2.0, false}, Case{200, 1.0, false}, Case{200, {}, false}}) {
        SCOPED_TRACE(c.width);
        CadrionProject project;
        project.clipList = QList<Clip>{sourceClip(0, 4, c.speed)};
        Strip strip(project, c.width);
        strip.host.thumbs.insert(QStringLiteral("recording.mp4"), {[] {
                                     QImage image(140, 300, QImage::Format_RGB32);
                                     image.fill(Qt::white);
                                     return image;
                                 }()});
        emit strip.host.thumbnailsChanged();
        strip.host.moveTo(4); // the playhead at the far end, clear of the badge
        const QImage shot = strip.timeline.grab().toImage();
        const QRectF r = strip.timeline.clipRects()[0];
        // The badge's dark grey shows somewhere near the bottom (at 35 points mostly behind the handles).
        bool grey = false;
        for (int y = int(r.bottom()) - 18; y < int(r.bottom()) - 4; ++y)
            for (int x = 0; x < shot.width(); ++x) {
                const QColor px = shot.pixelColor(x, y);
                grey |= px.lightness() < 128 && std::abs(px.red() - px.blue()) < 12;
            }
        EXPECT_EQ(grey, c.badge);
        const QColor cell = shot.pixelColor(int(r.center().x()), int(r.top() + 8));
        EXPECT_EQ(cell, QColor(Qt::white)); // the one clip at full opacity
    }
}

TEST(ClipTimeline, AccessibilityReadsAndAdjustsThePlayheadAndTheHandles) {
    // 80 s in three clips; the playhead at 5 s in the second.
    CadrionProject project = projectOfLengths({4, 40, 36});
    project.clipList->operator[](1) = sourceClip(0, 40, 2.0, 100); // 20 s at speed 2
    project.clipList->operator[](2).end = 56;
    Strip strip(project, 600);
    strip.host.moveTo(5);
    QAccessibleInterface* a11y = QAccessible::queryAccessibleInterface(&strip.timeline);
    ASSERT_NE(a11y, nullptr);
    EXPECT_EQ(a11y->text(QAccessible::Name), QStringLiteral("Timeline"));
    EXPECT_EQ(a11y->text(QAccessible::Value), QStringLiteral("0:05 of 1:20, clip 2 of 3"));
    ASSERT_EQ(a11y->childCount(), 2);
    QAccessibleInterface* start = a11y->child(0);
    QAccessibleInterface* end = a11y->child(1);
    EXPECT_EQ(start->text(QAccessible::Name), QStringLiteral("Clip start"));
    EXPECT_EQ(end->text(QAccessible::Name), QStringLiteral("Clip end"));
    EXPECT_EQ(end->text(QAccessible::Value), QStringLiteral("0:40.0"));
    EXPECT_EQ(a11y->indexOfChild(end), 1);
    EXPECT_EQ(end->parent(), a11y);

    // A handle step is half a second of source, whatever the speed, and is no drag.
    end->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
    EXPECT_DOUBLE_EQ(strip.host.clip(1).end, 39.5);
    start->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
    EXPECT_DOUBLE_EQ(strip.host.clip(1).start, 0);
    EXPECT_TRUE(strip.host.trims.empty());
    EXPECT_FALSE(strip.host.log.contains(QStringLiteral("trimming on")));

    // The strip steps a second, clamped to the end margin.
    a11y->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_DOUBLE_EQ(strip.host.seeks.back(), 6);
    strip.host.moveTo(strip.host.current.editedDuration() - 0.03);
    a11y->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    EXPECT_DOUBLE_EQ(strip.host.seeks.back(), strip.host.current.editedDuration() - 0.05);
    strip.host.moveTo(0.4);
    a11y->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
    EXPECT_DOUBLE_EQ(strip.host.seeks.back(), 0);
}

TEST(ClipTimeline, AHostThatGoesAwayMidDragLeavesAnIdleStrip) {
    auto host = std::make_unique<FakeTimelineHost>(projectOfLengths({2, 3}));
    ClipTimeline timeline(host.get());
    timeline.resize(504, int(ClipTimeline::kHeight));
    timeline.show();
    QTest::mousePress(&timeline, Qt::LeftButton, {}, QPoint(8, int(kMid)));
    ASSERT_TRUE(timeline.drag());
    host.reset();
    EXPECT_FALSE(timeline.drag());
    QTest::mouseMove(&timeline, QPoint(60, int(kMid)));
    QTest::mouseRelease(&timeline, Qt::LeftButton, {}, QPoint(60, int(kMid)));
    EXPECT_TRUE(timeline.clipRects().isEmpty());
    timeline.grab(); // paints nothing, touches nothing
}
