// The preview stage over a scripted player: its card, layers, badge, time code, taps and failure card.

#include "Cadrion/preview/PreviewStage.h"

#include "Cadrion/kit/Motion.h"
#include "Cadrion/preview/PlayerSurface.h"
#include "Cadrion/preview/PreviewPlayer.h"
#include "preview/FakeBackend.h"

#include <QAbstractButton>
#include <QDir>
#include <QPainter>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace brisma {
namespace {

using test::FakeBackend;
using test::picture;

// The trim ends at the full duration, so the tail stays uncut: 83.2 gives the total of 1:23 that
// the time code test expects.
CadrionProject project(double seconds) {
    CadrionProject p;
    p.duration = seconds;
    p.trimEnd = seconds;
    return p;
}

// Saves what a test drew when BRISMA_SHOTS names a folder, to be looked at.
void shoot(QWidget& widget, const QString& name) {
    const QString folder = qEnvironmentVariable("BRISMA_SHOTS");
    if (folder.isEmpty()) return;
    // Saving an image does not create folders, so missing ones, parents included, are made first;
    // an existing folder is fine.
    QDir().mkpath(folder);
    widget.grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// Members are destroyed in reverse order, so the stage goes before the player it points to. The
// backend belongs to the player, and fake is a borrowed pointer that is valid only while preview
// lives.
class PreviewStageTest : public ::testing::Test {
protected:
    PreviewStageTest() {
        auto backend = std::make_unique<FakeBackend>();
        // Taken before the move, which empties backend but leaves the object at the same address.
        fake = backend.get();
        preview = std::make_unique<PreviewPlayer>(std::move(backend));
        stage = std::make_unique<PreviewStage>(preview.get());
        stage->resize(400, 600);
        stage->show();
    }
    // Brings the player to its ready state: the newest build succeeds, then the outstanding seeks
    // complete. load must already have queued that build, or there would be no last index to
    // finish.
    void ready(const CadrionProject& p) {
        preview->load(p);
        fake->finishBuild(fake->builds.size() - 1, true);
        fake->completeSeeks();
    }
    QImage shot() { return stage->grab().toImage(); }

    FakeBackend* fake = nullptr;
    std::unique_ptr<PreviewPlayer> preview;
    std::unique_ptr<PreviewStage> stage;
};

TEST(PreviewStageSize, CardIsTheLargestCanvasRectangleInTheRoom) {
    // Aspect is width over height. In a 400 by 300 room a 9:16 card is limited by height: 300 * 9
    // / 16 = 168.75 wide. A room with a zero or negative side gives an empty card, not a negative
    // one.
    const struct {
        QSizeF room;
        double aspect;
        QSizeF card;
    } cases[] = {
        {{400, 300}, 9.0 / 16, {168.75, 300}},
        {{300, 1000}, 16.0 / 9, {300, 168.75}},
        {{160, 90}, 16.0 / 9, {160, 90}},
        {{0, 300}, 1, {0, 0}},
        {{300, -1}, 1, {0, 0}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PreviewStage::cardSize(c.room, c.aspect), c.card)
            << c.room.width() << "×" << c.room.height();
}

TEST(PlayerSurfaceFit, FitsTheWholeFrameLetterboxed) {
    // The long side fills the 100 units and the short one becomes 100 * 720 / 1280 = 56.25, which
    // leaves (100 - 56.25) / 2 = 21.875 on either side.
    EXPECT_EQ(PlayerSurface::fittedRect({1280, 720}, QRectF(0, 0, 100, 100)), QRectF(0, 21.875, 100, 56.25));
    EXPECT_EQ(PlayerSurface::fittedRect({720, 1280}, QRectF(0, 0, 100, 100)), QRectF(21.875, 0, 56.25, 100));
    PlayerSurface surface;
    surface.resize(50, 50);
    const QImage drawn = surface.grab().toImage();
    EXPECT_EQ(qAlpha(drawn.pixel(25, 25)), 0) << "transparent without a player";
}

TEST_F(PreviewStageTest, NotReadyShowsLoadingAndTakesNoTaps) {
    QSignalSpy taps(stage.get(), &PreviewStage::tapped);
    auto* overlay = new QWidget;
    stage->setOverlay(overlay);
    // Badge and time code are switched on beforehand, so their absence below comes from the player
    // not being ready and not from the settings.
    stage->setShowsPlayBadge(true);
    stage->setShowsTimecode(true);
    preview->load(project(3));
    EXPECT_TRUE(stage->isLoadingShown());
    EXPECT_FALSE(stage->isPlayBadgeShown());
    EXPECT_FALSE(stage->isTimecodeShown());
    EXPECT_FALSE(overlay->isVisible());
    // Aimed at the card's centre, so a missing tap cannot be blamed on a click that went wide.
    QTest::mouseClick(stage.get(), Qt::LeftButton, {}, stage->cardRect().center().toPoint());
    EXPECT_EQ(taps.count(), 0);
    shoot(*stage, QStringLiteral("stage-loading"));

    // The build is still unfinished here; a poster alone is enough to end the loading display.
    fake->finishRender(fake->posters, 0, picture(QColor(40, 90, 160), QSize(90, 160)));
    EXPECT_FALSE(stage->isLoadingShown()) << "the poster stands in";
}

TEST_F(PreviewStageTest, ReadyShowsOverlayBadgeAndTimecode) {
    // The setting is static and outlives the fixture, so the last line puts it back for the tests
    // that follow.
    Motion::setReduceMotion(true);
    auto* overlay = new QWidget;
    stage->setOverlay(overlay);
    stage->setShowsPlayBadge(true);
    stage->setShowsTimecode(true);
    ready(project(83.2));
    // Seconds are cut, not rounded: 7.9 reads 0:07 where rounding would give 0:08, and 83.2 reads
    // 1:23.
    preview->seek(7.9);
    EXPECT_EQ(stage->timecodeText(), QStringLiteral("0:07 / 1:23"));
    EXPECT_TRUE(stage->isTimecodeShown());
    EXPECT_TRUE(overlay->isVisible());
    EXPECT_EQ(overlay->geometry(), stage->cardRect().toRect());
    EXPECT_TRUE(stage->isPlayBadgeShown());
    // The search takes a button of whatever name but skips those nested deeper; the accessible
    // name then confirms that it is the badge.
    auto* badge = stage->findChild<QAbstractButton*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_TRUE(badge);
    EXPECT_EQ(badge->accessibleName(), QStringLiteral("Play"));
    badge->click();
    EXPECT_TRUE(preview->isPlaying());
    EXPECT_EQ(fake->plays, 1);
    EXPECT_FALSE(stage->isPlayBadgeShown());
    preview->togglePlay();
    EXPECT_TRUE(stage->isPlayBadgeShown());
    Motion::setReduceMotion(false);
}

TEST_F(PreviewStageTest, TapsReportCardPointsAndSize) {
    ready(project(3));
    QSignalSpy taps(stage.get(), &PreviewStage::tapped);
    const QRectF card = stage->cardRect();
    // The height limits the card: 600 * 9 / 16 = 337.5, less than the 400 available, so a strip
    // beside it is left for the outside click.
    ASSERT_EQ(card.size(), QSizeF(337.5, 600));
    const QPoint inside = card.topLeft().toPoint() + QPoint(10, 20);
    QTest::mouseClick(stage.get(), Qt::LeftButton, {}, inside);
    QTest::mouseClick(stage.get(), Qt::LeftButton, {}, QPoint(1, 300)); // outside the card
    // A QRectF's right and bottom are position plus size, so truncating lands on the edge or just
    // inside it, and such a click must still count.
    const QPoint corner(int(card.right()), int(card.bottom()));
    QTest::mouseClick(stage.get(), Qt::LeftButton, {}, corner);
    // Stops here on a wrong count, because the lines below index both entries.
    ASSERT_EQ(taps.count(), 2);
    // Measured from the unrounded corner. A centred card would start at x = 31.25, which toPoint
    // makes 31, so the reported x would be 9.75 and not 10.
    EXPECT_EQ(taps[0][0].toPointF(), QPointF(inside) - card.topLeft());
    EXPECT_EQ(taps[0][1].toSizeF(), card.size());
    EXPECT_EQ(taps[1][0].toPointF(), QPointF(corner) - card.topLeft());
}

TEST_F(PreviewStageTest, FailureCardRetriesTheRequestedProject) {
    // Nothing was ever requested: the button does nothing.
    auto backend = std::make_unique<FakeBackend>();
    FakeBackend* empty = backend.get();
    PreviewPlayer idle(std::move(backend));
    PreviewStage idleStage(&idle);
    auto* retry = idleStage.findChild<QAbstractButton*>(QStringLiteral("tryAgain"));
    ASSERT_TRUE(retry);
    EXPECT_EQ(retry->accessibleName(), QStringLiteral("Load preview again"));
    retry->click();
    // Runs queued work first, so that a build requested late would still be caught by the next
    // check.
    FakeBackend::drain();
    EXPECT_TRUE(empty->builds.empty());

    preview->load(project(3));
    QImage poster(360, 640, QImage::Format_ARGB32_Premultiplied);
    {
        // The inner braces end the painter before the poster is handed on.
        QPainter p(&poster);
        QLinearGradient g(0, 0, 360, 640);
        g.setColorAt(0, QColor(40, 80, 200));
        g.setColorAt(1, QColor(110, 50, 180));
        p.fillRect(poster.rect(), g);
    }
    // With the poster in place first, the test shows that a failed build still brings up the
    // failure card.
    fake->finishRender(fake->posters, 0, poster);
    fake->finishBuild(0, false);
    EXPECT_TRUE(stage->isErrorShown());
    EXPECT_FALSE(stage->isLoadingShown());
    shoot(*stage, QStringLiteral("stage-error"));
    // The project is not passed in again: the stage's button alone must lead to a second build,
    // and the card goes while that build is pending.
    stage->findChild<QAbstractButton*>(QStringLiteral("tryAgain"))->click();
    FakeBackend::drain();
    EXPECT_EQ(fake->builds.size(), 2u);
    EXPECT_FALSE(stage->isErrorShown());
}

TEST_F(PreviewStageTest, ScrubImageLiesOverTheMoveFrameWithRoundedCorners) {
    ready(project(30));
    // Each layer has its own colour, so the centre pixel tells which is on top: red for the box's
    // source, green for the move's still, blue for the scrub image.
    preview->box()->setSource({Picture::fromImage(picture(Qt::red)), std::nullopt, 1});
    preview->playTurnMove(project(30), 90);
    FakeBackend::drain();
    fake->finishRender(fake->stills, 0, picture(QColor(0, 200, 0)));
    const QPoint centre = stage->cardRect().center().toPoint();
    EXPECT_EQ(QColor(shot().pixel(centre)), QColor(0, 200, 0));
    preview->setScrubImage(picture(QColor(0, 0, 220)));
    const QImage drawn = shot();
    EXPECT_EQ(QColor(drawn.pixel(centre)), QColor(0, 0, 220));
    // One pixel in from the corner is within the square card but outside its rounded outline.
    const QPoint corner = stage->cardRect().topLeft().toPoint() + QPoint(1, 1);
    EXPECT_NE(QColor(drawn.pixel(corner)), QColor(0, 0, 220)) << "the corner is cut";
}

} // namespace
} // namespace brisma
