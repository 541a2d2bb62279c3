// Drawing the clip timeline during playback, against the floor of the same pixels in the same run:
//  (a) ours: a whole repaint of a 1400-point strip at twice the density with 8 clips of portrait
//      thumbnails (12 per file), the active outline, its handles and the playhead; and the repaint a
//      playhead step asks for (the two thin strips it leaves and enters);
//  (b) the floor: the same thumbnail cells drawn as ready pixmaps with a bare QPainter, and a plain fill of
//      the whole strip's pixels.
#include "Cadrion/timeline/ClipTimeline.h"
#include "Cadrion/timeline/TimelineHost.h"

#include <QApplication>
#include <QPainter>
#include <benchmark/benchmark.h>

using namespace brisma;

namespace {

constexpr int kWidth = 1400;
constexpr int kClips = 8;
constexpr int kThumbs = 12;

class StillHost final : public TimelineHost {
public:
    StillHost() {
        QList<Clip> clips;
        for (int i = 0; i < kClips; ++i) {
            const QString file = QStringLiteral("clip-%1.mov").arg(i);
            clips.append(Clip{QUuid::createUuid(), file, 0.5, 5.5, 6, {}, i % 3 == 0 ? std::optional(2.0) : std::nullopt});
            QList<QImage> frames;
            for (int k = 0; k < kThumbs; ++k) {
                QImage frame(140, 300, QImage::Format_RGBA8888_Premultiplied);
                frame.fill(QColor::fromHsvF((i * kThumbs + k) / double(kClips * kThumbs), 0.6, 0.9));
                frames.append(frame);
            }
            thumbs.insert(file, frames);
        }
        current.clipList = clips;
    }
    CadrionProject current;
    QHash<QString, QList<QImage>> thumbs;
    double time = 7.3;

    const CadrionProject& project() const override { return current; }
    double playheadTime() const override { return time; }
    QList<QImage> thumbnails(const QString& file) const override { return thumbs.value(file); }
    std::optional<ClipCommands> clipCommands() const override { return std::nullopt; }
    std::optional<QUuid> selectedZoom() const override { return std::nullopt; }
    void setProject(const CadrionProject& project) override { current = project; }
    void setTrimming(bool) override {}
    void setSelectedZoom(std::optional<QUuid>) override {}
    void seek(double) override {}
    void trim(const Clip&, ClipEdge) override {}
    void selectZoom(const QUuid&) override {}
};

QImage target() {
    QImage image(kWidth * 2, int(ClipTimeline::kHeight) * 2, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(2);
    return image;
}

void BM_TimelineFullRepaint(benchmark::State& state) {
    StillHost host;
    ClipTimeline timeline(&host);
    timeline.resize(kWidth, int(ClipTimeline::kHeight));
    QImage image = target();
    timeline.render(&image); // thumbnails scaled once, as after their arrival
    for (auto _ : state) {
        timeline.render(&image);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_TimelineFullRepaint)->Unit(benchmark::kMicrosecond);

void BM_TimelinePlayheadStep(benchmark::State& state) {
    StillHost host;
    ClipTimeline timeline(&host);
    timeline.resize(kWidth, int(ClipTimeline::kHeight));
    QImage image = target();
    timeline.render(&image);
    const int x = int(timeline.playheadCenter());
    const QRegion step = QRegion(x - 6, 0, 13, timeline.height()) + QRegion(x - 2, 0, 13, timeline.height());
    for (auto _ : state) {
        timeline.render(&image, QPoint(), step);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_TimelinePlayheadStep)->Unit(benchmark::kMicrosecond);

// The floor: as many ready cells as the strip shows, drawn with no clipping or logic.
void BM_FloorCellPixmaps(benchmark::State& state) {
    StillHost host;
    ClipTimeline timeline(&host);
    timeline.resize(kWidth, int(ClipTimeline::kHeight));
    const QList<QRectF> rects = timeline.clipRects();
    QPixmap cell = QPixmap::fromImage(host.thumbs.begin()->first().scaled(45, 96));
    cell.setDevicePixelRatio(2);
    QImage image = target();
    for (auto _ : state) {
        QPainter p(&image);
        for (const QRectF& r : rects)
            for (double x = r.left(); x < r.right(); x += 22.4)
                p.drawPixmap(QPointF(x, r.top()), cell);
        p.end();
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_FloorCellPixmaps)->Unit(benchmark::kMicrosecond);

void BM_FloorFill(benchmark::State& state) {
    QImage image = target();
    for (auto _ : state) {
        image.fill(Qt::white);
        benchmark::DoNotOptimize(image.constBits());
    }
}
BENCHMARK(BM_FloorFill)->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
