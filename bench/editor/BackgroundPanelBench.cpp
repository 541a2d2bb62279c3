// Cost of one blur-slider tick with the background panel on screen, on the photos family of a project
// whose stored photo is a 2400 × 1600 JPEG, next to what decoding that photo once costs (what every tick
// paid when the tiles read the photo afresh at each project change).
// Line: `background blur tick ours=<us> decode=<us> ratio=<ours/decode>`.
#include "EditorBenchServices.h"
#include "Cadrion/editor/BackgroundPanel.h"
#include "Cadrion/editor/BackgroundPictures.h"
#include "Cadrion/editor/EditorModel.h"
#include "Cadrion/editor/SliderRow.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QImageReader>
#include <QSlider>
#include <QTemporaryDir>
#include <QThreadPool>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <string>

using namespace brisma;
using brisma::bench::SilentPreview;
using brisma::bench::StillClock;

namespace {

std::map<std::string, double> g_us;
QString g_folder;
const QString kPhoto = QStringLiteral("background-1A2B3C4D.jpg");

void writePhoto() {
    QImage photo(2400, 1600, QImage::Format_RGB32);
    for (int y = 0; y < photo.height(); ++y)
        for (int x = 0; x < photo.width(); ++x) photo.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));
    photo.save(QDir(g_folder).filePath(kPhoto), "jpg", 90);
}

template <typename F> void timed(benchmark::State& state, const char* name, int steps, F step) {
    double total = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < steps; ++i) step(i);
        const double seconds = double(timer.nsecsElapsed()) / 1e9;
        total += seconds;
        state.SetIterationTime(seconds);
    }
    g_us[name] = total / double(state.iterations()) / steps * 1e6;
}

void tickOurs(benchmark::State& state) {
    CadrionProject project;
    project.background = QStringLiteral("image:") + kPhoto;
    StillClock* clock = new StillClock;
    EditorModel model(project, g_folder, [](const CadrionProject&) {},
                      EditorModel::Services{std::make_unique<SilentPreview>(), std::unique_ptr<EditorClock>(clock),
                                            nullptr, [] { return false; }});
    BackgroundPanel panel(&model);
    panel.resize(360, 900);
    panel.show();
    // The photo and the presets decode once, before the ticks.
    for (int i = 0; i < 3; ++i) {
        QThreadPool::globalInstance()->waitForDone();
        QApplication::processEvents();
    }
    QSlider* slider = panel.blurSlider()->slider();
    timed(state, "tick ours", 400, [&](int i) {
        clock->seconds += 0.016;
        slider->setValue(1000 + i % 5000);
    });
}

void decodeOnce(benchmark::State& state) {
    const QString path = QDir(g_folder).filePath(kPhoto);
    timed(state, "decode", 20, [&](int) { benchmark::DoNotOptimize(QImageReader(path).read()); });
}

} // namespace

BENCHMARK(tickOurs)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(decodeOnce)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir folder;
    g_folder = folder.path();
    writePhoto();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    const double ours = g_us["tick ours"];
    const double decode = g_us["decode"];
    std::printf("background blur tick ours=%.2fus decode=%.2fus ratio=%.3f\n", ours, decode,
                decode > 0 ? ours / decode : 0);
    return 0;
}
