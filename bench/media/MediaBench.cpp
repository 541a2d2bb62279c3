// Speed of the media layer against the ffmpeg command doing the same work in the same run:
//  - decode: every frame of a 1179×2556 60 fps HEVC recording to sRGB RGBA (ours) against ffmpeg decoding
//    to rgba into the null muxer;
//  - export: that recording (10 s, 440 Hz tone) fitted into a 1080×1920 canvas and encoded as H.264
//    (libx264 medium, CRF 18, High) with AAC into a fast-start MP4, through our ExportSession with a filter
//    handler against `ffmpeg -vf scale,pad` with the same encoder settings.
// Last line: `media export 1080p60 ours=<s> ffmpeg=<s> ratio=<ours/ffmpeg> peak_mb=<n> ffmpeg_peak_mb=<n>`
// (peak_mb is this process's high-water mark, which includes the decode run before it).
#include "Cadrion/media/ExportSession.h"
#include "Cadrion/media/VideoDecoder.h"
#include "bench/BenchSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <map>
#include <string>
#include <sys/resource.h>

using namespace brisma;

namespace {

// Stands in for the recording's size only when fitted() cannot load the fixture; otherwise the
// size comes from the file itself.
const QSize kSource = bench::kPhoneScreen;
const QSize kCanvas(1080, 1920);
constexpr int kFps = bench::kPhoneFps;
constexpr double kSeconds = 10;

// Both peaks are in kilobytes, filled in by the export benchmarks and divided down when main
// prints them. They stay 0 if a benchmark filter leaves those runs out.
long g_peakKb = 0;
long g_ffmpegPeakKb = 0;

// The path is worked out on the first call and kept, so later calls inside timed stretches cost
// next to nothing.
QString fixture() {
    static const QString path =
        bench::phoneRecording(QStringLiteral("recording-1179x2556-60.mp4"), kSeconds, "yuv420p");
    return path;
}

// The screen rectangle of the recording on the canvas: fitted, centred, even sides.
QRect fitted() {
    // Computed once, because the filter handler asks for it on each frame. exportFfmpeg takes its
    // scale and pad numbers from the same rectangle, so both exports aim at the same layout.
    static const QRect rect = [] {
        // The encoder may round the requested width (x265 keeps 4:2:0 sides even): use what the file holds.
        const AssetPtr asset = Asset::load(fixture());
        const QSize source = asset ? asset->firstTrack(MediaType::Video)->naturalSize : kSource;
        // The smaller ratio wins, so that neither side overflows the canvas. For 1179×2556 the
        // ratios are 1080/1179 = 0.916 and 1920/2556 = 0.751, so the height decides.
        const double scale =
            std::min(double(kCanvas.width()) / source.width(), double(kCanvas.height()) / source.height());
        // Halving, rounding and doubling gives the nearest even size, which 4:2:0 chroma needs. At
        // 0.7512 a width of 1179 becomes 885.6, half of that rounds to 443, and w is 886; h is
        // 1920, which puts the rectangle at (97, 0).
        const int w = int(std::lround(source.width() * scale / 2)) * 2;
        const int h = int(std::lround(source.height() * scale / 2)) * 2;
        return QRect((kCanvas.width() - w) / 2, (kCanvas.height() - h) / 2, w, h);
    }();
    return rect;
}

void decodeOurs(benchmark::State& state) {
    for (auto _ : state) {
        // Loading the asset stays outside the timed stretch, while opening the decoder counts.
        const AssetPtr asset = Asset::load(fixture());
        QElapsedTimer timer;
        timer.start();
        auto decoder = VideoDecoder::open(asset, asset->firstTrack(MediaType::Video)->trackID);
        int frames = 0;
        // The loop ends at the first empty result from nextFrame. constBits reads the pixels
        // without detaching the image, which could add a deep copy to the time, and the comma
        // keeps the count inside the loop body.
        while (auto frame = decoder->nextFrame())
            benchmark::DoNotOptimize(frame->image.constBits()), ++frames;
        // The label is the key main looks the time up by, so the two strings must stay the same.
        bench::record(state, "decode ours", timer.nsecsElapsed() / 1e9);
        state.counters["frames"] = frames;
    }
}

void decodeFfmpeg(benchmark::State& state) {
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // The sound is left out with -an because decodeOurs opens only the video track. The time
        // includes starting the process.
        bench::runFfmpeg({"-v", "error", "-i", fixture(), "-an", "-pix_fmt", "rgba", "-f", "null", "-"});
        bench::record(state, "decode ffmpeg", timer.nsecsElapsed() / 1e9);
    }
}

void exportOurs(benchmark::State& state) {
    QTemporaryDir dir;
    for (auto _ : state) {
        const AssetPtr asset = Asset::load(fixture());
        QElapsedTimer timer;
        // Building the composition is timed along with the export, as ffmpeg's time includes
        // setting up its filters.
        timer.start();
        Composition composition;
        const AssetTrack* video = asset->firstTrack(MediaType::Video);
        const AssetTrack* audio = asset->firstTrack(MediaType::Audio);
        // Both tracks go in whole and start at zero, which keeps sound and picture aligned. The
        // pointers are used unchecked, so the fixture must hold a video and an audio track.
        composition.addTrack(MediaType::Video)
            .insertTimeRange(video->timeRange, asset, video->trackID, MediaTime::zero());
        composition.addTrack(MediaType::Audio)
            .insertTimeRange(audio->timeRange, asset, audio->trackID, MediaTime::zero());
        VideoComposition vc =
            VideoComposition::withFilterHandler(composition, [](VideoCompositionFilterRequest& r) {
                // A new QImage has undefined pixels, so the black fill is needed for the bars
                // beside the picture, 97 pixels on each side for a 1179×2556 source.
                QImage out(r.renderSize(), QImage::Format_RGBA8888_Premultiplied);
                out.fill(Qt::black);
                QPainter p(&out);
                p.setRenderHint(QPainter::SmoothPixmapTransform);
                p.drawImage(fitted(), r.sourceImage());
                // Painting ends before the image is handed over, since copying a QImage that still
                // has an active painter forces a deep copy.
                p.end();
                r.finish(out);
            });
        vc.renderSize = kCanvas;
        // One frame lasts 1/60 s, so ten seconds make about 600 output frames.
        vc.frameDuration = MediaTime(1, kFps);
        ExportSession session(composition, ExportPreset::H264HighestQuality);
        session.setVideoComposition(vc);
        session.setOutputPath(dir.filePath("ours.mp4"));
        if (!session.exportNow()) state.SkipWithError(session.error().toUtf8().constData());
        bench::record(state, "export ours", timer.nsecsElapsed() / 1e9);
        g_peakKb = bench::peakMemoryKb();
    }
}

void exportFfmpeg(benchmark::State& state) {
    QTemporaryDir dir;
    // Worked out before the timer starts, so loading the asset for its size is not charged to
    // ffmpeg.
    const QRect r = fitted();
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        // Each arg() fills the lowest-numbered marker left, so their order matters: a 1179×2556
        // source gives scale=886:1920 and pad=1080:1920:97:0. The last argument receives ffmpeg's
        // own peak memory, apart from this process's.
        bench::runFfmpeg({"-v",
                          "error",
                          "-y",
                          "-i",
                          fixture(),
                          "-vf",
                          QStringLiteral("scale=%1:%2:flags=bicubic,pad=%3:%4:%5:%6:black,format=yuv420p")
                              .arg(r.width())
                              .arg(r.height())
                              .arg(kCanvas.width())
                              .arg(kCanvas.height())
                              .arg(r.x())
                              .arg(r.y()),
                          "-r",
                          QString::number(kFps),
                          "-c:v",
                          "libx264",
                          "-preset",
                          "medium",
                          "-crf",
                          "18",
                          "-profile:v",
                          "high",
                          "-color_primaries",
                          "bt709",
                          "-color_trc",
                          "bt709",
                          "-colorspace",
                          "bt709",
                          "-c:a",
                          "aac",
                          "-b:a",
                          "192k",
                          "-movflags",
                          "+faststart",
                          dir.filePath("ffmpeg.mp4")},
                         &g_ffmpegPeakKb);
        bench::record(state, "export ffmpeg", timer.nsecsElapsed() / 1e9);
    }
}

} // namespace

// Benchmarks run in the order they are registered, one pass each. Manual time keeps the untimed
// setup out of the reported figure.
BENCHMARK(decodeOurs)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(decodeFfmpeg)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(exportOurs)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(exportFfmpeg)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

int main(int argc, char** argv) {
    // Must be set before the application object exists, because Qt picks its platform plugin in
    // that constructor; offscreen needs no display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Gets the recording ready before anything is timed; otherwise the first call could fall
    // inside decodeFfmpeg's timer when that benchmark runs alone.
    fixture();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const auto get = bench::measuredSeconds;
    // The ratio prints as 0.00 when there is no positive ffmpeg time to divide by.
    std::printf("media decode 1179x2556@60 ours=%.2f ffmpeg=%.2f ratio=%.2f\n", get("decode ours"),
                get("decode ffmpeg"),
                get("decode ffmpeg") > 0 ? get("decode ours") / get("decode ffmpeg") : 0.0);
    // The divisions by 1024 are whole-number ones, so megabytes are rounded down.
    std::printf("media export 1080p60 ours=%.2f ffmpeg=%.2f ratio=%.2f peak_mb=%ld ffmpeg_peak_mb=%ld\n",
                get("export ours"), get("export ffmpeg"),
                get("export ffmpeg") > 0 ? get("export ours") / get("export ffmpeg") : 0.0, g_peakKb / 1024,
                g_ffmpegPeakKb / 1024);
    return 0;
}
