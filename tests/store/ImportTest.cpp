/*
 * Takes small movies through the store's import and checks the project, its folder, the list, the
 * sync calls and the thumbnail that come out, and what is left when a step fails. Most tests hand
 * in a copy of a shared movie made in the fixture's home folder, so an import may take it away
 * without spoiling the next test. They wait for the store's future before they look at disk or
 * list. A test that needs pictures or a sync sets them up on its store before the first import.
 * The later tests drive the queue of pending recordings and the redrawing of thumbnails through
 * keys in the standard defaults.
 */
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

// Turns the asynchronous import into a plain call, keeping the failure sentence for tests that
// check it. The name and the recorder flag default to what an ordinary file import passes.
ImportResult importMovie(ProjectStore& store, const MovieSource& movie,
                         const std::optional<QString>& name = std::nullopt, bool fromRecorder = false) {
    auto future = store.importRecording(movie, name, fromRecorder);
    EXPECT_TRUE(waitFor(future));
    // After a wait that failed there may be no result, and asking the future for one could block
    // or be undefined. The caller gets a failed answer instead, and the test goes on to report it.
    return future.resultCount() ? future.result() : ImportResult::failed("no result");
}

// For tests that need just the project: a refusal comes back as nullopt and its sentence is
// dropped. The movie is passed as handed over, so a successful import moves it away; pass a copy,
// not one of the shared movies.
std::optional<CadrionProject> importNow(ProjectStore& store, const QString& movie,
                                        const std::optional<QString>& name = std::nullopt,
                                        bool fromRecorder = false) {
    return importMovie(store, MovieSource::handedOver(movie), name, fromRecorder).project;
}

// A file that cannot be opened reads as empty, so comparing with content that is not empty also
// proves that the file is there.
QByteArray contentOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Stands in for the engine's drawing: a plain picture of the asked size, and a note of each request.
struct FakeRenderer {
    // Guards the list against drawings on another thread. The tests read the list without the
    // lock, so a drawing has to be finished before they look.
    QMutex mutex;
    QList<ThumbnailRequest> requests;
    // When false, a request is still noted but a null image is returned, which is how a drawing
    // that fails looks to the store.
    bool draws = true;

    // The returned function holds a pointer to this object, so the object must outlive the store
    // that keeps the function. Declaring it before the store does that, since locals are destroyed
    // in reverse order.
    ThumbnailRenderer function() {
        return [this](const ThumbnailRequest& r) {
            QMutexLocker lock(&mutex);
            // Noted before the draws check, so that failed drawings can be counted too.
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
        // Compared as an optional, so a shape that was left unset would not pass for false.
        std::optional<bool> landscape;
    };
    // The clean status bar is expected just for a portrait that did not come from the recorder:
    // the same portrait movie gives true as a file and false as a recording, and the landscape one
    // gives false.
    const Case cases[] = {
        {"portrait from a file", movies.portrait, false, true, false},
        {"portrait from the recorder", movies.portrait, true, false, false},
        {"landscape", movies.landscape, false, false, true},
        // The shape shown, not the shape coded: turned upright by its track, it is a portrait phone.
        {"coded landscape, shown portrait", movies.turned, false, true, false},
    };
    ProjectStore store(locations);
    RecordingSync sync(store);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString handed = Movies::copy(c.movie, home.filePath("import-handed.mov"));
        const auto p = importNow(store, handed, std::nullopt, c.fromRecorder);
        ASSERT_TRUE(p);
        EXPECT_FALSE(QFileInfo::exists(handed)); // moved in, not copied
        EXPECT_TRUE(QFileInfo(projectFolder(p->id) + "/recording.mp4").isFile());
        // The fixture movies last about a second, and a container rounds to whole frames, hence
        // the tolerance. The trim and clip ends below are compared exactly, because they must
        // equal the measured duration, whatever it is.
        EXPECT_NEAR(p->duration, 1, 0.1);
        EXPECT_EQ(p->trimStart, 0);
        EXPECT_EQ(p->trimEnd, p->duration);
        ASSERT_TRUE(p->clipList);
        ASSERT_EQ(p->clipList->size(), 1);
        EXPECT_EQ(p->clipList->at(0).file, "recording.mp4");
        EXPECT_EQ(p->clipList->at(0).end, p->duration);
        EXPECT_EQ(p->clipList->at(0).length, p->duration);
        // The first clip needs an id of its own; it must not borrow the project's.
        EXPECT_NE(p->clipList->at(0).id, p->id);
        EXPECT_EQ(p->cleanStatusBar, c.cleanStatusBar);
        EXPECT_EQ(p->landscape, c.landscape);
        EXPECT_EQ(p->aspect, CanvasAspect::Story);
        EXPECT_EQ(p->deviceScale, 0.86);
        EXPECT_TRUE(p->zooms.isEmpty());
        const QStringList models = BezelInfo::models();
        // The preferred model is expected if it is installed or if no models are found at all;
        // otherwise the first one found. With models "A" and "B" the project gets "A".
        EXPECT_EQ(p->device,
                  models.contains("iPhone 17 Pro") || models.isEmpty() ? "iPhone 17 Pro" : models.first());
        // Without installed backgrounds there is nothing to choose from, and the membership check
        // could not hold.
        if (!randomBackgrounds().isEmpty()) {
            EXPECT_TRUE(randomBackgrounds().contains(p->background));
        }
        // Listed first and on disk as returned.
        EXPECT_EQ(store.projects().first(), *p);
        QFile doc(projectFolder(p->id) + "/project.json");
        ASSERT_TRUE(doc.open(QIODevice::ReadOnly));
        EXPECT_EQ(CadrionProject::fromJson(doc.readAll()), p);
        // The calls add up over the cases, so the last two belong to this import. Their order
        // counts: the record is announced before its media is asked to be saved.
        EXPECT_EQ(sync.calls.mid(sync.calls.size() - 2),
                  (QStringList{"record:" + uuidString(p->id), "save:" + uuidString(p->id)}));
    }
    EXPECT_EQ(store.projects().size(), 4);
}

TEST_F(StoreTest, TheUsersOwnMovieIsCopiedInAndStaysAsItWas) {
    ProjectStore store(locations);
    // The name differs from recording.mp4, so the check on the folder also shows that the copy is
    // renamed on its way in.
    const QString own = Movies::copy(Movies::shared().portrait, home.filePath("Holiday.mov"));
    const ImportResult imported = importMovie(store, MovieSource::usersOwn(own), "Holiday");
    ASSERT_TRUE(imported) << imported.failure.toStdString();
    EXPECT_EQ(contentOf(own), contentOf(Movies::shared().portrait));
    // Compared with the source after the import, which is possible just because the source is
    // still there. No renderer is installed, so the folder listing below has no thumb.jpg.
    EXPECT_EQ(contentOf(projectFolder(imported.project->id) + "/recording.mp4"), contentOf(own));
    // Only the finished copy carries a name in the folder.
    EXPECT_EQ(QDir(projectFolder(imported.project->id)).entryList(QDir::Files | QDir::Hidden),
              (QStringList{"project.json", "recording.mp4"}));
}

// A movie that cannot become a project is never lost: it stays where it was, whoever owned it, the
// answer says which file and why, and no folder is left behind.
TEST_F(StoreTest, RefusedMoviesStayWhereTheyWere) {
    const QString notAMovie = home.filePath("source-notes.mov");
    touch(notAMovie, "plain text");
    const QString noise = home.filePath("source-noise.mp4");
    {
        // A fixed formula instead of a random generator, so a failure can be repeated. The first
        // bytes are 13, 151 and 38: for i = 1, 7919 + 13 = 7932, and 7932 % 251 = 151.
        QByteArray bytes(64 * 1024, 0);
        for (qsizetype i = 0; i < bytes.size(); ++i)
            bytes[i] = char((i * 7919 + 13) % 251);
        touch(noise, bytes);
    }
    struct Case {
        const char* name;
        QString source;
        const char* because; // part of the sentence
    };
    const Case cases[] = {
        {"cut short by a crash", Movies::shared().truncated, "could not be"},
        {"random bytes", noise, "could not be"},
        {"plain text", notAMovie, "could not be"},
        {"no stream at all", Movies::shared().empty, ""},
        {"sound only", Movies::shared().soundOnly, "no picture"},
    };
    ProjectStore store(locations);
    RecordingSync sync(store);
    for (const Case& c : cases) {
        // Both ownerships must end alike: a handed-over movie may be moved on success, yet a
        // refusal has to leave it in place just like the user's own.
        for (const MovieSource::Ownership ownership :
             {MovieSource::Ownership::handedOver, MovieSource::Ownership::usersOwn}) {
            SCOPED_TRACE(testing::Message()
                         << c.name
                         << (ownership == MovieSource::Ownership::usersOwn ? ", the user's own"
                                                                           : ", handed over"));
            const QString handed = Movies::copy(c.source, home.filePath("Broken Take.mp4"));
            // Taken from the copy before the import, since the sources differ from case to case.
            const QByteArray before = contentOf(handed);
            const ImportResult imported = importMovie(store, MovieSource{handed, ownership});
            EXPECT_FALSE(imported);
            EXPECT_TRUE(imported.failure.contains("“Broken Take.mp4”")) << imported.failure.toStdString();
            EXPECT_TRUE(imported.failure.contains(c.because)) << imported.failure.toStdString();
            EXPECT_TRUE(imported.failure.endsWith('.')) << imported.failure.toStdString();
            EXPECT_EQ(contentOf(handed), before);
        }
    }
    const ImportResult missing = importMovie(store, MovieSource::handedOver(home.filePath("missing.mov")));
    EXPECT_TRUE(missing.failure.contains("“missing.mov” could not be found"))
        << missing.failure.toStdString();
    // Hidden entries are counted as well, so a half-made folder under a dotted name would fail the
    // check. This covers all ten refusals and the missing file at once.
    EXPECT_TRUE(QDir(projectsFolder()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    EXPECT_TRUE(store.projects().isEmpty());
    EXPECT_TRUE(sync.calls.isEmpty());
}

TEST_F(StoreTest, AMovieThatCannotBeBroughtInStaysWithItsReason) {
    ProjectStore store(locations);
    // The projects folder cannot take a new folder: a file stands where it would go.
    ASSERT_TRUE(QDir(projectsFolder()).removeRecursively());
    // A folder cannot be created beneath a plain file, whatever rights the user has, so this
    // obstacle works even where permissions would be ignored.
    touch(projectsFolder(), "in the way");
    const QString handed = Movies::copy(Movies::shared().portrait, home.filePath("take.mp4"));
    const ImportResult imported = importMovie(store, MovieSource::handedOver(handed));
    EXPECT_FALSE(imported);
    EXPECT_TRUE(imported.failure.contains("“take.mp4”")) << imported.failure.toStdString();
    // Being handed over does not entitle the store to the movie until it has a place for it.
    EXPECT_EQ(contentOf(handed), contentOf(Movies::shared().portrait));
}

TEST_F(StoreTest, RecordingNames) {
    ProjectStore store(locations);
    struct Case {
        QStringList taken;
        const char* next;
    };
    // The plain name counts as number 1 and the lowest free number wins: with 1 and 3 taken, the
    // next is 2. Names are compared exactly, so a different case, a double blank or "02" takes no
    // number.
    const Case cases[] = {
        {{}, "Screen Recording"},
        {{"Screen Recording"}, "Screen Recording 2"},
        {{"Screen Recording", "Screen Recording 3"}, "Screen Recording 2"},
        {{"Screen Recording", "Screen Recording 2", "Screen Recording 3"}, "Screen Recording 4"},
        {{"screen recording", "Screen Recording 2"}, "Screen Recording"},
        {{"Screen Recording", "Screen Recording  2", "Screen Recording 02"}, "Screen Recording 2"},
    };
    // Empties the list between cases. The loop runs over a list of its own because each deletion
    // changes the store's.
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
    // The kept "  Mine  " takes no number, so the first import without a name gets the plain name
    // and the second gets 2. The file names b.mp4 and c.mp4 play no part.
    const auto first = importNow(store, Movies::copy(Movies::shared().portrait, home.filePath("b.mp4")));
    const auto second = importNow(store, Movies::copy(Movies::shared().portrait, home.filePath("c.mp4")));
    EXPECT_EQ(first->name, "Screen Recording");
    EXPECT_EQ(second->name, "Screen Recording 2");
}

// A folder whose document cannot be written is never listed again, so the movie must not stay hidden in
// it: the import gives it back.
TEST_F(StoreTest, AProjectThatCannotBeWrittenGivesTheMovieBack) {
    ProjectStore store(locations);
    // The renderer serves as a hook here: the import draws after the movie is in the folder and
    // before it writes the document. A folder at the document's path then makes that write fail at
    // the last step.
    store.setThumbnailRenderer([](const ThumbnailRequest& r) {
        QDir().mkpath(r.projectFolder + "/project.json"); // stands where the document would go
        QImage image(r.size, QImage::Format_RGB32);
        image.fill(Qt::gray);
        return image;
    });
    RecordingSync sync(store);
    for (const MovieSource::Ownership ownership :
         {MovieSource::Ownership::handedOver, MovieSource::Ownership::usersOwn}) {
        const QString handed = Movies::copy(Movies::shared().portrait, home.filePath("Take.mp4"));
        const ImportResult imported = importMovie(store, MovieSource{handed, ownership});
        EXPECT_FALSE(imported);
        EXPECT_TRUE(imported.failure.contains("“Take.mp4” could not be imported"))
            << imported.failure.toStdString();
        // For a handed-over movie this means it was moved back out of the project folder; for the
        // user's own, that it was left alone.
        EXPECT_EQ(contentOf(handed), contentOf(Movies::shared().portrait));
    }
    // The obstacle made by the renderer lies inside the project folder, so the clean-up has to
    // remove that folder with its contents.
    EXPECT_TRUE(QDir(projectsFolder()).isEmpty(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
    EXPECT_TRUE(store.projects().isEmpty());
    EXPECT_EQ(store.thumbnails().size(), 0);
    // The thumbnail was drawn, but no upload is asked for a project nobody lists.
    EXPECT_TRUE(sync.calls.isEmpty()) << sync.calls.join(", ").toStdString();
}

TEST_F(StoreTest, PendingRecordingsImportInOrderAndOnlySettledNamesLeaveTheList) {
    const QString temp = home.filePath("tmp");
    const QString recordings = temp + "/Recordings";
    QDir().mkpath(recordings);
    Movies::copy(Movies::shared().portrait, recordings + "/first.mp4");
    Movies::copy(Movies::shared().landscape, recordings + "/second.mp4");
    touch(recordings + "/broken.mp4", "no movie");
    touch(home.filePath("outside.mp4"), "must stay");
    // Two names import, broken.mp4 fails, and the other five lead to no file in the folder. Those
    // five count as settled: they leave the list without a failure being reported.
    const QStringList listed{"first.mp4", "missing.mp4", "../outside.mp4", "/etc/passwd", ".",
                             "",          "second.mp4",  "broken.mp4"};
    Defaults::standard().set("pendingRecordings", listed);

    const PendingRecordings pending(Defaults::standard(), temp);
    EXPECT_EQ(pending.names(), listed); // reading takes nothing away
    // An empty path is the answer for a name that must not be followed, even if such a file exists
    // elsewhere, and also for a plain name whose file is gone.
    QStringList files;
    for (const QString& name : listed)
        files << pending.fileOf(name);
    EXPECT_EQ(files, (QStringList{recordings + "/first.mp4", "", "", "", "", "", recordings + "/second.mp4",
                                  recordings + "/broken.mp4"}));

    ProjectStore store(locations);
    auto future = store.importPendingRecordings(temp);
    ASSERT_TRUE(waitFor(future));
    const PendingImportResult result = future.result();
    ASSERT_TRUE(result.last);
    // Being landscape identifies second.mp4. The broken recording comes after it in the list, so a
    // later failure does not clear the last success.
    EXPECT_EQ(result.last->landscape, true); // the last that imported
    EXPECT_EQ(store.projects().size(), 2);
    ASSERT_EQ(result.failures.size(), 1);
    EXPECT_TRUE(result.failures[0].contains("“broken.mp4”")) << result.failures[0].toStdString();
    // The recording that failed stays, in its folder and in the list, to be tried again.
    EXPECT_EQ(contentOf(recordings + "/broken.mp4"), "no movie");
    EXPECT_EQ(Defaults::standard().stringListValue("pendingRecordings"), QStringList{"broken.mp4"});
    EXPECT_TRUE(QFileInfo::exists(home.filePath("outside.mp4")));

    // With no list stored, the future still finishes, with neither a project nor a failure.
    Defaults::standard().remove("pendingRecordings");
    auto none = store.importPendingRecordings(temp);
    ASSERT_TRUE(waitFor(none));
    EXPECT_FALSE(none.result().last);
    EXPECT_TRUE(none.result().failures.isEmpty());
}

TEST_F(StoreTest, ThumbnailsComeFromTheInstalledRenderer) {
    FakeRenderer renderer;
    ProjectStore store(locations);
    store.setThumbnailRenderer(renderer.function());
    RecordingSync sync(store);

    const auto p = importNow(store, Movies::copy(Movies::shared().portrait, home.filePath("m.mp4")));
    ASSERT_TRUE(p);
    ASSERT_EQ(renderer.requests.size(), 1);
    EXPECT_EQ(renderer.requests[0].size, QSize(406, 720));
    // The clip lasts about a second, so its middle lies between the limits that the cases below
    // reach.
    EXPECT_DOUBLE_EQ(renderer.requests[0].time, 0.5 * p->editedDuration());
    EXPECT_EQ(renderer.requests[0].projectFolder, projectFolder(p->id));
    QImageReader thumb(projectFolder(p->id) + "/thumb.jpg");
    EXPECT_EQ(thumb.format(), "jpeg");
    EXPECT_EQ(thumb.size(), QSize(406, 720));
    // Reduced to a height of 256: 406 * 256 / 720 is 144.4, which gives 144.
    EXPECT_EQ(store.thumbnails().cached(p->id).size(), QSize(144, 256)); // kept reduced
    // One upload, asked for once the document is written.
    const QString id = uuidString(p->id);
    EXPECT_EQ(sync.calls, (QStringList{"record:" + id, "save:" + id}));

    // The drawn value: device centred, no zooms, the moment and canvas of its timeline and shape.
    struct Case {
        double duration;
        CanvasAspect aspect;
        double time;
        QSize size;
    };
    // The moment is half the edited duration, held between 0.05 and 0.6. Ten seconds would give 5
    // and is cut to 0.6; 0.8 gives 0.4; 0.01 would give 0.005 and is raised to 0.05. The longer
    // side is 720 in each shape.
    const Case cases[] = {
        {10, CanvasAspect::Wide, 0.6, {720, 406}},
        {0.8, CanvasAspect::Square, 0.4, {720, 720}},
        {0.01, CanvasAspect::Portrait, 0.05, {576, 720}},
    };
    for (const Case& c : cases) {
        CadrionProject shaped = *p;
        shaped.aspect = c.aspect;
        // The edited duration comes from the clip's start and end, not from its length, which
        // stays 10 in each case.
        shaped.clipList = QList<Clip>{Clip{QUuid::createUuid(), "recording.mp4", 0, c.duration, 10, {}, {}}};
        shaped.deviceX = 0.3;
        shaped.deviceY = -0.2;
        shaped.zooms = {ZoomItem{QUuid::createUuid(), 0, 1, 2, 0.5, 0.5, {}, {}, {}}};
        // Saved first, so that the store's own project has the zooms checked at the end of the
        // loop and the shape that the redraw after it starts from.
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
    // The saves above have added calls, so the number is compared with this one instead of with
    // zero.
    const qsizetype calls = sync.calls.size();
    ASSERT_TRUE(waitFor(store.refreshThumbnail(*store.project(p->id))));
    QFile after(projectFolder(p->id) + "/thumb.jpg");
    ASSERT_TRUE(after.open(QIODevice::ReadOnly));
    EXPECT_EQ(after.readAll(), before);
    // Still the picture of the last case: 576 * 256 / 720 is 204.8, cut to 204.
    EXPECT_EQ(store.thumbnails().cached(p->id).size(), QSize(204, 256));
    EXPECT_EQ(sync.calls.size(), calls);
}

TEST_F(StoreTest, WithoutARendererImportsStillWork) {
    ProjectStore store(locations);
    const auto p = importNow(store, Movies::copy(Movies::shared().portrait, home.filePath("m.mp4")));
    ASSERT_TRUE(p);
    // Without a renderer there is neither a file nor a cached entry, and the import counts as a
    // success all the same.
    EXPECT_FALSE(QFileInfo::exists(projectFolder(p->id) + "/thumb.jpg"));
    EXPECT_FALSE(store.thumbnails().contains(p->id));
}

TEST_F(StoreTest, ThumbnailsAreRemadeOncePerInstallation) {
    // The second project gets a document but no movie, so there is nothing to draw it from and the
    // pass has to skip it.
    const CadrionProject withMovie = projectNamed("movie", 2), without = projectNamed("downloading", 1);
    writeProject(withMovie);
    writeProject(without);
    touch(projectFolder(withMovie.id) + "/recording.mp4");
    FakeRenderer renderer;
    ProjectStore store(locations);
    store.setThumbnailRenderer(renderer.function());

    // With the flag already set, the pass finishes without asking for a drawing.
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
    // mediaArrived gives no future to wait for, so the test runs the event loop until the picture
    // appears, for at most a minute. The earlier drawing failed and left no entry, so an entry can
    // come just from this redraw.
    QDeadlineTimer deadline(60000);
    while (!store.thumbnails().contains(withMovie.id) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(store.thumbnails().contains(withMovie.id));
    // One request from the failed pass and one from the arrival; the unknown id added none.
    EXPECT_EQ(renderer.requests.size(), 2);
}
