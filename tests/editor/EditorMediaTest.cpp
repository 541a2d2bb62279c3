// Movies and photos taken into the project folder, clip thumbnails, and answers that come back late.

#include "EditorTestSupport.h"

#include "Cadrion/editor/StoreMedia.h"
#include "media/MovieFixtures.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace brisma;
using namespace brisma::test;

namespace {

// SetUp only makes an empty project folder; each test opens its own editor on it. The folder lies
// one level below home, so movies generated in home do not show up in folderFiles().
class EditorMediaTest : public EditorTest {
protected:
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        folder = home.filePath("project");
        ASSERT_TRUE(QDir().mkpath(folder));
    }
    // Puts a one-byte file where a finished import would have left one, since the scripted media
    // writes nothing to disk.
    QString touch(const QString& name) {
        QFile f(QDir(folder).filePath(name));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
        return f.fileName();
    }
    QStringList folderFiles() const { return QDir(folder).entryList(QDir::Files, QDir::Name); }
    // Runs the event loop while waiting, because answers and timers are delivered through it and a
    // plain sleep would hold them back. It gives up after two minutes. The condition is tested
    // once more at the end, so one met just at the deadline still counts.
    template <typename F> bool waitUntil(const F& done) {
        QDeadlineTimer deadline(120000);
        while (!done() && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    }

    QTemporaryDir home;
    QString folder;
};

} // namespace

TEST_F(EditorMediaTest, AddingARealMovieAppendsItAtTheOldEnd) {
    media.reset();
    auto real = std::make_shared<StoreMedia>();
    auto preview = std::make_unique<FakePreview>();
    // The raw pointer is taken before ownership moves into the model, and is valid only as long as
    // the model lives. The local variable hides the member of the same name, hence this->.
    this->preview = preview.get();
    model = std::make_unique<EditorModel>(
        recordingProject(10), folder, [this](const CadrionProject& p) { handed.push_back(p); },
        EditorModel::Services{std::move(preview), std::make_unique<ManualClock>(), real, {}});
    const QString twelve = makeMovie(home.path(), "import-A.mp4", {.seconds = 12});
    const QString blink = makeMovie(home.path(), "import-B.mp4", {.seconds = 0.05});
    ASSERT_FALSE(twelve.isEmpty() || blink.isEmpty());

    // The movie that is too short goes first, while the folder is empty, so the check below also
    // shows that no rejected copy is left behind.
    model->addClip(TemporaryFile{blink});
    EXPECT_TRUE(model->addingClip());
    ASSERT_TRUE(waitUntil([&] { return !model->addingClip(); }));
    EXPECT_FALSE(project().clipList) << "a movie of 0.05 s adds nothing";
    EXPECT_TRUE(folderFiles().isEmpty()) << folderFiles().join(',').toStdString();

    model->addClip(TemporaryFile{twelve});
    ASSERT_TRUE(waitUntil([&] { return !model->addingClip(); }));
    // Without a clip list the recording counts as one clip from 0 to 10, so adding a movie makes
    // two and the new one begins at 10 on the timeline.
    ASSERT_EQ(clips().size(), 2);
    const Clip added = clips()[1];
    EXPECT_EQ(added.start, 0);
    EXPECT_NEAR(added.end, 12, 0.05);
    EXPECT_EQ(added.length, added.end);
    EXPECT_EQ(this->preview->playhead, 10) << "the playhead stands at the start of the new clip";
    EXPECT_EQ(folderFiles(), QStringList{added.file});
    EXPECT_EQ(model->clipTicks(), 1);
    // Its thumbnail strip came with it; the missing recording has none and is asked again next time.
    ASSERT_TRUE(model->clipThumbs().contains(added.file));
    EXPECT_EQ(model->clipThumbs()[added.file].size(), EditorModel::kThumbnailCount);
    EXPECT_LE(model->clipThumbs()[added.file][0].width(), StoreMedia::kThumbnailWidth);
    EXPECT_FALSE(model->clipThumbs().contains(CadrionProject::kRecordingFile));
}

TEST_F(EditorMediaTest, ThumbnailStripsSitAtTheCentresOfEqualSlices) {
    const QString movie = makeMovie(folder, "clip-C.mp4", {.width = 320, .height = 240, .fps = 10, .seconds = 12});
    ASSERT_FALSE(movie.isEmpty());
    // Twelve seconds in 24 slices are 0.5 s each, so the pictures are taken at 0.25, 0.75 and so
    // on up to 11.75.
    const QList<QImage> strip = StoreMedia::makeThumbnails(movie, 24);
    ASSERT_EQ(strip.size(), 24);
    for (qsizetype i = 0; i < strip.size(); ++i) {
        EXPECT_LE(strip[i].width(), StoreMedia::kThumbnailWidth);
        EXPECT_LE(strip[i].height(), StoreMedia::kThumbnailHeight);
    }
    // 0.25 s in is frame 2 or, within the tolerance, a neighbour; 11.75 s is frame 117 or so.
    EXPECT_NEAR(frameNumberOf(strip.first()), 2, 3);
    EXPECT_NEAR(frameNumberOf(strip.last()), 117, 3);
    // A file that cannot be opened gives an empty strip, not blank pictures.
    EXPECT_TRUE(StoreMedia::makeThumbnails(QDir(folder).filePath("missing.mp4"), 24).isEmpty());
}

TEST_F(EditorMediaTest, ThumbnailsAreMadeOncePerFile) {
    CadrionProject p = recordingProject(10);
    // Two clips share the recording, which must cost only one request. The last name leads out of
    // the project folder.
    p.clipList = QList<Clip>{clipOf("recording.mp4", 0, 3), clipOf("recording.mp4", 3, 6), clipOf("clip-D.mov", 0, 2),
                             clipOf("../escape.mov", 0, 1)};
    open(p, folder);
    model->loadClipThumbnails();
    ASSERT_EQ(media->thumbnails.size(), 1u) << "one file after another";
    // Answering the first request is what starts the second one.
    media->thumbnails[0].second({QImage(10, 10, QImage::Format_RGB32)});
    ASSERT_EQ(media->thumbnails.size(), 2u);
    media->thumbnails[1].second({}); // nothing came out: no entry, asked again next time
    EXPECT_EQ(media->thumbnails.size(), 2u) << "a name that is no plain file name is never opened";
    EXPECT_EQ(model->clipThumbs().keys(), QStringList{"recording.mp4"});
    EXPECT_EQ(media->thumbnails[0].first, QDir(folder).filePath("recording.mp4"));
    model->loadClipThumbnails();
    // The recording already has its strip and is skipped, so the one new request is for the file
    // that came back empty.
    ASSERT_EQ(media->thumbnails.size(), 3u);
    EXPECT_TRUE(media->thumbnails[2].first.endsWith("/clip-D.mov"));
}

// An answer that comes back once the editor has finished must leave no file that no project names.
TEST_F(EditorMediaTest, LateAnswersRemoveTheirFiles) {
    const struct {
        const char* what;
        bool destroy;
    } cases[] = {{"after finishing", false}, {"after the editor went", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new media object for each case makes index 0 the current request. The fixture's own
        // reference keeps the callbacks alive after the model is destroyed.
        media = std::make_shared<ScriptedMedia>();
        open(recordingProject(10), folder);
        model->addClip(TemporaryFile{"unused"});
        model->importCover(TemporaryFile{"unused"});
        model->importBackgroundPhoto("jpeg");
        model->finishEditing();
        if (c.destroy) model.reset();
        // Counted after finishing, which may itself hand over, so that only a handover caused by
        // the late answers would show.
        const qsizetype handovers = qsizetype(handed.size());
        // The files appear only after the editor has finished, as they would from a slow import.
        // Each answer below must then remove the file it names.
        touch("clip-11111111.mov");
        touch("cover-22222222.mov");
        touch("background-33333333.jpg");
        media->clips[0](clipOf("clip-11111111.mov", 0, 3));
        media->covers[0](QStringLiteral("cover-22222222.mov"));
        // This answer is a background value with an image: prefix, so the file to remove is the
        // part after it.
        media->backgrounds[0](QStringLiteral("image:background-33333333.jpg"));
        EXPECT_TRUE(folderFiles().isEmpty()) << folderFiles().join(',').toStdString();
        EXPECT_EQ(qsizetype(handed.size()), handovers);
        if (!c.destroy) {
            EXPECT_FALSE(project().clipList);
        }
    }
}

TEST_F(EditorMediaTest, CoverAndBackgroundAreAdopted) {
    // A foldable that already has a cover, so that the import replaces one and the change is
    // visible in the preview.
    CadrionProject p = recordingProject(10);
    p.device = CadrionProject::kDuoDevice;
    p.coverVideo = "cover-00000000.mov";
    open(p, folder);
    touch("cover-00000000.mov");
    model->importCover(TemporaryFile{"unused"});
    EXPECT_TRUE(model->loadingCover());
    touch("cover-22222222.mov");
    media->covers[0](QStringLiteral("cover-22222222.mov"));
    EXPECT_FALSE(model->loadingCover());
    EXPECT_EQ(project().coverVideo, "cover-22222222.mov");
    EXPECT_EQ(folderFiles(), (QStringList{"cover-00000000.mov", "cover-22222222.mov"}))
        << "the replaced cover stays while undo can bring it back";
    EXPECT_EQ(preview->calls.last(), "load") << "the cover in force changed";

    model->importCover(TemporaryFile{"unused"});
    // A failed import still has to end the loading state, and it keeps the cover adopted before.
    media->covers[1](std::nullopt);
    EXPECT_FALSE(model->loadingCover());
    EXPECT_EQ(project().coverVideo, "cover-22222222.mov");

    model->importBackgroundPhoto("jpeg");
    media->backgrounds[0](QStringLiteral("image:background-33333333.jpg"));
    EXPECT_EQ(project().background, "image:background-33333333.jpg");

    model->addClip(TemporaryFile{"unused"});
    media->clips[0](std::nullopt);
    EXPECT_FALSE(model->addingClip());
    EXPECT_FALSE(project().clipList);
}

// The application's own services: a steady clock whose timers really fire, a preview without a player.
TEST_F(EditorMediaTest, StandardServicesHandOverAfterAPause) {
    // Built without open(), so the fixture's preview and clock pointers stay null and the test has
    // to wait in real time.
    model = std::make_unique<EditorModel>(recordingProject(10), folder,
                                          [this](const CadrionProject& p) { handed.push_back(p); },
                                          EditorModel::standardServices(nullptr));
    model->edit([](CadrionProject& p) { p.deviceScale = 0.5; });
    // Follows at once and restarts the pause, so the first handover already carries 0.6.
    model->edit([](CadrionProject& p) { p.deviceScale = 0.6; });
    ASSERT_TRUE(waitUntil([&] { return !handed.empty(); }));
    EXPECT_EQ(handed[0].deviceScale, 0.6);
    EXPECT_FALSE(model->isAutosavePending());
    model->addZoom(); // the preview has no player: the playhead reads 0
    EXPECT_EQ(project().zooms[0].start, 0);
    // The zoom's own autosave is still pending here, so destroying the model hands the project
    // over a second time.
    model.reset();
    EXPECT_EQ(handed.size(), 2u) << "the first edit's autosave was cancelled; the close handed over";
}
