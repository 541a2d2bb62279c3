// Speed of the picture layer on full canvases, each figure beside a memcpy of the output's bytes measured in
// the same run. Prints a table of medians and, last, the largest ratio to the copy. With BRISMA_BENCH_FRAMES
// naming a folder, each operation's picture is kept there as a PNG, so that two builds' pictures can be
// compared.
#include "Cadrion/picture/Picture.h"

#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <string>
#include <vector>

using brisma::Picture;
using brisma::PixelFormat;
using brisma::RenderTarget;

namespace {

struct Canvas {
    int w, h;
};
const Canvas kCanvases[] = {{1080, 1920}, {2160, 3840}};

// Layers shaped like the engine's: an opaque photo-like background, a device layer with transparency,
// a recording frame.
QImage background(int w, int h) {
    QImage img(w, h, QImage::Format_RGBA8888_Premultiplied);
    QPainter p(&img);
    QLinearGradient g(0, 0, w, h);
    g.setColorAt(0, QColor(30, 60, 160));
    g.setColorAt(1, QColor(240, 130, 60));
    p.fillRect(img.rect(), g);
    p.setRenderHint(QPainter::Antialiasing);
    for (int i = 0; i < 40; ++i) {
        p.setBrush(QColor::fromHsv(i * 37 % 360, 160, 220, 160));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPointF((i * 7919) % w, (i * 104729) % h), w / 12.0, w / 12.0);
    }
    return img;
}

QImage deviceLayer(int w, int h) {
    QImage img(w, h, QImage::Format_RGBA8888_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF body(w * 0.1, h * 0.06, w * 0.8, h * 0.88);
    p.setBrush(QColor(20, 20, 22));
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(body, w * 0.1, w * 0.1);
    p.setCompositionMode(QPainter::CompositionMode_Clear);
    p.drawRoundedRect(body.adjusted(w * 0.03, w * 0.03, -w * 0.03, -w * 0.03), w * 0.08, w * 0.08);
    return img;
}

QImage frame(int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor(245, 245, 250));
    QPainter p(&img);
    for (int y = 0; y < h; y += 120)
        p.fillRect(QRect(40, y + 20, w - 80, 80), QColor::fromHsv(y % 360, 120, 230));
    return img;
}

QImage screenMask(int w, int h) {
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(Qt::white);
    p.setPen(Qt::NoPen);
    p.drawRoundedRect(QRectF(w * 0.13, h * 0.08, w * 0.74, h * 0.84), w * 0.08, w * 0.08);
    return img;
}

struct Buffers {
    std::vector<uint8_t> a, b;
};

Buffers& buffers(const Canvas& c) {
    static std::map<int, Buffers> all;
    Buffers& b = all[c.w];
    const size_t n = size_t(c.w) * c.h * 4;
    if (b.a.size() != n) b.a.assign(n, 1), b.b.assign(n, 2);
    return b;
}

double processCpuMs() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}

void renderLoop(benchmark::State& state, const Picture& p, const Canvas& c) {
    Buffers& buf = buffers(c);
    const RenderTarget t{buf.a.data(), c.w, c.h, qsizetype(c.w) * 4, PixelFormat::BGRA8};
    // CPU time of all threads per render: what the work costs, whatever else the machine is doing.
    const double cpu0 = processCpuMs();
    for (auto _ : state) {
        p.render(QRect(0, 0, c.w, c.h), t);
        benchmark::DoNotOptimize(buf.a.data());
        benchmark::ClobberMemory();
    }
    state.counters["cpu_ms"] = (processCpuMs() - cpu0) / double(state.iterations());
}

std::map<std::string, Picture> gPictures;

void prepare() {
    const Picture rec = Picture::fromImage(frame(1179, 2556));
    for (const Canvas& c : kCanvases) {
        const std::string k = std::to_string(c.w) + "x" + std::to_string(c.h);
        const Picture bg = Picture::fromImage(background(c.w, c.h));
        const Picture dev = Picture::fromImage(deviceLayer(c.w, c.h));
        gPictures["over " + k] = dev.over(bg);
        // Fill the canvas (the frame is cut at the top and bottom), off the whole-pixel grid.
        const double s = std::max(double(c.w) / 1179, double(c.h) / 2556) * 1.0001;
        gPictures["affine " + k] =
            rec.scaled(s, s).translated((c.w - 1179 * s) / 2 + 0.37, (c.h - 2556 * s) / 2 + 0.21);
        // A quad covering half of the canvas, one side leaning away.
        const double W = c.w, H = c.h;
        gPictures["perspective " + k] =
            rec.perspective(QRectF(0, 0, 1179, 2556), {W * 0.15, H * 0.85}, {W * 0.85, H * 0.78},
                            {W * 0.85, H * 0.22}, {W * 0.15, H * 0.15});
        // A face seen at a steep angle (a foldable's lower half in tabletop): wide and short.
        gPictures["tabletop " + k] =
            rec.perspective(QRectF(0, 0, 1179, 2556), {W * 0.22, H * 0.42}, {W * 0.78, H * 0.42},
                            {W * 0.95, H * 0.25}, {W * 0.05, H * 0.25});
        gPictures["blur " + k] = bg.clampedToExtent().gaussianBlur(43).cropped(QRectF(0, 0, W, H));
        const Picture screen = Picture::fromImage(frame(c.w, c.h));
        gPictures["alpha mask " + k] =
            screen.blendWithAlphaMask(bg, Picture::fromImage(screenMask(c.w, c.h)));
    }
}

const char* kOps[] = {"over", "affine", "perspective", "tabletop", "blur", "alpha mask"};

void keepPictures() {
    const QString folder = qEnvironmentVariable("BRISMA_BENCH_FRAMES");
    if (folder.isEmpty()) return;
    for (const auto& [name, picture] : gPictures) {
        const int w = name.find("1080") != std::string::npos ? 1080 : 2160;
        QImage image(w, w * 16 / 9, QImage::Format_ARGB32_Premultiplied); // BGRA bytes on this machine
        const RenderTarget t{image.bits(), image.width(), image.height(), image.bytesPerLine(),
                             PixelFormat::BGRA8};
        picture.render(image.rect(), t);
        QString file = QString::fromStdString(name);
        file.replace(' ', '-');
        if (!image.save(folder + '/' + file + ".png"))
            std::fprintf(stderr, "could not keep the picture %s in %s\n", name.c_str(), qPrintable(folder));
    }
}

struct MedianCollector : benchmark::ConsoleReporter {
    std::map<std::string, double> medians; // name -> milliseconds
    std::map<std::string, double> cpu;     // name -> CPU milliseconds of all threads
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& r : runs)
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name == "median") {
                medians[r.run_name.function_name] = r.GetAdjustedRealTime(); // in the time unit: ms
                if (auto it = r.counters.find("cpu_ms"); it != r.counters.end())
                    cpu[r.run_name.function_name] = it->second;
            }
        ConsoleReporter::ReportRuns(runs);
    }
};

} // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    prepare();
    keepPictures();
    for (const Canvas& c : kCanvases) {
        const std::string k = std::to_string(c.w) + "x" + std::to_string(c.h);
        benchmark::RegisterBenchmark(("memcpy " + k).c_str(), [c](benchmark::State& state) {
            Buffers& b = buffers(c);
            for (auto _ : state) {
                std::memcpy(b.a.data(), b.b.data(), b.a.size());
                benchmark::DoNotOptimize(b.a.data());
                benchmark::ClobberMemory();
            }
        })->UseRealTime();
        for (const char* op : kOps) {
            const std::string name = std::string(op) + " " + k;
            benchmark::RegisterBenchmark(name.c_str(), [name, c](benchmark::State& state) {
                renderLoop(state, gPictures[name], c);
            })->UseRealTime();
        }
    }
    // Medians of repeated runs, all in milliseconds.
    std::vector<char*> args(argv, argv + argc);
    std::string reps = "--benchmark_repetitions=7", agg = "--benchmark_report_aggregates_only=true";
    std::string unit = "--benchmark_time_unit=ms";
    args.push_back(reps.data());
    args.push_back(agg.data());
    args.push_back(unit.data());
    int n = int(args.size());
    benchmark::Initialize(&n, args.data());
    MedianCollector rep;
    benchmark::RunSpecifiedBenchmarks(&rep);

    // Other work on the machine slows the threaded renders more than the single-threaded copy: say how busy.
    QFile load("/proc/loadavg");
    const QByteArray busy = load.open(QIODevice::ReadOnly) ? load.readAll().split(' ').value(0) : "?";
    std::printf("\npicture layer, %d threads, load average %s; median ms and ratio to a memcpy of the output "
                "bytes\n",
                Picture::threadCount(), busy.constData());
    std::printf("%-24s %10s %10s %8s %12s\n", "operation", "ms", "memcpy ms", "ratio", "cpu ms (all)");
    double worst = 0;
    for (const Canvas& c : kCanvases) {
        const std::string k = std::to_string(c.w) + "x" + std::to_string(c.h);
        const double copy = rep.medians["memcpy " + k];
        for (const char* op : kOps) {
            const std::string name = std::string(op) + " " + k;
            if (!rep.medians.count(name) || copy <= 0) continue;
            const double ms = rep.medians[name];
            const double ratio = ms / copy;
            worst = std::max(worst, ratio);
            std::printf("%-24s %10.3f %10.3f %8.2f %12.2f\n", name.c_str(), ms, copy, ratio, rep.cpu[name]);
        }
    }
    std::printf("picture ratio-to-copy max=%.2f\n", worst);
    return 0;
}
