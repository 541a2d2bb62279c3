// Cost of one edit through the editor model on a large project (30 clips, 60 zooms), next to the least
// any edit of a project value costs in the same run: copying the project, changing it and comparing it
// with the old one.
//  - drag step: one aim of the selected zoom (snapshot coalescing, the preview's choice, autosave restart);
//  - clip edit: a speed change of a clip (zoom anchors taken and restored, the clip list rewritten).
// Lines: `editor drag step ours=<us> copy=<us> ratio=<ours/copy>` and the same for `clip edit`.
#include "EditorBenchServices.h"
#include "Cadrion/editor/EditorModel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <string>

using namespace brisma;
using brisma::bench::SilentPreview;
using brisma::bench::StillClock;

namespace {

std::map<std::string, double> g_us;

CadrionProject largeProject() {
    CadrionProject p;
    p.duration = 300;
    p.trimEnd = 300;
    QList<Clip> clips;
    for (int i = 0; i < 30; ++i)
        clips.append(Clip{QUuid::createUuid(), QStringLiteral("recording.mp4"), i * 10.0, i * 10.0 + 8, 300,
                          std::nullopt, std::nullopt});
    p.clipList = clips;
    for (int i = 0; i < 60; ++i)
        p.zooms.append(ZoomItem{QUuid::createUuid(), i * 4.0, 2, 1.8, 0.5, 0.4, {}, {}, {}});
    return p;
}

std::unique_ptr<EditorModel> openLarge(StillClock** clock) {
    auto c = std::make_unique<StillClock>();
    *clock = c.get();
    auto model = std::make_unique<EditorModel>(largeProject(), QStringLiteral("/nonexistent"),
                                               [](const CadrionProject&) {},
                                               EditorModel::Services{std::make_unique<SilentPreview>(31),
                                                                     std::move(c), nullptr, [] { return false; }});
    model->show(EditorTool::zoom);
    model->selectZoom(model->project().zooms[30].id);
    return model;
}

template <typename F> void timed(benchmark::State& state, const char* name, F step) {
    constexpr int kSteps = 2000;
    double total = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < kSteps; ++i) step(i);
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        total += seconds;
        state.SetIterationTime(seconds);
    }
    g_us[name] = total / double(state.iterations()) / kSteps * 1e6;
}

void dragOurs(benchmark::State& state) {
    StillClock* clock = nullptr;
    auto model = openLarge(&clock);
    timed(state, "drag ours", [&](int i) {
        clock->seconds += 0.016;
        model->aimZoom(QPointF(100 + i % 100, 200), QSizeF(300, 533));
    });
}

void dragCopy(benchmark::State& state) {
    CadrionProject project = largeProject();
    timed(state, "drag copy", [&](int i) {
        CadrionProject next = project;
        next.zooms[30].x = (100 + i % 100) / 300.0;
        if (next != project) project = std::move(next);
    });
}

void clipOurs(benchmark::State& state) {
    StillClock* clock = nullptr;
    auto model = openLarge(&clock);
    timed(state, "clip ours", [&](int i) {
        clock->seconds += 1;
        model->setSpeed(i % 2 ? 2.0 : 1.5, 3);
    });
}

void clipCopy(benchmark::State& state) {
    CadrionProject project = largeProject();
    timed(state, "clip copy", [&](int i) {
        CadrionProject next = project;
        (*next.clipList)[3].speed = i % 2 ? 2.0 : 1.5;
        if (next != project) project = std::move(next);
    });
}

} // namespace

BENCHMARK(dragOurs)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(dragCopy)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(clipOurs)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(clipCopy)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const std::pair<const char*, const char*> lines[] = {{"drag", "drag step"}, {"clip", "clip edit"}};
    for (const auto& [key, title] : lines) {
        const double ours = g_us[std::string(key) + " ours"];
        const double copy = g_us[std::string(key) + " copy"];
        std::printf("editor %s ours=%.2fus copy=%.2fus ratio=%.2f\n", title, ours, copy, copy > 0 ? ours / copy : 0);
    }
    return 0;
}
