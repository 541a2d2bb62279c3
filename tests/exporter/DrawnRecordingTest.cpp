// A recording converted at the size it is drawn against the same recording converted whole and shrunk by
// the picture layer, through the real decoder, the reader and the frame compositor: frames must match
// within the rounding of the two paths, and a frame that does not draw the recording through the one fixed
// shrink (a zoom, a turned recording, the foldable, an enlargement) keeps the whole picture.
#include "Cadrion/engine/Composer.h"
#include "Cadrion/engine/CompositionBuilder.h"
#include "Cadrion/engine/FrameCompositor.h"
#include "Cadrion/engine/RenderBox.h"
#include "Cadrion/media/VideoCompositionReader.h"
#include "Cadrion/model/Enumerations.h"
#include "ExporterFixtures.h"
#include "tests/support/MoviePipe.h"

#include <QPainter>
#include <QPainterPath>
#include <cstdlib>
#include <mutex>
#include <set>

using namespace brisma;
using namespace brisma::test;

namespace {

constexpr QSize kRecording(590, 1278);
constexpr QSize kCanvas(540, 960); // the screen about 1.6 times smaller than the recording
constexpr double kFps = 30;
constexpr int kFrames = 20;

// A phone screen's kind of picture: a status bar's clock, lines of text, saturated icons with hard edges on
// white and on black, hairlines and a slow gradient, moving a little every frame.
QImage screenFrame(int n) {
    QImage image(kRecording, QImage::Format_RGB888);
    image.fill(Qt::white);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    QFont font;
    font.setPixelSize(34);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(QRect(40, 18, 200, 50), Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("9:41"));
    font.setPixelSize(26);
    font.setBold(false);
    p.setFont(font);
    for (int line = 0; line < 12; ++line)
        p.drawText(QPoint(30 + (n % 5), 160 + 46 * line), QStringLiteral("Line %1 of the messages, frame %2").arg(line).arg(n));
    const QColor icons[] = {QColor(255, 0, 0), QColor(0, 0, 255), QColor(0, 200, 0), QColor(255, 0, 255)};
    for (int i = 0; i < 4; ++i) {
        QPainterPath rounded;
        rounded.addRoundedRect(QRectF(40 + 130 * i + n, 760, 100, 100), 22, 22);
        p.fillPath(rounded, icons[i]);
    }
    p.fillRect(QRect(0, 900, kRecording.width(), 180), Qt::black);
    for (int i = 0; i < 4; ++i)
        p.fillRect(QRect(60 + 120 * i, 940 + n, 70, 70), icons[(i + 1) % 4]);
    for (int x = 0; x < kRecording.width(); x += 7)
        p.fillRect(QRect(x, 1100, 1, 60), Qt::black);
    QLinearGradient ramp(0, 1180, kRecording.width(), 1278);
    ramp.setColorAt(0, QColor(20, 40, 90));
    ramp.setColorAt(1, QColor(240, 200, 160));
    p.fillRect(QRect(0, 1180, kRecording.width(), 98), ramp);
    return image;
}

QString makeScreenMovie(const QString& folder, const QString& name) {
    const QString out = QDir(folder).filePath(name);
    QStringList args = rawFramesInput(kRecording.width(), kRecording.height(), kFps);
    args << "-vf" << "scale=out_color_matrix=bt709:out_range=tv" << "-c:v" << "libx264" << "-crf" << "12"
         << "-pix_fmt" << "yuv420p" << "-colorspace" << "bt709" << "-color_primaries" << "bt709" << "-color_trc"
         << "bt709" << "-color_range" << "tv" << "-tag:v" << "avc1" << out;
    if (!pipeFrames(args, kFrames, screenFrame)) return {};
    return out;
}

// How far one frame is from another: the largest difference of any channel.
struct Difference {
    int largest = 0;
};

Difference differenceOf(const QImage& a, const QImage& b) {
    Difference d;
    const QImage x = a.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    const QImage y = b.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    for (int row = 0; row < x.height(); ++row) {
        const uchar* p = x.constScanLine(row);
        const uchar* q = y.constScanLine(row);
        for (int i = 0; i < x.width(); ++i) {
            int most = 0;
            for (int c = 0; c < 4; ++c)
                most = std::max(most, std::abs(int(p[4 * i + c]) - int(q[4 * i + c])));
            d.largest = std::max(d.largest, most);
        }
    }
    return d;
}

// Every frame of the project's composition (whole: a part laid over its still), which of them came at
// the size drawn, and how many came as parts.
struct Read {
    std::vector<QImage> frames;
    std::set<int> drawn;
    int parts = 0;
};

QImage wholeOf(const ComposedFrame& frame) {
    if (frame.still.isNull()) return frame.image;
    QImage whole = frame.still.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    QPainter p(&whole);
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.drawImage(frame.at, frame.image);
    return whole;
}

Read readAll(const CadrionProject& project, bool compositorForm, bool drawnSize, bool asParts = false) {
    auto box = std::make_shared<RenderBox>(project);
    EngineResult<BuiltComposition> built = buildComposition(project, box, int(kFps), compositorForm, kCanvas);
    EXPECT_TRUE(bool(built));
    if (!built) return {};
    VideoComposition video = std::move(built.value->videoComposition);
    EXPECT_EQ(video.isFilterForm(), !compositorForm);
    auto seen = std::make_shared<std::pair<std::mutex, std::set<qint64>>>();
    if (drawnSize) {
        video.drawnSource = FrameCompositor::drawnSources(project, kCanvas);
        // Which frames came drawn, told by what reaches the drawing.
        if (video.isFilterForm()) {
            video.filterHandler = [inner = video.filterHandler, seen](VideoCompositionFilterRequest& request) {
                if (request.sourceDrawn()) {
                    std::lock_guard lock(seen->first);
                    seen->second.insert(request.compositionTime().value() * 30 / request.compositionTime().timescale());
                }
                inner(request);
            };
        } else {
            struct Watching final : VideoCompositor {
                std::shared_ptr<VideoCompositor> inner = FrameCompositor::make();
                std::shared_ptr<std::pair<std::mutex, std::set<qint64>>> seen;
                void startRequest(VideoCompositionRequestPtr request) override {
                    for (int id : request->sourceTrackIDs())
                        if (request->sourceDrawn(id)) {
                            std::lock_guard lock(seen->first);
                            seen->second.insert(request->compositionTime().value() * 30 /
                                                request->compositionTime().timescale());
                        }
                    inner->startRequest(std::move(request));
                }
                void cancelAllPendingRequests() override { inner->cancelAllPendingRequests(); }
            };
            video.customCompositor = [seen] {
                auto w = std::make_shared<Watching>();
                w->seen = seen;
                return std::shared_ptr<VideoCompositor>(w);
            };
        }
    }
    Read read;
    {
        VideoCompositionReaderOptions options;
        options.framesAsParts = asParts;
        VideoCompositionReader reader(built.value->composition, std::move(video), options);
        while (std::optional<ComposedFrame> frame = reader.next()) {
            EXPECT_TRUE(frame->isValid()) << frame->error.toStdString();
            read.frames.push_back(wholeOf(*frame));
            read.parts += frame->still.isNull() ? 0 : 1;
        }
    }
    for (qint64 n : seen->second)
        read.drawn.insert(int(n));
    return read;
}

class DrawnRecordingTest : public ExporterTest {
protected:
    CadrionProject projectOnMovie() {
        CadrionProject p = newProject();
        const QString movie = makeScreenMovie(folderOf(p), QStringLiteral("screen.mp4"));
        EXPECT_FALSE(movie.isEmpty());
        p.clipList = QList<Clip>{clip(QStringLiteral("screen.mp4"), 0, kFrames / kFps)};
        return p;
    }
};

} // namespace

// The colours and the weights are those of the whole-size conversion and of the picture layer: only the
// roundings differ (the picture layer's dither against a plain rounding; on the screen's edge, where the
// frame blends over it, the shrunk recording is rounded before the blend), by one level, two at most.
// Frames under a zoom come whole, so they are the same.
TEST_F(DrawnRecordingTest, FramesConvertedAtTheSizeDrawnMatchTheRecordingShrunkWhole) {
    CadrionProject project = projectOnMovie();
    // A zoom over frames 8 to 12: there the recording is drawn larger, and comes whole.
    project.zooms = {zoom(8 / kFps, 4 / kFps, 1.5)};
    for (const bool compositorForm : {false, true}) {
        SCOPED_TRACE(compositorForm ? "compositor form" : "filter form");
        const Read whole = readAll(project, compositorForm, false);
        const Read drawn = readAll(project, compositorForm, true);
        ASSERT_EQ(whole.frames.size(), size_t(kFrames));
        ASSERT_EQ(drawn.frames.size(), size_t(kFrames));
        for (int n = 0; n < kFrames; ++n) {
            const bool zoomed = Composer::zoom(project, n / kFps).has_value();
            EXPECT_EQ(drawn.drawn.count(n) == 1, !zoomed) << "frame " << n;
            const Difference d = differenceOf(whole.frames[size_t(n)], drawn.frames[size_t(n)]);
            EXPECT_LE(d.largest, zoomed ? 0 : 2) << "frame " << n;
            if (n == 3 && !compositorForm) {
                keepPicture(whole.frames[size_t(n)], QStringLiteral("drawn-whole.png"));
                keepPicture(drawn.frames[size_t(n)], QStringLiteral("drawn-drawn.png"));
            }
        }
    }
}

// An export takes each frame at rest as its screen's rectangle over the still layer, rendered in parts
// around the middle where the frame is the recording alone: laid over the still, it is the frame rendered
// whole, byte for byte.
TEST_F(DrawnRecordingTest, AFrameRenderedInPartsOverItsStillIsTheFrameRenderedWhole) {
    const CadrionProject project = projectOnMovie();
    const Read whole = readAll(project, true, true);
    const Read parts = readAll(project, true, true, true);
    ASSERT_EQ(whole.frames.size(), size_t(kFrames));
    ASSERT_EQ(parts.frames.size(), size_t(kFrames));
    EXPECT_EQ(parts.parts, kFrames);
    for (int n = 0; n < kFrames; ++n)
        EXPECT_EQ(differenceOf(whole.frames[size_t(n)], parts.frames[size_t(n)]).largest, 0) << "frame " << n;
}

// Only a recording every unzoomed frame draws through one fixed shrink is converted at the size drawn.
TEST_F(DrawnRecordingTest, OnlyAFixedShrinkIsConvertedAtTheSizeDrawn) {
    CadrionProject upright = newProject();
    CadrionProject zoomed = upright;
    zoomed.zooms = {zoom(1, 2, 1.6)};
    CadrionProject landscape = upright;
    landscape.aspect = CanvasAspect::Wide;
    landscape.setLandscape(true);
    CadrionProject foldable = upright;
    foldable.device = CadrionProject::kDuoDevice;
    struct Case {
        const char* name;
        const CadrionProject* project;
        QSize recording;
        double time;
        bool drawn;
    } cases[] = {
        {"upright phone", &upright, kRecording, 0.5, true},
        {"during the zoom", &zoomed, kRecording, 2.0, false},
        {"before the zoom", &zoomed, kRecording, 0.5, true},
        {"upright recording turned in a landscape project", &landscape, kRecording, 0.5, false},
        {"landscape recording in a landscape project", &landscape, QSize(1278, 590), 0.5, true},
        {"the foldable", &foldable, kRecording, 0.5, false},
        {"a recording smaller than its screen", &upright, QSize(200, 433), 0.5, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto sources = FrameCompositor::drawnSources(*c.project, kCanvas);
        const DrawnSourcePtr drawn = sources(c.recording, MediaTime::fromSeconds(c.time));
        EXPECT_EQ(bool(drawn), c.drawn);
        if (!drawn) continue;
        EXPECT_EQ(drawn->sourceSize, c.recording);
        // Made once per size, handed out again.
        EXPECT_EQ(sources(c.recording, MediaTime::fromSeconds(c.time)), drawn);
        EXPECT_LT(drawn->rect.width(), c.recording.width());
    }
}
