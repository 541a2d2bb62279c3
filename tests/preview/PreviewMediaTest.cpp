// The preview player and stage on the real media layer: a project folder with a recording made at test
// time, built, played and drawn by the engine.

#include "Cadrion/engine/ProjectFiles.h"
#include "Cadrion/kit/Motion.h"
#include "Cadrion/model/Fonts.h"
#include "Cadrion/model/Identifiers.h"
#include "Cadrion/preview/MediaPreviewBackend.h"
#include "Cadrion/preview/PreviewPlayer.h"
#include "Cadrion/preview/PreviewStage.h"
#include "media/MovieFixtures.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

namespace brisma {
namespace {

// Waits twice as long as the media tests by default, since whole projects are built and drawn
// here. Events run meanwhile, because the preview's results arrive through the event loop.
bool waitUntil(const std::function<bool()>& done, int ms = 20000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

// Saves a picture of the widget for a person to look at, only when BRISMA_SHOTS names a folder.
// Without it the tests check the same things and write nothing.
void shoot(QWidget& widget, const QString& name) {
    const QString folder = qEnvironmentVariable("BRISMA_SHOTS");
    if (folder.isEmpty()) return;
    QDir().mkpath(folder);
    widget.grab().save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

class PreviewMediaTest : public ::testing::Test {
protected:
    // Lays out a project on disk as the engine looks for it: a folder named by the project's id,
    // holding recording.mp4, inside the folder given to ProjectFiles. The movie must exist before
    // a test calls load().
    void SetUp() override {
        registerFonts();
        project.name = QStringLiteral("Preview");
        project.duration = 2;
        project.trimEnd = 2;
        project.background = QStringLiteral("deep-wave");
        const QString folder = dir.filePath(QStringLiteral("Projects/") + uuidString(project.id));
        QDir().mkpath(folder);
        const QString movie =
            test::makeMovie(folder, QStringLiteral("recording.mp4"),
                            {.width = 590, .height = 1278, .fps = 30, .seconds = 2, .tone = true});
        ASSERT_FALSE(movie.isEmpty());
        ProjectFiles::setProjectsFolder(dir.filePath(QStringLiteral("Projects")));
        Player::Options options;
        options.silent = true;
        preview = std::make_unique<PreviewPlayer>(std::make_unique<MediaPreviewBackend>(options));
    }

    void load() {
        preview->load(project);
        // An error ends the wait too, so a failed build is reported with its message instead of
        // running into the timeout.
        ASSERT_TRUE(waitUntil([&] { return preview->isReady() || preview->errorMessage(); }));
        ASSERT_FALSE(preview->errorMessage()) << preview->errorMessage()->toStdString();
    }

    // Declared before preview and so destroyed after it: the recording stays on disk for as long
    // as the player may read it.
    QTemporaryDir dir;
    CadrionProject project;
    std::unique_ptr<PreviewPlayer> preview;
};

TEST_F(PreviewMediaTest, LoadsPlaysToTheEndAndShowsFrames) {
    load();
    EXPECT_EQ(preview->duration(), 2);
    EXPECT_EQ(preview->renderSize(), QSize(720, 1280));
    ASSERT_TRUE(waitUntil([&] { return !preview->poster().isNull(); }));
    EXPECT_EQ(std::max(preview->poster().width(), preview->poster().height()), 1000);
    ASSERT_TRUE(waitUntil([&] { return !preview->currentFrame().isNull(); }));
    EXPECT_EQ(preview->currentFrame().size(), QSize(720, 1280));
    ASSERT_TRUE(preview->box()->lastSource()) << "the compositor drew from the box";

    // Leaves half a second to play.
    preview->seek(1.5);
    preview->play();
    EXPECT_TRUE(preview->isPlaying());
    double seen = 0;
    ASSERT_TRUE(waitUntil([&] {
        // Keeps the highest time seen while waiting, since by the end the playhead rests at 2 and
        // no longer tells whether it moved on the way.
        seen = std::max(seen, preview->time());
        return !preview->isPlaying();
    }));
    EXPECT_GT(seen, 1.5) << "the playhead moved with playback";
    EXPECT_EQ(preview->time(), 2);
}

TEST_F(PreviewMediaTest, StageShowsTheVideoAndAStillMove) {
    // Created before load(), so the stage also goes through the change from empty to ready.
    PreviewStage stage(preview.get());
    stage.setShowsPlayBadge(true);
    stage.setShowsTimecode(true);
    stage.resize(420, 640);
    stage.show();
    load();
    ASSERT_TRUE(waitUntil([&] { return !preview->currentFrame().isNull(); }));
    preview->seek(0.8);
    waitUntil([] { return false; }, 300);
    EXPECT_TRUE(stage.isPlayBadgeShown());
    shoot(stage, QStringLiteral("stage-ready"));
    if (!qEnvironmentVariableIsEmpty("BRISMA_SHOTS")) {
        QPalette dark = stage.palette();
        dark.setColor(QPalette::Window, QColor(30, 30, 30));
        dark.setColor(QPalette::WindowText, Qt::white);
        QWidget room;
        room.setPalette(dark);
        room.setAutoFillBackground(true);
        room.resize(420, 640);
        stage.setParent(&room);
        room.show();
        waitUntil([] { return false; }, 100);
        shoot(room, QStringLiteral("stage-ready-dark"));
        // The stage is a local, but a Qt parent deletes its children. It has to leave room before
        // room goes out of scope. Changing the parent hides a widget, hence the show() after it.
        stage.setParent(nullptr);
        stage.show();
    }

    // A turn while paused runs over the still frame and ends on the player's own frame.
    CadrionProject turned = project;
    turned.setLandscape(true);
    preview->playTurnMove(turned, 90);
    // The move is set up at once, while its first picture comes later from the renderer.
    ASSERT_TRUE(preview->still());
    ASSERT_TRUE(waitUntil([&] { return !preview->moveFrame().isNull(); }));
    // Waits long enough for the picture to be taken in the middle of the turn.
    waitUntil([] { return false; }, 450);
    shoot(stage, QStringLiteral("stage-turning"));
    ASSERT_TRUE(waitUntil([&] { return !preview->still(); }));
    EXPECT_TRUE(preview->moveFrame().isNull());
    EXPECT_FALSE(preview->isPlaying());

    // A change of canvas covers the frame, blurred, while the preview reloads.
    CadrionProject wide = turned;
    wide.aspect = CanvasAspect::Wide;
    preview->update(wide, false);
    stage.setAspect(16.0 / 9);
    // Checked before events run again, so the cover must be set within update() itself.
    EXPECT_FALSE(preview->reframe().isNull());
    shoot(stage, QStringLiteral("stage-reframe"));
    ASSERT_TRUE(waitUntil([&] { return preview->isReady() && preview->reframe().isNull(); }));
    EXPECT_EQ(preview->renderSize(), QSize(1280, 720));
    // Lets the cover finish fading before the picture is taken.
    waitUntil([] { return false; }, 1000);
    shoot(stage, QStringLiteral("stage-wide"));
}

} // namespace
} // namespace brisma
