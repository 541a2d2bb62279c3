// A whole project export against the ffmpeg command doing the closest equivalent, in one run:
//  (a) ours: Exporter::exportProject at 1080p60 of a 20 s 1179×2556 60 fps HEVC recording with a 440 Hz
//      tone, framed in the "iPhone 17 Pro" on a gradient background with one zoom;
//  (b) ffmpeg: the same source decoded, scaled into the same screen rectangle and overlaid between the same
//      background and device frame (pre-rendered by our Composer), encoded with the same settings
//      (libx264 medium, CRF 18, High, BT.709, AAC 192k, fast start);
//  (c) floor: ffmpeg decoding and encoding the same source at the canvas size with no compositing.
// The three run in turn, three rounds; each figure is the median of its rounds, as the machine's load swings
// from one minute to the next by more than the overhead measured. Before the last line, each round's figures
// with the CPU time (user + sys) of ours and of the floor and what our export left resident, and the peak
// memory of our first export (and of all of them) beside the ffmpeg pipeline's.
// Last line: `export 1080p60 ours=<s> ffmpeg=<s> floor=<s> speedup=<ffmpeg/ours> overhead=<ours/floor>`.
// `--keep DIR` keeps our output there.
#include "Cadrion/engine/Composer.h"
#include "Cadrion/engine/Exporter.h"
#include "Cadrion/engine/ProjectFiles.h"
#include "Cadrion/model/CadrionProject.h"
#include "Cadrion/model/Identifiers.h"
#include "bench/BenchProject.h"
#include "bench/BenchSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <sys/resource.h>
#include <vector>

using namespace brisma;

namespace {

const QSize kSource = bench::kPhoneScreen;
constexpr int kFps = bench::kPhoneFps;
constexpr double kSeconds = 20;
constexpr int kRounds = 3;

long g_peakKb = 0;      // over all rounds
long g_firstPeakKb = 0; // the first export's, in a process that had run none before, as ffmpeg's
long g_ffmpegPeakKb = 0;
QString g_keep;
QTemporaryDir* g_work = nullptr;
std::map<std::string, std::vector<double>> g_rounds;
std::vector<long> g_residentAfterMb; // what each of our exports leaves resident
std::map<std::string, std::vector<double>> g_cpu; // user + sys seconds of each round's run

// User + sys seconds so far of this process (`RUSAGE_SELF`) or of its children waited for.
double cpuSeconds(int who) {
    rusage usage{};
    getrusage(who, &usage);
    const auto seconds = [](const timeval& t) { return t.tv_sec + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

void record(benchmark::State& state, const std::string& name, double seconds) {
    bench::record(state, name, seconds);
    g_rounds[name].push_back(seconds);
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// Quiet, overwriting, never reading the terminal.
bool runFfmpeg(const QStringList& args, long* peakKb = nullptr) {
    return bench::runFfmpeg(QStringList{"-v", "error", "-y", "-nostdin"} + args, peakKb);
}

QString recording() {
    // 4:2:0 cannot carry the odd width (ffmpeg would quietly make it 1178), so the screen comes in 4:4:4.
    static const QString path =
        bench::phoneRecording(QStringLiteral("export-recording-1179x2556-60-20s.mp4"), kSeconds, "yuv444p");
    return path;
}

CadrionProject project() {
    static const CadrionProject p = bench::phoneProject(kSeconds, 6, 6);
    return p;
}

void prepareProject() {
    bench::prepareProjectFolder(g_work->filePath("Projects"), project(), recording());
}

void exportOurs(benchmark::State& state) {
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const double cpu = cpuSeconds(RUSAGE_SELF);
        const auto result = Exporter::exportProject(project(), Exporter::Quality::Hd, kFps, false, {});
        const double elapsed = timer.nsecsElapsed() / 1e9;
        g_cpu["ours"].push_back(cpuSeconds(RUSAGE_SELF) - cpu);
        if (!result) {
            state.SkipWithError(result.failure.message.toUtf8().constData());
            return;
        }
        record(state, "ours", elapsed);
        g_peakKb = bench::peakMemoryKb();
        if (g_firstPeakKb == 0) g_firstPeakKb = g_peakKb;
        g_residentAfterMb.push_back(bench::residentMemoryKb() / 1024);
        if (!g_keep.isEmpty() && g_rounds["ours"].size() == 1) {
            QDir().mkpath(g_keep);
            const QString kept = QDir(g_keep).filePath(QFileInfo(*result.value).fileName());
            QFile::remove(kept);
            QFile::copy(*result.value, kept);
        }
        // The render's own folder too: each run would leave an empty one in the temporary folder.
        QFile::remove(*result.value);
        QDir().rmdir(QFileInfo(*result.value).path());
    }
}

// The background with the device frame over it (its screen opening transparent), and where the screen is.
struct Layers {
    QString background;
    QString frame;
    QRect screen; // top-left origin
};

Layers layers() {
    const CadrionProject p = project();
    const QSize canvas = Exporter::renderSize(p, Exporter::Quality::Hd);
    Composer& composer = Composer::shared();
    const Picture back = composer.background(p, canvas);
    const DeviceLayer device = composer.deviceLayer(p, canvas);
    Layers l;
    l.background = g_work->filePath("background.png");
    l.frame = g_work->filePath("frame.png");
    const QRect all(QPoint(0, 0), canvas);
    back.toImage(all, false, composer.context).save(l.background);
    device.bezel.cropped(QRectF(all)).toImage(all, false, composer.context).save(l.frame);
    l.screen =
        QRect(int(device.screen.x()), int(canvas.height() - device.screen.y() - device.screen.height()),
              int(device.screen.width()) & ~1, int(device.screen.height()) & ~1);
    return l;
}

const QStringList kEncoder{"-c:v",
                           "libx264",
                           "-preset",
                           "medium",
                           "-crf",
                           "18",
                           "-profile:v",
                           "high",
                           "-pix_fmt",
                           "yuv420p",
                           "-color_primaries",
                           "bt709",
                           "-color_trc",
                           "bt709",
                           "-colorspace",
                           "bt709",
                           "-color_range",
                           "tv",
                           "-c:a",
                           "aac",
                           "-b:a",
                           "192k",
                           "-movflags",
                           "+faststart"};

void exportFfmpeg(benchmark::State& state) {
    const Layers l = layers();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        long peakKb = 0;
        const QString graph =
            QStringLiteral("[1:v]scale=%1:%2:flags=bicubic[s];[0:v][s]overlay=%3:%4[a];[a][2:v]overlay=0:0,"
                           "format=yuv420p[v]")
                .arg(l.screen.width())
                .arg(l.screen.height())
                .arg(l.screen.x())
                .arg(l.screen.y());
        const bool ok = runFfmpeg(QStringList{"-loop",
                                              "1",
                                              "-framerate",
                                              QString::number(kFps),
                                              "-i",
                                              l.background,
                                              "-i",
                                              recording(),
                                              "-loop",
                                              "1",
                                              "-framerate",
                                              QString::number(kFps),
                                              "-i",
                                              l.frame,
                                              "-filter_complex",
                                              graph,
                                              "-map",
                                              "[v]",
                                              "-map",
                                              "1:a",
                                              "-r",
                                              QString::number(kFps),
                                              "-t",
                                              QString::number(kSeconds)} +
                                      kEncoder + QStringList{g_work->filePath("ffmpeg.mp4")},
                                  &peakKb);
        if (!ok) state.SkipWithError("ffmpeg failed");
        record(state, "ffmpeg", timer.nsecsElapsed() / 1e9);
        g_ffmpegPeakKb = std::max(g_ffmpegPeakKb, peakKb);
    }
}

void exportFloor(benchmark::State& state) {
    const QSize canvas = Exporter::renderSize(project(), Exporter::Quality::Hd);
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const double cpu = cpuSeconds(RUSAGE_CHILDREN);
        const bool ok = runFfmpeg(
            QStringList{"-i", recording(), "-vf",
                        QStringLiteral("scale=%1:%2,format=yuv420p").arg(canvas.width()).arg(canvas.height()),
                        "-r", QString::number(kFps)} +
            kEncoder + QStringList{g_work->filePath("floor.mp4")});
        if (!ok) state.SkipWithError("ffmpeg failed");
        record(state, "floor", timer.nsecsElapsed() / 1e9);
        g_cpu["floor"].push_back(cpuSeconds(RUSAGE_CHILDREN) - cpu);
    }
}

// Round by round, so that each figure's runs lie between the others' instead of all after them.
void registerRounds() {
    using Run = void (*)(benchmark::State&);
    const std::pair<const char*, Run> runs[] = {
        {"exportOurs", exportOurs}, {"exportFfmpeg", exportFfmpeg}, {"exportFloor", exportFloor}};
    for (int round = 1; round <= kRounds; ++round)
        for (const auto& [name, run] : runs)
            benchmark::RegisterBenchmark((std::string(name) + "/round:" + std::to_string(round)).c_str(), run)
                ->Iterations(1)
                ->UseManualTime()
                ->Unit(benchmark::kSecond);
}

} // namespace

int main(int argc, char** argv) {
    // Our own option first; Google Benchmark rejects what it does not know.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--keep") == 0 && i + 1 < argc) {
            g_keep = QString::fromLocal8Bit(argv[i + 1]);
            for (int j = i; j + 2 <= argc; ++j)
                argv[j] = argv[j + 2];
            argc -= 2;
            break;
        }
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    bench::noteMissingDeviceFrames();
    registerRounds();
    benchmark::Initialize(&argc, argv);
    QTemporaryDir work;
    g_work = &work;
    recording();
    prepareProject();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const double ours = median(g_rounds["ours"]), ffmpeg = median(g_rounds["ffmpeg"]),
                 floor = median(g_rounds["floor"]);
    for (size_t i = 0; i < g_rounds["ours"].size(); ++i) {
        const auto at = [&](const char* name) { return i < g_rounds[name].size() ? g_rounds[name][i] : 0.0; };
        const double overhead = at("floor") > 0 ? at("ours") / at("floor") : 0.0;
        const auto cpu = [&](const char* name) { return i < g_cpu[name].size() ? g_cpu[name][i] : 0.0; };
        std::printf("round %zu: ours=%.2f ffmpeg=%.2f floor=%.2f overhead=%.2f, cpu ours=%.1f floor=%.1f "
                    "(%.2f), resident after ours %ld MB\n",
                    i + 1, at("ours"), at("ffmpeg"), at("floor"), overhead, cpu("ours"), cpu("floor"),
                    cpu("floor") > 0 ? cpu("ours") / cpu("floor") : 0.0,
                    i < g_residentAfterMb.size() ? g_residentAfterMb[i] : 0L);
    }
    std::printf("peak memory: our export %ld MB (%ld MB over all rounds), the ffmpeg pipeline %ld MB\n",
                g_firstPeakKb / 1024, g_peakKb / 1024, g_ffmpegPeakKb / 1024);
    std::printf("export 1080p60 ours=%.2f ffmpeg=%.2f floor=%.2f speedup=%.2f overhead=%.2f\n", ours, ffmpeg,
                floor, ours > 0 ? ffmpeg / ours : 0.0, floor > 0 ? ours / floor : 0.0);
    return 0;
}
