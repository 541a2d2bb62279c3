#include "Cadrion/model/BackgroundPresets.h"
#include "Cadrion/model/BezelInfo.h"
#include "Cadrion/store/PendingRecordings.h"
#include "StoreTestSupport.h"

#include <QImage>
#include <QImageReader>
#include <QMutex>

using namespace brisma;
using namespace brisma::test;

namespace {

std::optional<CadrionProject> importNow(ProjectStore& store, const QString& movie,
                                        const std::optional<QString>& name = std::nullopt,
                                        bool fromRecorder = false) {
    auto future = store.importRecording(TemporaryFile{movie}, name, fromRecorder);
    EXPECT_TRUE(waitFor(future));
    return future.resultCount() ? future.result() : std::nullopt;
}

// Stands in for the engine's drawing: a plain picture of the asked size, and a note of each request.
struct FakeRenderer {
    QMutex mutex;
    QList<ThumbnailRequest> requests;
    bool draws = true;

    ThumbnailRenderer function() {
        return [this](const ThumbnailRequest& r) {
            QMutexLocker lock(&mutex);
            requests.append(r);
            if (!draws) return QImage();
            QImage image(r.size, QImage::Format_RGB32);
            image.fill(Qt::darkCyan);
            return image;
        };
    }
};

} // namespace

TEST_F(StoreTest, ImportsMoviesOfEveryShape) {
    const Movies& movies = Movies::shared();
    struct Case {
        const char* name;
        QString movie;
        bool fromRecorder;
        bool cleanStatusBar;
        std::optional<bool> landscape;
    };
    const Case cases[] = {
        {"portrait from a file", movies.portrait, false, true, false},
        {"portrait from the recorder", movies.portrait, true, false, false},
        {"landscape", movies.landscape, false, false, true},
        {"sound only", movies.soundOnly, false, true, std::nullopt},
    };
    ProjectStore store(locations);
    RecordingSync sync(projectsFolder());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString handed = Movies::copy(c.movie, home.filePath("import-handed.mov"));
        const auto p = importNow(store, handed, std::nullopt, c.fromRecorder);
        ASSERT_TRUE(p);
        EXPECT_FALSE(QFileInfo::exists(handed)); // moved in, not copied
        EXPECT_TRUE(QFileInfo(projectFolder(p->id) + "/recording.mp4").isFile());
        EXPECT_NEAR(p->duration, 1, 0.1);
        EXPECT_EQ(p->trimStart, 0);
        EXPECT_EQ(p->trimEnd, p->duration);
        ASSERT_TRUE(p->clipList);
        ASSERT_EQ(p->clipList->size(), 1);
        EXPECT_EQ(p->clipList->at(0).file, "recording.mp4");
        EXPECT_EQ(p->clipList->at(0).end, p->duration);
        EXPECT_EQ(p->clipList->at(0).length, p->duration);
        EXPECT_NE(p->clipList->at(0).id, p->id);
        EXPECT_EQ(p->cleanStatusBar, c.cleanStatusBar);
        EXPECT_EQ(p->landscape, c.landscape);
        EXPECT_EQ(p->aspect, CanvasAspect::Story);
        EXPECT_EQ(p->deviceScale, 0.86);
        EXPECT_TRUE(p->zooms.isEmpty());
        const QStringList models = BezelInfo::models();
        EXPECT_EQ(p->device,
                  models.contains("iPhone 17 Pro") || models.isEmpty() ? "iPhone 17 Pro" : models.first());
        if (!randomBackgrounds().isEmpty()) {
            EXPECT_TRUE(randomBackgrounds().contains(p->background));
        }
        // Listed first and on disk as returned.
        EXPECT_EQ(store.projects().first(), *p);
        QFile doc(projectFolder(p->id) + "/project.json");
        ASSERT_TRUE(doc.open(QIODevice::ReadOnly));
        EXPECT_EQ(CadrionProject::fromJson(doc.readAll()), p);
        EXPECT_EQ(sync.calls.mid(sync.calls.size() - 2),
                  (QStringList{"record:" + uuidString(p->id), "save:" + uuidString(p->id)}));
    }
    EXPECT_EQ(store.projects().size(), 4);
}

TEST_F(StoreTest, UnusableMoviesLeaveNoFolder) {
    const QString notAMovie = home.filePath("notes.mov");
    touch(notAMovie, "plain text");
    ProjectStore store(locations);
    RecordingSync sync(projectsFolder());
    for (const QString& source : {Movies::shared().empty, notAMovie}) {
        SCOPED_TRACE(source.toStdString());
        const QString handed = Movies::copy(source, home.filePath("handed.mp4"));
        EXPECT_FALSE(importNow(store, handed));
    }
    EXPECT_FALSE(importNow(store, home.filePath("missing.mov"))); // neither moved nor copied
    EXPECT_TRUE(QDir(projectsFolder()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    EXPECT_TRUE(store.projects().isEmpty());
    EXPECT_TRUE(sync.calls.isEmpty());
}

TEST_F(StoreTest, RecordingNames) {
    ProjectStore store(locations);
    struct Case {
        QStringList taken;
        const char* next;
    };
    const Case cases[] = {
        {{}, "Screen Recording"},
        {{"Screen Recording"}, "Screen Recording 2"},
        {{"Screen Recording", "Screen Recording 3"}, "Screen Recording 2"},
        {{"Screen Recording", "Screen Recording 2", "Screen Recording 3"}, "Screen Recording 4"},
        {{"screen recording", "Screen Recording 2"}, "Screen Recording"},
        {{"Screen Recording", "Screen Recording  2", "Screen Recording 02"}, "Screen Recording 2"},
    };
    for (const Case& c : cases) {
        for (const CadrionProject& p : QList(store.projects()))
            store.applyRemoteDeletion(p.id);
        for (const QString& name : c.taken)
            store.applyRemote(projectNamed(name, 1));
        EXPECT_EQ(store.nextRecordingName(), c.next) << c.taken.join(',').toStdString();
    }
    // A given name is used as it is, blanks and all.
    for (const CadrionProject& p : QList(store.projects()))
        store.applyRemoteDeletion(p.id);
    const auto named =
        importNow(store, Movies::copy(Movies::shared().portrait, home.filePath("a.mp4")), "  Mine  ");
    ASSERT_TRUE(named);
    EXPECT_EQ(named->name, "  Mine  ");
    const auto first = importNow(store, Movies::copy(Movies::shared().portrait, home.filePath("b.mp4")));
    const auto second = importNow(store, Movies::copy(Movies::shared().portrait, home.filePath("c.mp4")));
    EXPECT_EQ(first->name, "Screen Recording");
    EXPECT_EQ(second->name, "Screen Recording 2");
}

TEST_F(StoreTest, PendingRecordingsImportInOrder) {
    const QString temp = home.filePath("tmp");
    const QString recordings = temp + "/Recordings";
    QDir().mkpath(recordings);
    Movies::copy(Movies::shared().portrait, recordings + "/first.mp4");
    Movies::copy(Movies::shared().landscape, recordings + "/second.mp4");
    touch(recordings + "/broken.mp4", "no movie");
    touch(home.filePath("outside.mp4"), "must stay");
    Defaults::standard().set("pendingRecordings",
                             QStringList{"first.mp4", "missing.mp4", "../outside.mp4", "/etc/passwd", ".", "",
                                         "second.mp4", "broken.mp4"});

    const QList<TemporaryFile> taken = takePendingRecordings(Defaults::standard(), temp);
    QStringList paths;
    for (const auto& f : taken)
        paths << f.path;
    EXPECT_EQ(paths, (QStringList{recordings + "/first.mp4", recordings + "/second.mp4",
                                  recordings + "/broken.mp4"}));
    EXPECT_FALSE(Defaults::standard().contains("pendingRecordings"));
    EXPECT_TRUE(takePendingRecordings(Defaults::standard(), temp).isEmpty());
    EXPECT_TRUE(QFileInfo::exists(home.filePath("outside.mp4")));

    // The default temporary folder's list: the last import fails, the one before it is returned.
    Defaults::standard().set("pendingRecordings", QStringList{});
    ProjectStore store(locations);
    const QString systemRecordings = QDir::tempPath() + "/Recordings";
    QDir().mkpath(systemRecordings);
    const QString a = "brisma-test-" + uuidString(QUuid::createUuid()) + ".mp4";
    const QString b = "brisma-test-" + uuidString(QUuid::createUuid()) + ".mp4";
    Movies::copy(Movies::shared().landscape, systemRecordings + u'/' + a);
    touch(systemRecordings + u'/' + b, "no movie");
    Defaults::standard().set("pendingRecordings", QStringList{a, b});
    auto future = store.importPendingRecordings();
    ASSERT_TRUE(waitFor(future));
    const auto last = future.result();
    ASSERT_TRUE(last);
    EXPECT_EQ(last->landscape, true);
    EXPECT_EQ(store.projects().size(), 1);
    QFile::remove(systemRecordings + u'/' + b);

    Defaults::standard().remove("pendingRecordings");
    auto none = store.importPendingRecordings();
    ASSERT_TRUE(waitFor(none));
    EXPECT_FALSE(none.result());
}

TEST_F(StoreTest, ThumbnailsComeFromTheInstalledRenderer) {
    FakeRenderer renderer;
    ProjectStore::setThumbnailRenderer(renderer.function());
    ProjectStore store(locations);
    RecordingSync sync(projectsFolder());

    const auto p = importNow(store, Movies::copy(Movies::shared().portrait, home.filePath("m.mp4")));
    ASSERT_TRUE(p);
    ASSERT_EQ(renderer.requests.size(), 1);
    EXPECT_EQ(renderer.requests[0].size, QSize(406, 720));
    EXPECT_DOUBLE_EQ(renderer.requests[0].time, 0.5 * p->editedDuration());
    EXPECT_EQ(renderer.requests[0].projectFolder, projectFolder(p->id));
    QImageReader thumb(projectFolder(p->id) + "/thumb.jpg");
    EXPECT_EQ(thumb.format(), "jpeg");
    EXPECT_EQ(thumb.size(), QSize(406, 720));
    EXPECT_EQ(store.thumbnails().value(p->id).size(), QSize(406, 720));
    // The thumbnail's upload request comes before the save's.
    const QString id = uuidString(p->id);
    EXPECT_EQ(sync.calls, (QStringList{"record:" + id, "save:" + id, "record:" + id, "save:" + id}));

    // The drawn value: device centred, no zooms, the moment and canvas of its timeline and shape.
    struct Case {
        double duration;
        CanvasAspect aspect;
        double time;
        QSize size;
    };
    const Case cases[] = {
        {10, CanvasAspect::Wide, 0.6, {720, 406}},
        {0.8, CanvasAspect::Square, 0.4, {720, 720}},
        {0.01, CanvasAspect::Portrait, 0.05, {576, 720}},
    };
    for (const Case& c : cases) {
        CadrionProject shaped = *p;
        shaped.aspect = c.aspect;
        shaped.clipList = QList<Clip>{Clip{QUuid::createUuid(), "recording.mp4", 0, c.duration, 10, {}, {}}};
        shaped.deviceX = 0.3;
        shaped.deviceY = -0.2;
        shaped.zooms = {ZoomItem{QUuid::createUuid(), 0, 1, 2, 0.5, 0.5, {}, {}, {}}};
        store.save(shaped);
        ASSERT_TRUE(waitFor(store.refreshThumbnail(shaped)));
        const ThumbnailRequest& r = renderer.requests.last();
        EXPECT_NEAR(r.time, c.time, 1e-9);
        EXPECT_EQ(r.size, c.size);
        EXPECT_FALSE(r.project.deviceX || r.project.deviceY);
        EXPECT_TRUE(r.project.zooms.isEmpty());
        EXPECT_EQ(QImageReader(projectFolder(p->id) + "/thumb.jpg").size(), c.size);
        EXPECT_EQ(store.project(p->id)->zooms.size(), 1); // the project itself keeps them
    }

    // Nothing drawn: the old file and the old entry stay, no upload is asked for.
    renderer.draws = false;
    const QByteArray before = [&] {
        QFile f(projectFolder(p->id) + "/thumb.jpg");
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    const qsizetype calls = sync.calls.size();
    ASSERT_TRUE(waitFor(store.refreshThumbnail(*store.project(p->id))));
    QFile after(projectFolder(p->id) + "/thumb.jpg");
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), before);
    EXPECT_EQ(store.thumbnails().value(p->id).size(), QSize(576, 720));
    EXPECT_EQ(sync.calls.size(), calls);
}

TEST_F(StoreTest, WithoutARendererImportsStillWork) {
    ProjectStore store(locations);
    const auto p = importNow(store, Movies::copy(Movies::shared().portrait, home.filePath("m.mp4")));
    ASSERT_TRUE(p);
    EXPECT_FALSE(QFileInfo::exists(projectFolder(p->id) + "/thumb.jpg"));
    EXPECT_FALSE(store.thumbnails().contains(p->id));
}

TEST_F(StoreTest, ThumbnailsAreRemadeOncePerInstallation) {
    const CadrionProject withMovie = projectNamed("movie", 2), without = projectNamed("downloading", 1);
    writeProject(withMovie);
    writeProject(without);
    touch(projectFolder(withMovie.id) + "/recording.mp4");
    FakeRenderer renderer;
    ProjectStore::setThumbnailRenderer(renderer.function());
    ProjectStore store(locations);

    Defaults::standard().set("thumbnailsKeepShape", true);
    ASSERT_TRUE(waitFor(store.regenerateThumbnailsIfNeeded()));
    EXPECT_TRUE(renderer.requests.isEmpty());

    Defaults::standard().remove("thumbnailsKeepShape");
    renderer.draws = false; // the flag is set even when the drawings fail
    ASSERT_TRUE(waitFor(store.regenerateThumbnailsIfNeeded()));
    ASSERT_EQ(renderer.requests.size(), 1);
    EXPECT_EQ(renderer.requests[0].project.id, withMovie.id);
    EXPECT_EQ(Defaults::standard().boolValue("thumbnailsKeepShape"), true);

    // An arrived media file redraws a listed project, not an unknown one.
    renderer.draws = true;
    store.mediaArrived(withMovie.id);
    store.mediaArrived(QUuid::createUuid());
    QDeadlineTimer deadline(60000);
    while (!store.thumbnails().contains(withMovie.id) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(store.thumbnails().contains(withMovie.id));
    EXPECT_EQ(renderer.requests.size(), 2);
}
