// Thousands of projects: documents read off the GUI thread, pictures read only when shown and kept in a
// bounded cache, drawings of one project in the order they were asked for, and a one-time pass that goes
// on where it stopped.
#include "StoreTestSupport.h"

#include "Cadrion/store/ThumbnailCache.h"

#include <QImageReader>
#include <QMutex>
#include <QSemaphore>
#include <QThread>
#include <algorithm>
#include <atomic>

using namespace brisma;
using namespace brisma::test;

namespace {

QImage solid(QSize size, QColor color) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    return image;
}

QColor colourOf(const QString& path) {
    return QImage(path).pixelColor(4, 4);
}

bool near(QColor a, QColor b) {
    return std::abs(a.red() - b.red()) < 24 && std::abs(a.green() - b.green()) < 24 &&
           std::abs(a.blue() - b.blue()) < 24;
}

// A renderer whose drawings the test holds and lets go. Each drawing notes when it starts and ends; one
// named project can be made to wait in the middle of its drawing until released.
struct HeldRenderer {
    QMutex mutex;
    QStringList events;
    QString holdName;
    QSemaphore held, release;

    ThumbnailRenderer function() {
        return [this](const ThumbnailRequest& r) {
            const QString name = r.project.name;
            note(name + " starts");
            if (name == holdName) {
                held.release();
                release.acquire();
            }
            note(name + " ends");
            return solid(r.size, QColor(name.section(u' ', -1)));
        };
    }
    void note(const QString& event) {
        QMutexLocker lock(&mutex);
        events << event;
    }
    QStringList seen() {
        QMutexLocker lock(&mutex);
        return events;
    }
};

} // namespace

// Refreshes of one project asked for while one draws wait for it, and only the newest of them is drawn: the
// file and the picture end with the newest value however long the older drawing takes.
TEST_F(StoreTest, RefreshesOfOneProjectEndWithTheNewestPicture) {
    CadrionProject p = projectNamed("take red", 1);
    writeProject(p);
    ProjectStore store(locations);
    HeldRenderer renderer;
    renderer.holdName = "take red";
    store.setThumbnailRenderer(renderer.function());

    QFuture<void> first = store.refreshThumbnail(p);
    ASSERT_TRUE(renderer.held.tryAcquire(1, 30000)); // the first drawing is under way, and waits
    p.name = "take lime";
    QFuture<void> second = store.refreshThumbnail(p);
    p.name = "take blue";
    QFuture<void> third = store.refreshThumbnail(p);
    renderer.release.release();
    ASSERT_TRUE(waitFor(first));
    ASSERT_TRUE(waitFor(second));
    ASSERT_TRUE(waitFor(third));

    // The middle one was replaced while it waited; nothing of one project ever drew side by side.
    EXPECT_EQ(renderer.seen(), (QStringList{"take red starts", "take red ends", "take blue starts", "take blue ends"}));
    EXPECT_TRUE(near(colourOf(projectFolder(p.id) + "/thumb.jpg"), Qt::blue));
    EXPECT_TRUE(near(store.thumbnails().cached(p.id).pixelColor(4, 4), Qt::blue));
}

// A project deleted while its picture is being drawn gets no picture back, and its folder is not made again.
TEST_F(StoreTest, ADeletedProjectsDrawingComesBackToNothing) {
    const CadrionProject p = projectNamed("gone red", 1);
    writeProject(p);
    ProjectStore store(locations);
    HeldRenderer renderer;
    renderer.holdName = "gone red";
    store.setThumbnailRenderer(renderer.function());

    QFuture<void> refresh = store.refreshThumbnail(p);
    ASSERT_TRUE(renderer.held.tryAcquire(1, 30000));
    store.remove(p.id);
    renderer.release.release();
    ASSERT_TRUE(waitFor(refresh));
    QDeadlineTimer settle(30000);
    while (!renderer.seen().contains("gone red ends") && !settle.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QCoreApplication::processEvents();
    EXPECT_FALSE(store.thumbnails().contains(p.id));
    EXPECT_FALSE(QFileInfo::exists(projectFolder(p.id)));
}

// A store goes only after the drawing it has under way: the application may end right after, and a worker
// still writing the picture would run on into what is being unloaded.
TEST_F(StoreTest, AStoreGoesOnlyAfterItsDrawingUnderWay) {
    const CadrionProject p = projectNamed("last red", 1);
    writeProject(p);
    QSemaphore started, release;
    std::atomic<bool> ended{false};
    {
        ProjectStore store(locations);
        store.setThumbnailRenderer([&](const ThumbnailRequest& r) {
            started.release();
            release.acquire();
            QThread::msleep(50); // still drawing while the store is destroyed
            ended = true;
            return solid(r.size, Qt::red);
        });
        store.refreshThumbnail(p);
        ASSERT_TRUE(started.tryAcquire(1, 30000));
        release.release();
    }
    EXPECT_TRUE(ended);
}

// The one-time pass, cut short by the end of the application, draws at the next start only what it had not
// drawn yet, newest first, and then counts as done.
TEST_F(StoreTest, TheOneTimePassGoesOnWhereItStopped) {
    QStringList drawnOrder;
    for (int i = 0; i < 5; ++i) {
        const CadrionProject p = projectNamed(QStringLiteral("p%1 gray").arg(i), 10 - i); // p0 is the newest
        writeProject(p);
        touch(projectFolder(p.id) + "/recording.mp4");
    }
    Defaults::standard().remove(ProjectStore::kKeepShapeKey);
    {
        HeldRenderer first; // outlives the drawing it holds, which ends after the store has gone
        {
            ProjectStore store(locations);
            first.holdName = "p2 gray"; // the application ends while the third is drawn
            store.setThumbnailRenderer(first.function());
            store.regenerateThumbnailsIfNeeded();
            QDeadlineTimer deadline(30000);
            while (!first.held.tryAcquire(1, 10) && !deadline.hasExpired())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            QCoreApplication::processEvents();
            EXPECT_EQ(first.seen().filter("starts"), (QStringList{"p0 gray starts", "p1 gray starts", "p2 gray starts"}));
            first.release.release(); // its result comes to a store that is gone
        }
        QDeadlineTimer deadline(30000);
        while (!first.seen().contains("p2 gray ends") && !deadline.hasExpired())
            QThread::msleep(5);
    }
    EXPECT_NE(Defaults::standard().boolValue(ProjectStore::kKeepShapeKey), true);

    ProjectStore store(locations);
    HeldRenderer renderer;
    store.setThumbnailRenderer(renderer.function());
    ASSERT_TRUE(waitFor(store.regenerateThumbnailsIfNeeded()));
    EXPECT_EQ(renderer.seen().filter("starts"), (QStringList{"p2 gray starts", "p3 gray starts", "p4 gray starts"}));
    EXPECT_EQ(Defaults::standard().boolValue(ProjectStore::kKeepShapeKey), true);
    EXPECT_FALSE(Defaults::standard().contains(ProjectStore::kKeepShapeResumeKey));
}

// Pictures are read when asked for, at a reduced size, and the cache keeps a bounded number of them: the
// ones used least lately go, and are read again when asked for once more.
TEST_F(StoreTest, TheThumbnailCacheIsBoundedAndReadsAgainWhatWentOut) {
    const int count = ThumbnailCache::kCapacity + 40;
    QList<QUuid> ids;
    for (int i = 0; i < count; ++i) {
        const CadrionProject p = projectNamed(QString::number(i), i);
        writeProject(p);
        ASSERT_TRUE(solid({406, 720}, Qt::darkGreen).save(projectFolder(p.id) + "/thumb.jpg"));
        ids << p.id;
    }
    ProjectStore store(locations);
    ThumbnailCache& cache = store.thumbnails();
    EXPECT_EQ(cache.size(), 0);
    for (const QUuid& id : ids) {
        const QImage shown = shownPicture(store, id);
        ASSERT_EQ(shown.size(), QSize(144, 256));
        EXPECT_LE(cache.size(), ThumbnailCache::kCapacity);
    }
    EXPECT_EQ(cache.size(), ThumbnailCache::kCapacity);
    EXPECT_FALSE(cache.contains(ids.first()));
    EXPECT_TRUE(cache.contains(ids.last()));

    // In use keeps a picture in: the first of the kept ones, used again, outlives the next one read.
    const QUuid firstKept = ids[count - ThumbnailCache::kCapacity];
    cache.picture(firstKept);
    EXPECT_FALSE(shownPicture(store, ids.first()).isNull());
    EXPECT_TRUE(cache.contains(firstKept));
    EXPECT_FALSE(cache.contains(ids[count - ThumbnailCache::kCapacity + 1]));
}

// The sync writes a new "thumb.jpg": the next look reads it; one that holds no picture leaves the old one.
TEST_F(StoreTest, ARemoteThumbnailIsReadAgainWhenNextShown) {
    const CadrionProject p = projectNamed("remote", 1);
    writeProject(p);
    const QString thumb = projectFolder(p.id) + "/thumb.jpg";
    ASSERT_TRUE(solid({90, 160}, Qt::red).save(thumb));
    ProjectStore store(locations);
    ASSERT_TRUE(near(shownPicture(store, p.id).pixelColor(4, 4), Qt::red));

    // Shown while the new file is read, then replaced.
    auto lookAgain = [&] {
        store.thumbnails().picture(p.id);
        QDeadlineTimer deadline(10000);
        while (store.thumbnails().isReading(p.id) && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        return store.thumbnails().cached(p.id).pixelColor(4, 4);
    };
    ASSERT_TRUE(solid({90, 160}, Qt::blue).save(thumb));
    store.applyRemote(p);
    EXPECT_TRUE(near(lookAgain(), Qt::blue));

    touch(thumb, "not a picture");
    store.applyRemote(p);
    EXPECT_TRUE(near(lookAgain(), Qt::blue));
}

// Loading in the background: the list fills when the documents are read; saves and removals made
// meanwhile stand, and an import waits for the list to pick its name.
TEST_F(StoreTest, BackgroundLoadingKeepsWhatHappenedMeanwhile) {
    QList<CadrionProject> onDisk;
    for (int i = 0; i < 300; ++i) {
        onDisk << projectNamed(i == 0 ? ProjectStore::kRecordingName : QStringLiteral("p%1").arg(i), i);
        writeProject(onDisk.last());
    }
    ProjectStore store(locations, ProjectStore::Loading::inBackground);
    bool loaded = store.isLoaded();
    QObject::connect(&store, &ProjectStore::loaded, [&] { loaded = true; });

    CadrionProject renamed = onDisk[5];
    renamed.name = "renamed";
    const StoreOutcome saved = store.save(renamed);
    EXPECT_TRUE(saved) << saved.failure.toStdString();
    const StoreOutcome removed = store.remove(onDisk[7].id);
    EXPECT_TRUE(removed) << removed.failure.toStdString();
    const CadrionProject fresh = projectNamed("fresh", 1);
    QDir().mkpath(projectFolder(fresh.id)); // as an import or a copy makes it
    const StoreOutcome made = store.save(fresh);
    EXPECT_TRUE(made) << made.failure.toStdString();
    const QString movie = Movies::copy(Movies::shared().portrait, home.filePath("m.mp4"));
    QFuture<ImportResult> import = store.importRecording(MovieSource::handedOver(movie));

    QDeadlineTimer deadline(60000);
    while (!loaded && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(store.isLoaded());
    ASSERT_TRUE(waitFor(import));
    ASSERT_TRUE(import.result()) << import.result().failure.toStdString();
    EXPECT_EQ(import.result().project->name, ProjectStore::kRecordingName + " 2");

    const QList<CadrionProject>& listed = store.projects();
    EXPECT_EQ(listed.size(), 300 - 1 + 2);
    EXPECT_EQ(listed[0].id, import.result().project->id);
    EXPECT_EQ(listed[1].id, fresh.id);
    EXPECT_EQ(store.project(renamed.id)->name, "renamed");
    EXPECT_FALSE(store.project(onDisk[7].id));
    EXPECT_FALSE(QFileInfo::exists(projectFolder(onDisk[7].id)));
    EXPECT_EQ(listed.last().id, onDisk[0].id);
}
