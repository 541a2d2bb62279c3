// Cost of the foldable's screen and pose tiles: the whole set of ten pictures the device panel asks for
// when it shows the foldable or its colour changes, next to one preview frame of the same foldable drawn in
// the same run (the 720 × 1280 canvas of the editor's preview, with its background).
// Line: `duo tiles set=<ms> frame=<ms> ratio=<set/frame>`.
#include "Cadrion/editor/DuoThumbnails.h"
#include "Cadrion/editor/StoreMedia.h"
#include "Cadrion/engine/Composer.h"
#include "Cadrion/picture/Picture.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <string>

using namespace brisma;

namespace {

std::map<std::string, double> g_ms;

CadrionProject foldable() {
    CadrionProject p;
    p.device = CadrionProject::kDuoDevice;
    p.color = QStringLiteral("Night Sky");
    p.duoStyleName = QStringLiteral("3d");
    p.duoPoseName = QStringLiteral("book");
    return p;
}

template <typename F> void timed(benchmark::State& state, const char* name, F work) {
    work(); // the catalogue, the frame pictures and the rigs are loaded once, outside the figure
    double total = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        work();
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        total += seconds;
        state.SetIterationTime(seconds);
    }
    g_ms[name] = total / double(state.iterations()) * 1e3;
}

void tileSet(benchmark::State& state) {
    const QList<DuoThumbnailJob> jobs = duoThumbnailJobs(foldable());
    timed(state, "set", [&] {
        const QHash<QString, QImage> pictures = StoreMedia::makeDuoThumbnails(jobs, QColor(255, 59, 48));
        benchmark::DoNotOptimize(pictures.size());
    });
}

void previewFrame(benchmark::State& state) {
    const CadrionProject project = foldable();
    const QSize size(720, 1280);
    const Picture content = Picture::linearGradient(QPointF(0, 2556), QColor(255, 140, 120), QPointF(0, 0),
                                                    QColor(255, 59, 48))
                                .cropped(QRectF(0, 0, 1179, 2556));
    timed(state, "frame", [&] {
        Composer& composer = Composer::shared();
        const Picture frame = composer.composite(project, 0, size, content, std::nullopt, std::nullopt);
        const QImage image = frame.toImage(QRect(QPoint(0, 0), size), false, composer.context);
        benchmark::DoNotOptimize(image.width());
    });
}

} // namespace

BENCHMARK(tileSet)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(previewFrame)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const double set = g_ms["set"], frame = g_ms["frame"];
    std::printf("duo tiles set=%.1fms frame=%.1fms ratio=%.2f\n", set, frame, frame > 0 ? set / frame : 0);
    return 0;
}
