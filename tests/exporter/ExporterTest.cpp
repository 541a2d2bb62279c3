/*
 * Checks Exporter from its plain rules to finished files on disk. The first tests compare
 * qualities, canvas sizes and file names with tables and need no media. The fixture tests write
 * short movies into a temporary project, export them or ask for their frame rate, and reopen the
 * results to look at codec, size, colours and sound. Progress goes into Reports, which the export
 * may call from one thread while the test reads it from another. The last test covers the step
 * after an export, copying a render into the Movies folder under a free name.
 */
#include "Cadrion/engine/Exporter.h"

#include "Cadrion/media/VideoDecoder.h"
#include "Cadrion/model/Enumerations.h"
#include "ExporterFixtures.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <atomic>
#include <mutex>
#include <thread>

using namespace brisma;
using namespace brisma::test;

namespace {

// Progress reports, from whatever thread they come.
struct Reports {
    // Guards values. The started flag is atomic instead, so a test can poll it without taking the
    // lock.
    std::mutex mutex;
    std::vector<double> values;
    std::atomic<bool> started{false};
    // The returned callback holds a pointer to this object, so a Reports has to outlive the export
    // that was given it.
    Exporter::Progress function() {
        return [this](double v) {
            std::lock_guard lock(mutex);
            values.push_back(v);
            // A report of 0 does not count as started, so a test that waits for the flag knows the
            // export has made some progress.
            if (v > 0) started = true;
        };
    }
    // Takes the lock itself, and the mutex is not recursive, so never call it while already
    // holding that mutex.
    int ones() {
        std::lock_guard lock(mutex);
        return int(std::count(values.begin(), values.end(), 1.0));
    }
};

// Gives bare folder names, not paths, so compare them with QFileInfo::fileName().
QStringList exportFolders(const QString& temp) {
    return QDir(temp).entryList({"Export-*"}, QDir::Dirs);
}

} // namespace

class ExporterFileTest : public ExporterTest {};

// A quality is matched by its exact spelling, and the canvas size comes from the project's aspect
// with the quality setting the longer side: 1920 for Hd, 3840 for Uhd.
TEST(ExporterRules, QualitiesAndTheirCanvases) {
    EXPECT_EQ(Exporter::quality("4K"), Exporter::Quality::Uhd);
    EXPECT_EQ(Exporter::quality("1080p"), Exporter::Quality::Hd);
    // Near misses give no quality instead of a default, including a change of case such as "4k" or
    // "1080P".
    for (const char* raw : {"4k", "2160p", "", "1080P"})
        EXPECT_FALSE(Exporter::quality(raw)) << raw;
    // The comparison is of lists, so the order counts too: Hd comes before Uhd.
    EXPECT_EQ(Exporter::allQualities(),
              (QList<Exporter::Quality>{Exporter::Quality::Hd, Exporter::Quality::Uhd}));
    // Portrait is 4:5, so its width is four fifths of the long side: 1920 * 4 / 5 = 1536 and 3840
    // * 4 / 5 = 3072.
    struct Case {
        CanvasAspect aspect;
        Exporter::Quality quality;
        QSize size;
    } cases[] = {{CanvasAspect::Story, Exporter::Quality::Hd, {1080, 1920}},
                 {CanvasAspect::Wide, Exporter::Quality::Uhd, {3840, 2160}},
                 {CanvasAspect::Square, Exporter::Quality::Hd, {1920, 1920}},
                 {CanvasAspect::Portrait, Exporter::Quality::Uhd, {3072, 3840}},
                 {CanvasAspect::Portrait, Exporter::Quality::Hd, {1536, 1920}}};
    for (const Case& c : cases) {
        CadrionProject p;
        p.aspect = c.aspect;
        const QSize s = Exporter::renderSize(p, c.quality);
        EXPECT_EQ(s, c.size) << rawValue(c.aspect).toStdString();
        // Neither remainder can be negative, so the sum is 0 exactly when both sides are even, as
        // 4:2:0 video needs.
        EXPECT_EQ(s.width() % 2 + s.height() % 2, 0);
    }
}

// Each forbidden character becomes one dash and runs are not merged, so "a//b" gives two dashes
// and the ten signs in a row give ten. Spaces, dots and accents are kept, and an empty name leaves
// just the extension.
TEST(ExporterRules, FileNamesOfProjects) {
    const std::pair<QString, QString> cases[] = {
        {"Intro: part 1/2", "Intro- part 1-2.mp4"},
        {"Trip", "Trip.mp4"},
        {"a//b", "a--b.mp4"},
        {"", ".mp4"},
        {"/:\\?%*|\"<>", "----------.mp4"},
        {" ..Déjà vu. ", " ..Déjà vu. .mp4"},
        {"..", "...mp4"},
        {QStringLiteral("a") + QChar(0) + QStringLiteral("b"), "a-b.mp4"}, // a NUL would cut the path short
    };
    for (const auto& [name, file] : cases) {
        CadrionProject p;
        p.name = name;
        EXPECT_EQ(Exporter::fileName(p), file);
    }
}

// A request for 60 falls to 30 when the sources are slow and nothing else moves. A zoom, or a 3D
// foldable whose pose changes between clips, keeps 60 even over slow recordings. A request for 30
// is never raised.
TEST_F(ExporterFileTest, FrameRateFollowsMotionAndSources) {
    CadrionProject p = newProject();
    addMovie(p, "30.mp4", {.width = 64, .height = 64, .fps = 30, .seconds = 0.2});
    addMovie(p, "2997.mp4", {.width = 64, .height = 64, .fps = 30000.0 / 1001, .seconds = 0.2});
    addMovie(p, "24.mp4", {.width = 64, .height = 64, .fps = 24, .seconds = 0.2});
    addMovie(p, "50.mp4", {.width = 64, .height = 64, .fps = 50, .seconds = 0.2});
    addMovie(p, "60.mp4", {.width = 64, .height = 64, .codec = "libx265", .fps = 60, .seconds = 0.2});
    // Half as long as the 0.2 s clip, which shows that a zoom over part of the timeline is enough
    // to keep the higher rate.
    const ZoomItem zoomed = zoom(0, 0.1, 2);
    struct Case {
        const char* name;
        QStringList files;
        bool zoomed;
        int requested;
        int expected;
        QString device = {};
        QStringList poses = {};
    } cases[] = {
        {"a 30 fps recording at 60", {"30.mp4"}, false, 60, 30},
        {"the same with a zoom", {"30.mp4"}, true, 60, 60},
        {"at 30 either way", {"30.mp4"}, true, 30, 30},
        {"29.97 is slow", {"2997.mp4"}, false, 60, 30},
        {"50 is not", {"50.mp4"}, false, 60, 60},
        {"60 stays", {"60.mp4"}, false, 60, 60},
        {"the fastest source counts", {"24.mp4", "60.mp4"}, false, 60, 60},
        {"missing sources keep the rate", {"gone.mp4"}, false, 60, 60},
        {"a foldable turning between clips",
         {"30.mp4", "30.mp4"},
         false,
         60,
         60,
         "iPhone Duo",
         {"book", "tent"}},
        {"a foldable resting between clips",
         {"30.mp4", "30.mp4"},
         false,
         60,
         30,
         "iPhone Duo",
         {"book", "book"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case edits its own copy, so the device and poses of one do not leak into the next.
        CadrionProject q = p;
        QList<Clip> clips;
        for (const QString& f : c.files)
            clips << clip(f, 0, 0.2);
        // clipList is optional and has to be set before the poses below are written through it. A
        // case may not list more poses than files, as the pose index is used on the clips.
        q.clipList = clips;
        q.zooms = c.zoomed ? QList<ZoomItem>{zoomed} : QList<ZoomItem>{};
        if (!c.device.isEmpty()) {
            q.device = c.device;
            q.duoStyleName = rawValue(DuoStyle::ThreeD);
            for (int i = 0; i < c.poses.size(); ++i)
                (*q.clipList)[i].duoPoseName = c.poses[i];
        }
        EXPECT_EQ(Exporter::frameRate(q, c.requested), c.expected);
    }
    // The flat foldable is decided by its sources.
    CadrionProject flat = p;
    // The same book and tent poses kept 60 in the 3D style. In the flat style the change of pose
    // does not count, so the 30 fps sources bring it down to 30.
    flat.device = CadrionProject::kDuoDevice;
    flat.duoStyleName = rawValue(DuoStyle::Flat);
    flat.clipList = QList<Clip>{clip("30.mp4", 0, 0.2), clip("30.mp4", 0, 0.2)};
    (*flat.clipList)[0].duoPoseName = QStringLiteral("book");
    (*flat.clipList)[1].duoPoseName = QStringLiteral("tent");
    EXPECT_EQ(Exporter::frameRate(flat, 60), 30);
}

// Runs one export from end to end. Blue plays 2 s at double speed and so fills 0 to 1 s; red plays
// 0.2 to 0.8 of its movie and fills 1 to 1.6 s. The times sampled below follow from this.
TEST_F(ExporterFileTest, ExportsTheEditedTimelineInOrderWithItsSound) {
    CadrionProject p = newProject("Intro: part 1/2");
    // The 60 fps source is what lets the export keep the requested 60, since this project has no
    // zoom.
    addMovie(p, "blue.mp4",
             {.codec = "libx265", .fps = 60, .seconds = 2, .fill = QColor(30, 60, 220), .tone = true});
    addMovie(p, "red.mp4", {.fps = 30, .seconds = 1, .fill = QColor(220, 30, 30)});
    // Sped-up blue first, then red; then a stretch of red the movie does not reach.
    p.clipList = QList<Clip>{clip("blue.mp4", 0, 2, 2.0), clip("red.mp4", 0.2, 0.8)};
    Reports reports;
    const auto result = Exporter::exportProject(p, Exporter::Quality::Hd, 60, false, reports.function());
    ASSERT_TRUE(result.ok()) << result.failure.message.toStdString();
    const QString out = *result.value;
    EXPECT_EQ(QFileInfo(out).fileName(), "Intro- part 1-2.mp4");
    EXPECT_TRUE(QFileInfo(out).dir().dirName().startsWith("Export-"));
    // Compares whole paths, so the render folder must lie directly inside the temporary folder and
    // not deeper.
    EXPECT_EQ(QFileInfo(out).dir().absolutePath(),
              QDir(tempFolder()).absoluteFilePath(QFileInfo(out).dir().dirName()));

    const AssetPtr asset = Asset::load(out);
    ASSERT_TRUE(asset);
    const AssetTrack* video = asset->firstTrack(MediaType::Video);
    ASSERT_TRUE(video);
    EXPECT_EQ(video->codecName, "h264");
    EXPECT_EQ(video->naturalSize, QSize(1080, 1920));
    EXPECT_NEAR(video->nominalFrameRate, 60, 0.01);
    // The length has to be a whole number of frames, so it may miss the edited 1.6 s by up to one
    // frame; the small extra absorbs rounding.
    EXPECT_NEAR(video->timeRange.duration.seconds(), p.editedDuration(), 1.0 / 60 + 1e-6);
    ASSERT_TRUE(asset->hasAudio());
    EXPECT_EQ(asset->firstTrack(MediaType::Audio)->codecName, "aac");

    // 0.5 s lies well inside the blue clip and 1.3 s inside the red one, away from the cut at 1 s.
    const QImage first = frameOf(out, 0.5), second = frameOf(out, 1.3);
    keepPicture(first, "exporter-export-frame.png");
    // Kept above the canvas middle at y = 960, because the fixture writes its number blocks across
    // the middle of the recording. The limits below are loose, as lossy coding shifts the colours
    // a little.
    const QPointF screen(540, 700);
    EXPECT_GT(colourAt(first, screen, 6).blue(), 170);
    EXPECT_LT(colourAt(first, screen, 6).red(), 90);
    EXPECT_GT(colourAt(second, screen, 6).red(), 170);
    EXPECT_LT(colourAt(second, screen, 6).blue(), 90);

    // The tone of the sped-up clip keeps its pitch.
    EXPECT_NEAR(toneFrequency(out, 0.2, 0.8), 440, 15);
    // The rate is judged from zero crossings, so silence reads as close to 0. The sound track
    // itself still runs on under the red clip.
    EXPECT_LT(toneFrequency(out, 1.2, 1.5), 50) << "the red clip is silent";

    // The count below is done by hand because ones() would lock this same mutex again and hang.
    std::lock_guard lock(reports.mutex);
    ASSERT_FALSE(reports.values.empty());
    EXPECT_EQ(reports.values.back(), 1.0);
    // The final 1.0 has to come exactly once, so a caller may treat it as the end of the export.
    EXPECT_EQ(std::count(reports.values.begin(), reports.values.end(), 1.0), 1);
    for (double v : reports.values)
        EXPECT_TRUE(v >= 0 && v <= 1) << v;
}

// Uhd exports use HEVC where Hd exports use H.264. The request is for 60, but the 30 fps source
// without zooms brings the rate down.
TEST_F(ExporterFileTest, FourKIsHevcTaggedForCommonPlayers) {
    CadrionProject p = newProject();
    p.aspect = CanvasAspect::Wide;
    addMovie(p, "rec.mp4", {.fps = 30, .seconds = 0.4});
    p.clipList = QList<Clip>{clip("rec.mp4", 0, 0.4)};
    const auto result = Exporter::exportProject(p, Exporter::Quality::Uhd, 60, false, {});
    ASSERT_TRUE(result.ok()) << result.failure.message.toStdString();
    const AssetPtr asset = Asset::load(*result.value);
    ASSERT_TRUE(asset);
    const AssetTrack* video = asset->firstTrack(MediaType::Video);
    EXPECT_EQ(video->codecName, "hevc");
    EXPECT_EQ(video->naturalSize, QSize(3840, 2160));
    EXPECT_NEAR(video->nominalFrameRate, 30, 0.01) << "a slow recording without zooms";
    EXPECT_FALSE(asset->hasAudio());
    QFile file(*result.value);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The box names are searched in the raw bytes, because the sample tag and the order of the
    // boxes are matters of the file layout.
    const QByteArray bytes = file.readAll();
    // Apple players refuse HEVC in an MP4 under the other common tag, hev1.
    EXPECT_TRUE(bytes.contains("hvc1"));
    // With moov ahead of mdat a player can start before it has the whole file.
    EXPECT_LT(bytes.indexOf("moov"), bytes.indexOf("mdat")) << "the index at the front";
}

TEST_F(ExporterFileTest, EveryAspectGivesItsCanvas) {
    CadrionProject p = newProject();
    addMovie(p, "rec.mp4", {.fps = 30, .seconds = 0.2});
    p.clipList = QList<Clip>{clip("rec.mp4", 0, 0.2)};
    // Walks the enumeration's own list, so an aspect added there is exported here too without
    // touching the test.
    for (CanvasAspect aspect : EnumCases<CanvasAspect>::values) {
        p.aspect = aspect;
        const auto result = Exporter::exportProject(p, Exporter::Quality::Hd, 30, false, {});
        ASSERT_TRUE(result.ok()) << result.failure.message.toStdString();
        const AssetPtr asset = Asset::load(*result.value);
        ASSERT_TRUE(asset && asset->hasVideo());
        EXPECT_EQ(asset->firstTrack(MediaType::Video)->naturalSize, size(aspect, 1920));
    }
}

TEST_F(ExporterFileTest, OddRecordingSizesExport) {
    CadrionProject p = newProject();
    // 4:2:0 cannot code an odd width; a 4:4:4 movie can.
    addMovie(p, "odd.mp4",
             {.width = 117,
              .height = 255,
              .codec = "libx265",
              .fps = 30,
              .seconds = 0.2,
              .pixelFormat = "yuv444p"});
    // Confirms the premise first: if the fixture had been rounded to even sides, the export below
    // would prove nothing about odd ones.
    ASSERT_EQ(Asset::load(folderOf(p) + "/odd.mp4")->firstTrack(MediaType::Video)->naturalSize,
              QSize(117, 255));
    p.clipList = QList<Clip>{clip("odd.mp4", 0, 0.2)};
    const auto result = Exporter::exportProject(p, Exporter::Quality::Hd, 30, true, {});
    ASSERT_TRUE(result.ok()) << result.failure.message.toStdString();
    EXPECT_EQ(Asset::load(*result.value)->firstTrack(MediaType::Video)->naturalSize, QSize(1080, 1920));
}

// A cancelled export returns a failure marked cancelled and never reports 1.0. It leaves its
// render folder in place and passes the path out through the last argument.
TEST_F(ExporterFileTest, CancellingStopsWithoutTheFinalReport) {
    CadrionProject p = newProject();
    // Four seconds at 30 fps are 120 frames, long enough for the stop to arrive while the export
    // is still running.
    addMovie(p, "rec.mp4", {.fps = 30, .seconds = 4});
    p.clipList = QList<Clip>{clip("rec.mp4", 0, 4)};
    Reports reports;
    std::optional<EngineResult<QString>> result;
    QString folder;
    // Declared after the reports, result and folder it writes to, so it is destroyed first. Its
    // destructor asks for a stop and joins, which keeps those variables alive for the worker even
    // when an assertion below returns early.
    std::jthread worker([&](std::stop_token stop) {
        result = Exporter::exportProject(p, Exporter::Quality::Hd, 30, false, reports.function(), stop, &folder);
    });
    // Waits at most 6000 * 10 ms, about a minute, so an export that never starts fails the test
    // instead of hanging it.
    for (int i = 0; i < 6000 && !reports.started; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_TRUE(reports.started);
    worker.request_stop();
    // The result and folder have no lock of their own; joining is what makes them readable here.
    worker.join();
    ASSERT_TRUE(result);
    EXPECT_FALSE(result->ok());
    EXPECT_TRUE(result->failure.cancelled);
    EXPECT_EQ(reports.ones(), 0);
    EXPECT_EQ(exportFolders(tempFolder()), QStringList{QFileInfo(folder).fileName()})
        << "the render folder stays, and the caller was told where it is";
}

// Numbering starts at 2 and takes the lowest free name, so a deleted file's name is used again.
// The render is copied and not moved, which lets the same one be saved repeatedly.
TEST_F(ExporterFileTest, SavingFindsTheFirstFreeName) {
    // A hand-made file stands for the export; its bytes need not be a movie, as saving only copies
    // them.
    const QString renders = tempFolder() + "/Export-X";
    QDir().mkpath(renders);
    const QString render = renders + "/Trip.mp4";
    QFile f(render);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("movie bytes");
    f.close();

    const QString movies = Exporter::moviesFolder();
    EXPECT_EQ(movies, home.filePath("home") + "/Videos/Brisma");
    // The folder does not exist yet, so the first save also has to create it.
    EXPECT_FALSE(QFileInfo::exists(movies));
    auto first = Exporter::saveToMovies(render);
    ASSERT_TRUE(first.ok()) << first.failure.message.toStdString();
    EXPECT_EQ(*first.value, movies + "/Trip.mp4");
    auto second = Exporter::saveToMovies(render);
    ASSERT_TRUE(second.ok());
    EXPECT_EQ(*second.value, movies + "/Trip 2.mp4");
    QFile copy(*second.value);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), "movie bytes");
    EXPECT_TRUE(QFileInfo::exists(render)) << "the render stays";

    ASSERT_TRUE(QFile::remove(movies + "/Trip.mp4"));
    EXPECT_EQ(*Exporter::saveToMovies(render).value, movies + "/Trip.mp4") << "only Trip 2 is taken";
    EXPECT_EQ(*Exporter::saveToMovies(render).value, movies + "/Trip 3.mp4");
    // Three files are left: Trip, Trip 2 and Trip 3. Hidden files are listed as well, so a
    // temporary file left by the copying would raise the count.
    EXPECT_EQ(QDir(movies).entryList(QDir::Files | QDir::Hidden).size(), 3) << "nothing staged is left";

    // A render that does not exist gives a failure with a message to show, not a path.
    const auto gone = Exporter::saveToMovies(renders + "/Gone.mp4");
    EXPECT_FALSE(gone.ok());
    EXPECT_FALSE(gone.failure.message.isEmpty());
}
