/*
 * Runs whole exports and inspects the files they leave, with ffprobe for the stream facts and
 * ffmpeg for single frames. The fixture builds a two-second edit from two generated movies, and a
 * small compositor draws each output frame on the thread pool. Frame numbers readable in the
 * generated pictures show which source frame landed where. The other tests cancel an export, make
 * it fail early or half way, or leave out the video composition, and check the status, the error
 * text and what remains on disk.
 */
#include "Cadrion/media/ExportSession.h"

#include "media/MovieFixtures.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QTemporaryDir>
#include <QThreadPool>
#include <gtest/gtest.h>

using namespace brisma;
using namespace brisma::test;

namespace {

MediaTime s(double seconds) {
    return MediaTime::fromSeconds(seconds);
}

class MainInstruction : public VideoCompositionInstruction {
public:
    // Id of the track whose frame fills the output; the compositor passes it to sourceFrame.
    int main = 0;
};

// Scales the main frame into the output on the global pool, like the engine's compositor would.
class ScalingCompositor : public VideoCompositor {
public:
    void startRequest(VideoCompositionRequestPtr request) override {
        // Taken when the request arrives, not when the pool runs it, so a cancel in between shows
        // as a changed number.
        const uint64_t generation = generation_;
        QThreadPool::globalInstance()->start([this, request, generation] {
            // Every path through the task answers the request once, as cancelled or with a
            // picture; a request left unanswered could keep the export waiting.
            if (generation != generation_) {
                request->finishCancelled();
                return;
            }
            QImage out = request->newOutputBuffer();
            // If the source frame is null nothing is drawn over this, and the request still
            // finishes, with a black picture.
            out.fill(Qt::black);
            // The cast is unchecked, so this compositor works only with compositions whose
            // instructions are all MainInstruction.
            const auto* instruction = static_cast<const MainInstruction*>(request->instruction());
            const QImage source = request->sourceFrame(instruction->main);
            if (!source.isNull()) {
                // The painter lives in this inner block so that it has finished with the image
                // before out is handed over.
                QPainter p(&out);
                p.drawImage(QRect(QPoint(0, 0), out.size()), source);
            }
            request->finish(out);
        });
    }
    // Nothing is removed from the pool: queued tasks find the new number when they run and finish
    // as cancelled, while a task already past its check still delivers its picture.
    void cancelAllPendingRequests() override { ++generation_; }

private:
    std::atomic<uint64_t> generation_{0};
};

// Output that isn't valid JSON parses to an empty object, so a failed probe shows up as empty or
// zero values in the checks that follow.
QJsonObject probe(const QString& path) {
    return QJsonDocument::fromJson(run("ffprobe", {"-v", "error", "-print_format", "json", "-show_streams",
                                                   "-show_format", path}))
        .object();
}

// Gives the first stream of the type, or an empty object if there is none, which is how a missing
// audio track is recognised.
QJsonObject stream(const QJsonObject& probed, const QString& type) {
    for (const auto& v : probed["streams"].toArray())
        if (v.toObject()["codec_type"].toString() == type) return v.toObject();
    return {};
}

QImage frameOf(const QString& path, int n, const QString& folder) {
    // The name depends only on n, so both presets write the same frame-10.png; -y lets the second
    // replace the first.
    const QString png = QDir(folder).filePath(QStringLiteral("frame-%1.png").arg(n));
    // The filter counts frames from 0. The backslash keeps the comma inside eq(), as a bare one
    // would end the filter.
    run("ffmpeg", {"-v", "error", "-y", "-i", path, "-vf", QStringLiteral("select=eq(n\\,%1)").arg(n),
                   "-frames:v", "1", png});
    return QImage(png);
}

} // namespace

class ExportSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Two clips: A has a tone, B is silent; 1 s of A, then 1 s of B at double speed.
        a = Asset::load(makeMovie(dir.path(), "a.mp4",
                                  {.width = 160, .height = 288, .fps = 30, .seconds = 2, .tone = true}));
        b = Asset::load(
            makeMovie(dir.path(), "b.mp4", {.width = 160, .height = 288, .fps = 60, .seconds = 3}));
        ASSERT_TRUE(a && b);
        CompositionTrack& video = composition.addTrack(MediaType::Video);
        CompositionTrack& audio = composition.addTrack(MediaType::Audio);
        video.insertTimeRange({s(0), s(1)}, a, a->firstTrack(MediaType::Video)->trackID, s(0));
        audio.insertTimeRange({s(0), s(1)}, a, a->firstTrack(MediaType::Audio)->trackID, s(0));
        // Two seconds of B go in at 1 and are then squeezed into one, which gives double speed and
        // a track that ends at 2.
        video.insertTimeRange({s(0), s(2)}, b, b->firstTrack(MediaType::Video)->trackID, s(1));
        video.scaleTimeRange({s(1), s(2)}, s(1));
        // The silent second brings the audio to the same end as the video; without it the sound
        // would stop at 1 s.
        audio.insertEmptyTimeRange({s(1), s(1)});
        videoComposition.renderSize = QSize(160, 288);
        videoComposition.frameDuration = MediaTime(1, 30);
        // The compositor reads main and casts to this type, so the instruction must be a
        // MainInstruction and name the video track.
        auto instruction = std::make_shared<MainInstruction>();
        instruction->timeRange = {s(0), s(2)};
        instruction->main = video.trackID();
        instruction->requiredSourceTrackIDs = {video.trackID()};
        videoComposition.instructions = {instruction};
        // A factory rather than an instance: each call makes a new compositor with its own cancel
        // counter.
        videoComposition.customCompositor = [] { return std::make_shared<ScalingCompositor>(); };
    }

    QTemporaryDir dir;
    AssetPtr a, b;
    Composition composition;
    VideoComposition videoComposition;
};

TEST_F(ExportSessionTest, WritesTheEditedMovieForEachPreset) {
    struct Case {
        ExportPreset preset;
        const char* codec;
        const char* tag;
        const char* profile;
    };
    for (const Case& c : {Case{ExportPreset::H264HighestQuality, "h264", "avc1", "High"},
                          Case{ExportPreset::HEVCHighestQuality, "hevc", "hvc1", "Main"}}) {
        SCOPED_TRACE(c.codec);
        const QString out = dir.filePath(QStringLiteral("out-%1.mp4").arg(c.codec));
        ExportSession session(composition, c.preset);
        session.setVideoComposition(videoComposition);
        session.setOutputPath(out);
        std::vector<double> reported;
        session.setProgressHandler([&](double p) { reported.push_back(p); }, 0);
        std::vector<double> seen;
        // Atomic because the completion handler may set it from another thread while this one
        // polls.
        std::atomic<bool> done{false};
        session.exportAsynchronously([&] { done = true; });
        while (!done) {
            // Progress is read before the status, so a value of 1.0 must find the status already
            // at Completed. Smaller values are kept to check that progress never goes back.
            const double p = session.progress();
            // 1.0 only once the file is complete.
            if (p >= 1.0)
                EXPECT_EQ(session.status(), ExportSession::Status::Completed);
            else
                seen.push_back(p);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        // The handler fills reported without a lock, so the vector is read only after this wait.
        session.waitUntilFinished();
        ASSERT_EQ(session.status(), ExportSession::Status::Completed) << session.error().toStdString();
        EXPECT_EQ(session.progress(), 1.0);
        EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
        ASSERT_GE(reported.size(), 2u);
        EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end()));
        // 1.0 is reported once and last, so a listener can take it as the end.
        EXPECT_EQ(std::count(reported.begin(), reported.end(), 1.0), 1);
        EXPECT_EQ(reported.back(), 1.0);

        const QJsonObject probed = probe(out);
        const QJsonObject v = stream(probed, "video"), au = stream(probed, "audio");
        EXPECT_EQ(v["codec_name"].toString(), c.codec);
        EXPECT_EQ(v["codec_tag_string"].toString(), c.tag);
        EXPECT_EQ(v["profile"].toString(), c.profile);
        EXPECT_EQ(v["pix_fmt"].toString(), "yuv420p");
        EXPECT_EQ(v["color_primaries"].toString(), "bt709");
        EXPECT_EQ(v["color_space"].toString(), "bt709");
        EXPECT_EQ(v["width"].toInt(), 160);
        EXPECT_EQ(v["height"].toInt(), 288);
        EXPECT_EQ(v["r_frame_rate"].toString(), "30/1");
        // Two seconds at the composition's 30 frames per second make 60 frames, though B itself
        // has 60 per second.
        EXPECT_EQ(v["nb_frames"].toString(), "60");
        // Allows one frame plus 0.03 s, about 0.063 s in all.
        EXPECT_NEAR(probed["format"].toObject()["duration"].toString().toDouble(), 2.0, 1.0 / 30 + 0.03);
        EXPECT_EQ(au["codec_name"].toString(), "aac");
        EXPECT_NEAR(au["duration"].toString().toDouble(), 2.0, 0.05);

        // The index is at the front.
        QFile file(out);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray head = file.read(1 << 16);
        // indexOf gives -1 when moov isn't within the first 65536 bytes, which fails here.
        EXPECT_GE(head.indexOf("moov"), 0);
        EXPECT_LT(head.indexOf("moov"), std::max<qsizetype>(head.indexOf("mdat"), 1 << 16));

        // Clips in order: A's frames 0…29, then B at double speed (60 fps source, every fourth frame at 30).
        const QImage tenth = frameOf(out, 10, dir.path());
        EXPECT_EQ(frameNumberOf(tenth), 10);
        // Colours survive the round trip through BT.709 YUV: the red and blue corners.
        for (const auto& [point, colour] : {std::pair{QPoint(12, 248), QColor(220, 30, 30)},
                                            std::pair{QPoint(145, 275), QColor(30, 30, 220)}}) {
            // The encoding is lossy, so each channel may be off by 8.
            const QColor got = tenth.pixelColor(point);
            EXPECT_NEAR(got.red(), colour.red(), 8);
            EXPECT_NEAR(got.green(), colour.green(), 8);
            EXPECT_NEAR(got.blue(), colour.blue(), 8);
        }
        // Output frame 45 is at 1.5 s, half a second into B; at double speed that is 1 s of
        // source, frame 60 at 60 per second.
        EXPECT_EQ(frameNumberOf(frameOf(out, 45, dir.path())), 60);
    }
}

TEST_F(ExportSessionTest, CancellingStopsPromptlyAndRemovesThePartialFile) {
    // A long composition, so the cancel lands in the middle of the encoding.
    Composition longer;
    // The reused instruction asks for frames by the id of the fixture's first track, so this first
    // track of another composition has to get the same id.
    CompositionTrack& track = longer.addTrack(MediaType::Video);
    for (int i = 0; i < 40; ++i)
        track.insertTimeRange({s(0), s(3)}, b, b->firstTrack(MediaType::Video)->trackID, s(3 * i));
    QDir(dir.path()).mkpath("Export-X");
    const QString out = dir.filePath("Export-X/cancelled.mp4");
    VideoComposition video = videoComposition;
    // Copying the VideoComposition copies only the pointer to the instruction, so this changes the
    // fixture's own as well. It does not reach other tests, as each gets a new fixture. The new
    // range covers the 40 clips of 3 s.
    std::const_pointer_cast<VideoCompositionInstruction>(video.instructions.front())->timeRange = {s(0),
                                                                                                   s(120)};
    ExportSession session(longer, ExportPreset::H264HighestQuality);
    session.setVideoComposition(video);
    session.setOutputPath(out);
    std::vector<double> reported;
    session.setProgressHandler([&](double p) { reported.push_back(p); });
    std::atomic<bool> done{false};
    session.exportAsynchronously([&] { done = true; });
    // Waits until encoding is under way; the check on done ends the loop if the export finishes or
    // fails before reaching 5 %.
    while (session.progress() < 0.05 && !done)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    session.cancelExport();
    session.waitUntilFinished();
    // A cancelled export calls its completion handler too, and has done so by the time the wait
    // returns.
    EXPECT_TRUE(done);
    EXPECT_EQ(session.status(), ExportSession::Status::Cancelled);
    EXPECT_LT(session.progress(), 1.0);
    EXPECT_EQ(std::count(reported.begin(), reported.end(), 1.0), 0);
    // Cancelling is not a failure: the status tells it and the error text stays empty.
    EXPECT_TRUE(session.error().isEmpty());
    EXPECT_FALSE(QFile::exists(out));
    EXPECT_TRUE(QDir(dir.filePath("Export-X")).exists());
    // Hidden entries are listed too, so a partial file under a dot name would also be found.
    EXPECT_EQ(
        QDir(dir.filePath("Export-X")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList())
        << "the cancelled export left its part behind";
}

// Written aside and named only when complete: a failure half way leaves an older file of that name whole.
TEST_F(ExportSessionTest, AFailureHalfWayLeavesTheOlderFileAsItWas) {
    // A folder of its own, so that the listing at the end shows only the older file and whatever
    // the export left.
    QDir(dir.path()).mkpath("Export-Y");
    const QString out = dir.filePath("Export-Y/movie.mp4");
    QFile older(out);
    ASSERT_TRUE(older.open(QIODevice::WriteOnly));
    older.write("an older movie");
    older.close();

    // Draws the first second, then cannot draw a frame.
    class FailingLater : public ScalingCompositor {
    public:
        void startRequest(VideoCompositionRequestPtr request) override {
            // At 30 frames per second, frames 0 to 29 are drawn and frame 30, at exactly 1 s, is
            // the first to fail, so the export has already begun its work.
            if (request->compositionTime() >= s(1))
                request->finishWithError(QStringLiteral("This frame couldn't be drawn."));
            else
                ScalingCompositor::startRequest(request);
        }
    };
    VideoComposition video = videoComposition;
    video.customCompositor = [] { return std::make_shared<FailingLater>(); };
    ExportSession session(composition, ExportPreset::H264HighestQuality);
    session.setVideoComposition(video);
    session.setOutputPath(out);
    EXPECT_FALSE(session.exportNow());
    EXPECT_EQ(session.status(), ExportSession::Status::Failed);
    // The compositor's own words must reach the session unchanged.
    EXPECT_EQ(session.error(), QStringLiteral("This frame couldn't be drawn."));
    ASSERT_TRUE(older.open(QIODevice::ReadOnly));
    EXPECT_EQ(older.readAll(), QByteArray("an older movie"));
    // Only the older movie is there, so the unfinished part was removed as well.
    EXPECT_EQ(
        QDir(dir.filePath("Export-Y")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList{"movie.mp4"});
}

TEST_F(ExportSessionTest, FailuresAreSentences) {
    struct Case {
        const char* name;
        QSize size;
        QString path;
    };
    // 4:2:0 video stores colour at half the width and height, so a width of 161 doesn't divide
    // evenly. The folder of the second case is never created.
    const Case cases[] = {
        {"odd size", QSize(161, 288), dir.filePath("odd.mp4")},
        {"unwritable", QSize(160, 288), dir.filePath("missing-folder/x.mp4")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        VideoComposition video = videoComposition;
        video.renderSize = c.size;
        ExportSession session(composition, ExportPreset::H264HighestQuality);
        session.setVideoComposition(video);
        session.setOutputPath(c.path);
        EXPECT_FALSE(session.exportNow());
        EXPECT_EQ(session.status(), ExportSession::Status::Failed);
        // Errors are meant to be read by people, so each must end as a sentence does; the wording
        // itself is left open.
        EXPECT_TRUE(session.error().endsWith('.')) << session.error().toStdString();
        EXPECT_FALSE(QFile::exists(c.path));
    }
}

// With no frame duration given, the output follows the clip's 60 frames per second instead of the
// fixture's 30, and a composition with no audio track gives a file with no audio stream.
TEST_F(ExportSessionTest, WithoutAVideoCompositionTheTrackIsWrittenAsIs) {
    Composition silent;
    silent.addTrack(MediaType::Video)
        .insertTimeRange({s(0), s(1)}, b, b->firstTrack(MediaType::Video)->trackID, s(0));
    const QString out = dir.filePath("plain.mp4");
    ExportSession session(silent, ExportPreset::H264HighestQuality);
    session.setOutputPath(out);
    ASSERT_TRUE(session.exportNow()) << session.error().toStdString();
    const QJsonObject probed = probe(out);
    EXPECT_TRUE(stream(probed, "audio").isEmpty());
    EXPECT_EQ(stream(probed, "video")["r_frame_rate"].toString(), "60/1");
    // Same rate and normal speed, so output frame 30 is source frame 30.
    EXPECT_EQ(frameNumberOf(frameOf(out, 30, dir.path())), 30);
}
