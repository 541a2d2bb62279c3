/*
 * Drives a project store from import to redraw with generated movies and checks the thumbnails it
 * leaves behind. The fixture builds the store and installs the engine's drawing on it. Its
 * import() hands over a fresh movie and waits for the project. The tests then compare two results:
 * thumb.jpg in the project's folder and the reduced picture in the store's cache. The store
 * answers with futures, so each step waits through waitFor before looking at either.
 */
#include "Cadrion/engine/ProjectThumbnails.h"
#include "Cadrion/model/Defaults.h"
#include "Cadrion/store/EngineThumbnails.h"
#include "Cadrion/store/ProjectStore.h"
#include "ExporterFixtures.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QImageReader>
#include <QMutex>

using namespace brisma;
using namespace brisma::test;

namespace {

// Polls instead of blocking on the future, so that work queued for this thread can still run. Each
// round handles events for at most 20 ms before the two-minute deadline is looked at again. False
// means the time ran out.
template <typename F> bool waitFor(const F& future) {
    QDeadlineTimer deadline(120000);
    while (!future.isFinished() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // One more round after the end delivers what finishing the future has queued, before the
    // caller checks results.
    QCoreApplication::processEvents();
    return future.isFinished();
}

// A missing file and an empty one both give an empty array, so a test that compares contents first
// asserts that there are some.
QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class ThumbnailsTest : public ExporterTest {
protected:
    // The store stands on the base fixture's home folder: the base is set up before it and taken
    // down after it.
    void SetUp() override {
        ExporterTest::SetUp();
        store = std::make_unique<ProjectStore>(ProjectStore::Locations{home.path(), {}});
        installEngineThumbnails(*store);
    }
    void TearDown() override {
        store.reset();
        ExporterTest::TearDown();
    }
    // Numbers the movies, so two imports in one test become import-1.mp4 and import-2.mp4. A
    // failure is recorded with EXPECT, since ASSERT cannot be used in a function that returns a
    // value, and the caller then gets a default project.
    CadrionProject import(const MovieSpec& recipe) {
        const QString movie = makeMovie(tempFolder(), QStringLiteral("import-%1.mp4").arg(++imports), recipe);
        auto future = store->importRecording(MovieSource::handedOver(movie));
        EXPECT_TRUE(waitFor(future));
        const auto p = future.result().project;
        EXPECT_TRUE(p);
        return p ? *p : CadrionProject{};
    }
    QString thumbPath(const CadrionProject& p) const { return store->folder(p.id) + "/thumb.jpg"; }

    std::unique_ptr<ProjectStore> store;
    int imports = 0;
};

TEST_F(ThumbnailsTest, AnImportedStoryProjectGetsItsCanvasAsThumbnail) {
    const CadrionProject p = import({.width = 236, .height = 512, .seconds = 1, .fill = QColor(220, 40, 40)});
    ASSERT_EQ(p.aspect, CanvasAspect::Story);
    const QImage file(thumbPath(p));
    ASSERT_FALSE(file.isNull());
    // The long side is 720. 720 * 9 / 16 is 405, and the picture is 406 wide.
    EXPECT_EQ(file.size(), QSize(406, 720));
    EXPECT_EQ(store->thumbnails().cached(p.id).size(), QSize(144, 256)); // kept reduced
    keepPicture(file, "exporter-thumbnail.png");
    // The recording's red in the middle of the screen; the corner is background, not black.
    const QColor screen = colourAt(file, QPointF(203, 250), 4);
    // The limits are loose because the fill of 220, 40, 40 has passed through a movie and a JPEG,
    // which both shift colours a little.
    EXPECT_GT(screen.red(), 180);
    EXPECT_LT(screen.green(), 90);
    EXPECT_EQ(QImageReader(thumbPath(p)).format(), "jpeg");
}

TEST_F(ThumbnailsTest, ThumbnailsAreDrawnAtTheTimeRuleCentredAndUnzoomed) {
    QMutex mutex;
    QList<double> times;
    // Wraps the real drawing to note the time of each request. The lock covers only the list, as
    // the renderer may run on another thread, and drawing goes on outside it.
    store->setThumbnailRenderer([&](const ThumbnailRequest& r) {
        {
            QMutexLocker lock(&mutex);
            times << r.time;
        }
        EXPECT_FALSE(r.project.deviceX);
        EXPECT_TRUE(r.project.zooms.isEmpty());
        return ProjectThumbnails::draw(r.project, r.time, r.size, r.projectFolder);
    });
    CadrionProject p = import({.seconds = 1});
    // The expected times fit the smaller of 0.6 s and half the timeline: 10 s gives 0.6, 0.8 s
    // gives 0.4 and 0.1 s gives 0.05.
    const std::pair<Clip, double> cases[] = {
        {clip(CadrionProject::kRecordingFile, 0, 1, 0.1), 0.6}, // 10 s of edited timeline
        {clip(CadrionProject::kRecordingFile, 0, 0.8), 0.4},
        {clip(CadrionProject::kRecordingFile, 0, 0.05), 0.05}, // the shortest timeline, 0.1 s
    };
    for (const auto& [c, time] : cases) {
        p.clipList = QList<Clip>{c};
        // The project itself is off centre and zoomed, so the checks in the renderer fail if the
        // store passes either on.
        p.deviceX = 0.3;
        p.zooms = {zoom(0, 1, 2)};
        p.aspect = CanvasAspect::Wide;
        ASSERT_TRUE(waitFor(store->refreshThumbnail(p)));
        QMutexLocker lock(&mutex);
        EXPECT_NEAR(times.last(), time, 1e-9);
    }
    EXPECT_EQ(QImage(thumbPath(p)).size(), QSize(720, 406));
}

TEST_F(ThumbnailsTest, AMissingRecordingKeepsTheOldThumbnail) {
    const CadrionProject p = import({.seconds = 1});
    const QByteArray before = contents(thumbPath(p));
    ASSERT_FALSE(before.isEmpty());
    const QImage shown = store->thumbnails().cached(p.id);
    ASSERT_TRUE(QFile::remove(store->folder(p.id) + "/" + CadrionProject::kRecordingFile));
    CadrionProject changed = p;
    // A new background would change the picture, so equal bytes afterwards show that nothing was
    // redrawn.
    changed.background = QStringLiteral("#000000");
    ASSERT_TRUE(waitFor(store->refreshThumbnail(changed)));
    EXPECT_EQ(contents(thumbPath(p)), before);
    EXPECT_EQ(store->thumbnails().cached(p.id), shown);
}

TEST_F(ThumbnailsTest, TheOneTimeRemakingSetsItsFlagEvenAfterFailures) {
    const CadrionProject good = import({.seconds = 1});
    const CadrionProject broken = import({.seconds = 1});
    QFile junk(store->folder(broken.id) + "/" + CadrionProject::kRecordingFile);
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly | QIODevice::Truncate));
    junk.write("no longer a movie");
    junk.close();
    QFile::remove(thumbPath(good));
    const QByteArray brokenThumb = contents(thumbPath(broken));

    // Without the flag the store behaves as if the remaking had never run here.
    Defaults::standard().remove("thumbnailsKeepShape");
    ASSERT_TRUE(waitFor(store->regenerateThumbnailsIfNeeded()));
    EXPECT_TRUE(Defaults::standard().boolValue("thumbnailsKeepShape").value_or(false));
    EXPECT_EQ(QImage(thumbPath(good)).size(), QSize(406, 720)) << "redrawn";
    EXPECT_EQ(contents(thumbPath(broken)), brokenThumb) << "kept";

    // Deleting the file again shows the flag at work: a second pass would bring it back.
    QFile::remove(thumbPath(good));
    ASSERT_TRUE(waitFor(store->regenerateThumbnailsIfNeeded()));
    EXPECT_FALSE(QFile::exists(thumbPath(good))) << "done once per installation";
}
