// Speed of one exported frame: the Composer's recipe for a project at a moment, rendered into a BGRA buffer
// as the compositor does, with the caches warm (every frame after the first of an export). Each figure is
// printed beside two references measured in the same run: a memcpy of the output's bytes, and the same
// picture (background, recording clipped to the screen, frame) drawn with QPainter from ready images.
// Then the foldable, still in every pose and frame by frame through its folds, beside the flat phone's still
// frame at the same size timed right after each row (other engineers' work swings the figures); the folds
// also beside the flat phone's own move, its turn peak timed right after each fold row too (an extra column
// and the line before the last). The last line is the foldable's largest ratio to the flat phone's still
// frame.
#include "Cadrion/engine/Composer.h"
#include "Cadrion/model/BezelInfo.h"
#include "Cadrion/model/CadrionProject.h"
#include "bench/BenchProject.h"

#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace brisma;

namespace {

struct Canvas {
    int w, h;
};
const Canvas kCanvases[] = {{1080, 1920}, {2160, 3840}};

QImage recordingFrame(int w, int h, int n) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor(245, 245, 250));
    QPainter p(&img);
    for (int y = 0; y < h; y += 120)
        p.fillRect(QRect(40, y + 20 + n % 7, w - 80, 80), QColor::fromHsv((y + n) % 360, 120, 230));
    return img;
}

CadrionProject benchProject(const QString& kind) {
    CadrionProject p;
    p.background = QStringLiteral("preset:monterey");
    p.bgBlur = 0.3;
    p.cleanStatusBar = true;
    if (kind == "zoom") {
        ZoomItem z;
        z.start = 0;
        z.duration = 100;
        z.scale = 1.6;
        z.x = 0.4;
        z.y = 0.3;
        p.zooms = {z};
    }
    return p;
}

// Keeps each run's wall time per iteration (ms; the median with --benchmark_repetitions) for the summary
// printed after the runs.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration || run.aggregate_name == "median")
                times[run.run_name.function_name + "/" + run.run_name.args] = run.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

void BM_Frame(benchmark::State& state, std::string kind) {
    const Canvas c = kCanvases[state.range(0)];
    const QSize size(c.w, c.h);
    Composer& composer = Composer::shared();
    const CadrionProject project = benchProject(QString::fromStdString(kind));
    std::vector<Picture> frames;
    // "turn-wide" turns a phone holding a landscape recording, which stays level.
    const bool wide = kind == "turn-wide";
    for (int i = 0; i < 4; ++i)
        frames.push_back(
            Picture::fromImage(wide ? recordingFrame(2556, 1179, i) : recordingFrame(1179, 2556, i)));
    std::optional<PreviewMove> move;
    if (kind == "turn" || wide) move = TurnMove{0, 0, 90, 0};
    std::vector<uint8_t> out(size_t(c.w) * c.h * 4);
    const RenderTarget target{out.data(), c.w, c.h, c.w * 4, PixelFormat::BGRA8};
    // Warm the caches once, as the first frame of an export does.
    composer.composite(project, 0.5, size, frames[0], {}, move)
        .render(QRect(0, 0, c.w, c.h), target, composer.context);
    int n = 0;
    for (auto _ : state) {
        const double t = move ? 0.3 + 0.6 * (n % 10) / 10.0 : 0.5 + (n % 10) * 0.03;
        const Picture frame = composer.composite(project, t, size, frames[n % 4], {}, move);
        frame.render(QRect(0, 0, c.w, c.h), target, composer.context);
        benchmark::DoNotOptimize(out.data());
        ++n;
    }
}

void BM_Memcpy(benchmark::State& state) {
    const Canvas c = kCanvases[state.range(0)];
    std::vector<uint8_t> a(size_t(c.w) * c.h * 4, 7), b(a.size());
    for (auto _ : state) {
        std::memcpy(b.data(), a.data(), a.size());
        benchmark::DoNotOptimize(b.data());
    }
}

void BM_QPainter(benchmark::State& state) {
    const Canvas c = kCanvases[state.range(0)];
    const QSize size(c.w, c.h);
    Composer& composer = Composer::shared();
    const CadrionProject project = benchProject("still");
    const DeviceLayer layer = composer.deviceLayer(project, size);
    const QImage background = composer.background(project, size).toImage(QRect(0, 0, c.w, c.h), true);
    const QImage bezel = layer.bezel.toImage(layer.bezel.pixelExtent(), true);
    const QRect bez = layer.bezel.pixelExtent();
    const QRectF screen(layer.screen.x(), c.h - layer.screen.bottom(), layer.screen.width(),
                        layer.screen.height());
    std::vector<QImage> frames;
    for (int i = 0; i < 4; ++i)
        frames.push_back(recordingFrame(1179, 2556, i));
    QImage out(c.w, c.h, QImage::Format_ARGB32_Premultiplied);
    QPainterPath clip;
    clip.addRoundedRect(screen, screen.width() * 0.12, screen.width() * 0.12);
    int n = 0;
    for (auto _ : state) {
        QPainter p(&out);
        p.setCompositionMode(QPainter::CompositionMode_Source);
        p.drawImage(0, 0, background);
        p.setCompositionMode(QPainter::CompositionMode_SourceOver);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setRenderHint(QPainter::Antialiasing);
        p.setClipPath(clip);
        p.drawImage(screen, frames[n % 4]);
        p.setClipping(false);
        p.drawImage(bez.x(), c.h - bez.y() - bez.height(), bezel);
        p.end();
        benchmark::DoNotOptimize(out.bits());
        ++n;
    }
}

// ---- the foldable beside the flat phone --------------------------------------------------------------

// Milliseconds of one frame: the recipe made and rendered, as the compositor does.
double frameMs(const CadrionProject& project, double t, QSize size, const Picture& frame,
               const std::optional<PreviewMove>& move, const RenderTarget& target) {
    Composer& composer = Composer::shared();
    const auto t0 = std::chrono::steady_clock::now();
    composer.composite(project, t, size, frame, {}, move)
        .render(QRect(QPoint(0, 0), size), target, composer.context);
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

// The median frame of a still picture over `repeats` renders (after one to warm the caches).
double stillMs(const std::function<double(int)>& frame, int repeats) {
    frame(0);
    std::vector<double> v;
    for (int i = 0; i < repeats; ++i)
        v.push_back(frame(i));
    return median(v);
}

// The slowest moment of a move: each of `steps` moments through it timed `repeats` times, their medians
// compared.
double peakMs(const std::function<double(double)>& frame, int steps, int repeats) {
    double peak = 0;
    for (int k = 0; k < steps; ++k) {
        const double u = (k + 0.5) / steps;
        frame(u);
        std::vector<double> v;
        for (int i = 0; i < repeats; ++i)
            v.push_back(frame(u));
        peak = std::max(peak, median(v));
    }
    return peak;
}

CadrionProject duoProject(DuoPose pose) {
    CadrionProject p = benchProject("still");
    p.device = CadrionProject::kDuoDevice;
    const QStringList colours = BezelInfo::colors(p.device);
    if (!colours.isEmpty()) p.color = colours.first();
    p.duoStyleName = QStringLiteral("3d");
    p.duoPoseName = rawValue(pose);
    return p;
}

struct FoldCase {
    DuoPose from, to;
};
constexpr DuoPose kPoses[] = {DuoPose::Closed,   DuoPose::Book,     DuoPose::Open, DuoPose::OpenPortrait,
                              DuoPose::Handheld, DuoPose::Tabletop, DuoPose::Tent};
constexpr FoldCase kFolds[] = {{DuoPose::Closed, DuoPose::Open},   {DuoPose::Open, DuoPose::Closed},
                               {DuoPose::Open, DuoPose::Tabletop}, {DuoPose::Open, DuoPose::OpenPortrait},
                               {DuoPose::Book, DuoPose::Tent},     {DuoPose::Closed, DuoPose::Handheld}};

// Keeps the frame last drawn into `out` as a PNG in the folder BRISMA_BENCH_FRAMES names, if any, so that
// two builds' pictures can be compared.
void keepFrame(const std::vector<uint8_t>& out, QSize size, const std::string& name) {
    const QString folder = qEnvironmentVariable("BRISMA_BENCH_FRAMES");
    if (folder.isEmpty()) return;
    const QImage image(out.data(), size.width(), size.height(), QImage::Format_ARGB32_Premultiplied);
    image.save(folder + '/' + QString::fromStdString(name) + ".png");
}

struct FoldableRatios {
    double toStill = 0; // every row against the flat still
    double toTurn = 0;  // the folds against the flat turn peak
};

// Prints the foldable's rows for every size and returns its largest ratios to the flat phone.
FoldableRatios foldableRows() {
    const QSize sizes[] = {{720, 1280}, {1080, 1920}};
    std::vector<Picture> frames;
    for (int i = 0; i < 4; ++i)
        frames.push_back(Picture::fromImage(recordingFrame(1179, 2556, i)));
    // A still's median over 45 frames: over 15, a busy host moved single rows by a sixth.
    const int repeats = 9, steps = 24, stillRepeats = 45;
    FoldableRatios worst;
    // Other work on the machine slows the threaded renders: say how busy it is.
    QFile load("/proc/loadavg");
    const QByteArray busy = load.open(QIODevice::ReadOnly) ? load.readAll().split(' ').value(0) : "?";
    std::printf(
        "\nthe foldable beside the flat phone, load average %s; still: median ms, moves: the slowest of %d "
        "moments (median of %d each); flat ms: the flat still timed right after the row; to turn: against "
        "the "
        "flat turn peak timed right after the fold\n",
        busy.constData(), steps, repeats);
    std::printf("%-42s %10s %10s %8s %10s %8s\n", "foldable frame", "ms", "flat ms", "ratio", "turn ms",
                "to turn");
    for (const QSize size : sizes) {
        std::vector<uint8_t> out(size_t(size.width()) * size.height() * 4);
        const RenderTarget target{out.data(), size.width(), size.height(), size.width() * 4,
                                  PixelFormat::BGRA8};
        const std::string sz = std::to_string(size.width()) + "x" + std::to_string(size.height());
        const CadrionProject flat = benchProject("still");
        const auto flatStill = [&] {
            return stillMs(
                [&](int i) { return frameMs(flat, 0.5 + (i % 10) * 0.03, size, frames[i % 4], {}, target); },
                stillRepeats);
        };
        const double flatMs = flatStill();
        const std::optional<PreviewMove> turn = TurnMove{0, 0, 90, 0};
        const auto flatTurn = [&] {
            return peakMs(
                [&](double u) { return frameMs(flat, u * kMoveDuration, size, frames[0], turn, target); },
                steps, repeats);
        };
        const double turnMs = flatTurn();
        std::printf("%-42s %10.2f %10.2f %8.2f\n", ("flat still " + sz).c_str(), flatMs, flatMs, 1.0);
        std::printf("%-42s %10.2f %10.2f %8.2f %10.2f %8.2f\n", ("flat turn peak " + sz).c_str(), turnMs,
                    flatMs, turnMs / flatMs, turnMs, 1.0);
        auto row = [&](const std::string& name, double ms, bool move) {
            const double beside = flatStill();
            worst.toStill = std::max(worst.toStill, ms / beside);
            std::printf("%-42s %10.2f %10.2f %8.2f", (name + " " + sz).c_str(), ms, beside, ms / beside);
            if (move) {
                const double turnBeside = flatTurn();
                worst.toTurn = std::max(worst.toTurn, ms / turnBeside);
                std::printf(" %10.2f %8.2f", turnBeside, ms / turnBeside);
            }
            std::printf("\n");
        };
        for (const DuoPose pose : kPoses) {
            const CadrionProject p = duoProject(pose);
            frameMs(p, 0.5, size, frames[0], {}, target);
            keepFrame(out, size, "still-" + rawValue(pose).toStdString() + "-" + sz);
            row("duo still " + rawValue(pose).toStdString(),
                stillMs(
                    [&](int i) { return frameMs(p, 0.5 + (i % 10) * 0.03, size, frames[i % 4], {}, target); },
                    stillRepeats),
                false);
        }
        for (const FoldCase& fold : kFolds) {
            const CadrionProject p = duoProject(fold.from);
            const std::optional<PreviewMove> move =
                DuoPreviewMove{DuoPreviewMove::Origin::pose(fold.from), fold.to, 0};
            const std::string name =
                rawValue(fold.from).toStdString() + "-" + rawValue(fold.to).toStdString();
            for (const double u : {0.1, 0.2, 0.35, 0.5, 0.7, 0.9}) {
                frameMs(p, u * kMoveDuration, size, frames[0], move, target);
                keepFrame(out, size, "fold-" + name + "-" + std::to_string(int(u * 100)) + "-" + sz);
            }
            row("duo fold " + name + " peak",
                peakMs([&](double u) { return frameMs(p, u * kMoveDuration, size, frames[0], move, target); },
                       steps, repeats),
                true);
        }
    }
    return worst;
}

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    bench::noteMissingDeviceFrames();
    for (int i : {0, 1}) {
        const std::string size = i == 0 ? "1080x1920" : "2160x3840";
        benchmark::RegisterBenchmark(("memcpy/" + size).c_str(), BM_Memcpy)
            ->Arg(i)
            ->Unit(benchmark::kMillisecond);
        benchmark::RegisterBenchmark(("qpainter/" + size).c_str(), BM_QPainter)
            ->Arg(i)
            ->Unit(benchmark::kMillisecond);
        for (const char* kind : {"still", "zoom", "turn", "turn-wide"})
            benchmark::RegisterBenchmark(("frame-" + std::string(kind) + "/" + size).c_str(), BM_Frame,
                                         std::string(kind))
                ->Arg(i)
                ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    // One line per frame kind and canvas: its time beside the copy of its bytes and the QPainter drawing.
    std::printf("\n%-24s %10s %10s %8s %10s %8s\n", "frame", "ms", "memcpy ms", "ratio", "QPainter", "ratio");
    for (const char* size : {"1080x1920/0", "2160x3840/1"}) {
        const auto copy = reporter.times.find(std::string("memcpy/") + size);
        const auto painter = reporter.times.find(std::string("qpainter/") + size);
        for (const char* kind : {"still", "zoom", "turn", "turn-wide"}) {
            const auto it = reporter.times.find(std::string("frame-") + kind + "/" + size);
            if (it == reporter.times.end() || copy == reporter.times.end() || painter == reporter.times.end())
                continue;
            std::printf("%-24s %10.2f %10.2f %8.1f %10.2f %8.2f\n", (std::string(kind) + " " + size).c_str(),
                        it->second, copy->second, it->second / copy->second, painter->second,
                        it->second / painter->second);
        }
    }
    const FoldableRatios foldable = foldableRows();
    std::printf("engine foldable-moves-to-flat-turn max=%.2f\n", foldable.toTurn);
    std::printf("engine foldable-to-flat max=%.2f\n", foldable.toStill);
    return 0;
}
