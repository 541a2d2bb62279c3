// Real-time playback of a project through PreviewPlayer with no display, against the ffmpeg command in the
// same run:
//  (a) ours: a 10 s 1179×2556 60 fps HEVC recording (a key frame every second, as phones record) with a
//      440 Hz tone, framed in the "iPhone 17 Pro" on a gradient with one zoom, played from start to end at
//      the preview canvas (720 × 1280); frames shown more than half a frame late or never shown are counted;
//      beside it the same frames pulled through the compositor unpaced (the headroom);
//  (b) ffmpeg: decoding the same recording alone, as a multiple of real time;
//  (c) seeks: our exact seek to a random frame until it is on show (median of 24), beside our decoder alone
//      seeking to the same frames (also on the player's threads, reading on past the frame against
//      stopping at it) and ffmpeg's exact seek to them (one process per frame, its start included), and
//      after each a step forward by one frame and back;
//  (d) moves: three seconds of the foldable playing through a fold from closed to open, and of the flat
//      phone through a turn to landscape, each started a moment after playback.
// Last line: `preview 60fps dropped=<n>/<total> fold_dropped=<n>/<total> turn_dropped=<n>/<total>
// seek_ms=<median>`.
#include "Cadrion/engine/CompositionBuilder.h"
#include "Cadrion/engine/ProjectFiles.h"
#include "Cadrion/media/Player.h"
#include "Cadrion/media/VideoCompositionReader.h"
#include "Cadrion/media/VideoDecoder.h"
#include "Cadrion/model/BezelInfo.h"
#include "Cadrion/model/CadrionProject.h"
#include "Cadrion/model/Enumerations.h"
#include "Cadrion/model/Identifiers.h"
#include "Cadrion/preview/MediaPreviewBackend.h"
#include "Cadrion/preview/PreviewPlayer.h"
#include "bench/BenchProject.h"
#include "bench/BenchSupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

using namespace brisma;

namespace {

constexpr int kFps = bench::kPhoneFps;
constexpr double kSeconds = 10;

QTemporaryDir* g_work = nullptr;
std::map<std::string, double> g_figures;
std::vector<double> g_seekTimes; // seconds on the timeline, the same for both

bool runFfmpeg(const QStringList& args) {
    return bench::runFfmpeg(QStringList{"-v", "error", "-y", "-nostdin"} + args);
}

QString recording() {
    // HEVC like a phone's, with its key frame every second; the odd width needs 4:4:4.
    static const QString path = bench::phoneRecording("preview-recording-1179x2556-60-10s-gop60.mp4",
                                                      kSeconds, "yuv444p", "log-level=error:keyint=60");
    return path;
}

CadrionProject project() {
    static const CadrionProject p = bench::phoneProject(kSeconds, 3, 4);
    return p;
}

// The same project in the foldable, closed.
CadrionProject foldableProject() {
    CadrionProject p = project();
    p.device = CadrionProject::kDuoDevice;
    const QStringList colours = BezelInfo::colors(p.device);
    if (!colours.isEmpty()) p.color = colours.first();
    p.duoStyleName = QStringLiteral("3d");
    p.duoPoseName = rawValue(DuoPose::Closed);
    return p;
}

void prepareProject() {
    bench::prepareProjectFolder(g_work->filePath("Projects"), project(), recording());
}

// Runs the event loop (as an application would) until done, checking every millisecond.
bool spin(const std::function<bool()>& done, int ms) {
    QElapsedTimer timer;
    timer.start();
    QEventLoop loop;
    QTimer check;
    check.setTimerType(Qt::PreciseTimer);
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done() || timer.elapsed() > ms) loop.quit();
    });
    check.start(1);
    if (!done()) loop.exec();
    return done();
}

std::unique_ptr<PreviewPlayer> loadedPreview(const CadrionProject& loaded = project()) {
    Player::Options options;
    options.silent = true; // no sound device here; the silent clock paces the video
    auto preview = std::make_unique<PreviewPlayer>(std::make_unique<MediaPreviewBackend>(options));
    preview->load(loaded);
    if (!spin([&] { return preview->isReady() || preview->errorMessage(); }, 60000) || !preview->isReady())
        return nullptr;
    return preview;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Resident memory along one playback, in kB: before the recording was loaded, with it loaded and paused,
// the highest while it played, and what stays once it stopped and settled.
struct PlaybackMemory {
    long before = 0, loaded = 0, peak = 0, kept = 0, keptAllocated = 0;
    long frameOnShow = 0; // the frame the stopped player shows, which must stay
    long cache = 0;       // the source pictures it keeps around the playhead
};
PlaybackMemory g_memory;

// The longest wait between two frames coming on show while it lives, in milliseconds: a stop of the clock
// (a seek) shows here even though it counts no frame as dropped.
class LongestWait {
public:
    explicit LongestWait(Player* player) {
        connection_ = QObject::connect(player, &Player::frameChanged, [this] {
            if (last_ >= 0) longest_ = std::max(longest_, (clock_.nsecsElapsed() - last_) / 1e6);
            last_ = clock_.nsecsElapsed();
        });
        clock_.start();
    }
    ~LongestWait() { QObject::disconnect(connection_); }
    double milliseconds() const { return longest_; }

private:
    QMetaObject::Connection connection_;
    QElapsedTimer clock_;
    qint64 last_ = -1;
    double longest_ = 0;
};

void previewPlayback(benchmark::State& state) {
    for (auto _ : state) {
        spin([] { return false; }, 200);
        g_memory.before = bench::residentMemoryKb();
        auto preview = loadedPreview();
        if (!preview) {
            state.SkipWithError("the preview did not load");
            return;
        }
        Player* player = preview->player();
        preview->seek(0);
        spin([] { return false; }, 300); // the first frame on show, the pipeline idle
        g_memory.loaded = bench::residentMemoryKb();
        g_memory.peak = g_memory.loaded;
        player->resetStatistics();
        QElapsedTimer timer;
        timer.start();
        const LongestWait wait(player);
        preview->play();
        spin(
            [&] {
                g_memory.peak = std::max(g_memory.peak, bench::residentMemoryKb());
                return !preview->isPlaying();
            },
            60000);
        const double elapsed = timer.nsecsElapsed() / 1e9;
        g_figures["wait_ms"] = wait.milliseconds();
        const Player::Statistics stats = player->statistics();
        // Stopped: the player rests until its decoders close, then a moment more.
        spin([&] { return player->holdings().decoders == 0; }, 10000);
        spin([] { return false; }, 300);
        g_memory.kept = bench::residentMemoryKb();
        g_memory.keptAllocated = bench::allocatedMemoryKb();
        g_memory.frameOnShow = long(player->currentFrame().sizeInBytes() / 1024);
        g_memory.cache = long(player->holdings().keptBytes / 1024);
        state.SetIterationTime(elapsed);
        const double total = kSeconds * kFps;
        g_figures["total"] = total;
        g_figures["dropped"] = double(stats.dropped + stats.late);
        g_figures["presented"] = double(stats.presented);
        state.counters["presented"] = double(stats.presented);
        state.counters["late"] = double(stats.late);
        state.counters["never_shown"] = double(stats.dropped);
    }
}

// Three seconds from 2 s with a move started 0.3 s in: the frames shown late or never, of those seconds.
void playThroughMove(benchmark::State& state, const CadrionProject& loaded, const char* figure,
                     const std::function<void(PreviewPlayer&)>& startMove) {
    constexpr double kFrom = 2, kLength = 3;
    for (auto _ : state) {
        auto preview = loadedPreview(loaded);
        if (!preview) {
            state.SkipWithError("the preview did not load");
            return;
        }
        Player* player = preview->player();
        preview->seek(kFrom);
        spin([] { return false; }, 300);
        player->resetStatistics();
        QElapsedTimer timer;
        timer.start();
        preview->play();
        spin([&] { return player->currentTime().seconds() >= kFrom + 0.3; }, 10000);
        const LongestWait wait(player);
        startMove(*preview);
        spin([&] { return player->currentTime().seconds() >= kFrom + kLength; }, 20000);
        g_figures[std::string(figure) + "_wait_ms"] = wait.milliseconds();
        preview->togglePlay();
        const Player::Statistics stats = player->statistics();
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        // Every frame that came due: shown (in time or late) or never shown.
        g_figures[std::string(figure) + "_total"] = double(stats.presented + stats.dropped);
        g_figures[std::string(figure) + "_dropped"] = double(stats.dropped + stats.late);
        state.counters["late"] = double(stats.late);
        state.counters["never_shown"] = double(stats.dropped);
    }
}

void foldPlayback(benchmark::State& state) {
    playThroughMove(state, foldableProject(), "fold", [](PreviewPlayer& preview) {
        preview.playDuoMove(foldableProject(), DuoPose::Closed, DuoPose::Open);
    });
}

void turnPlayback(benchmark::State& state) {
    // As the editor does: the turned project, and the move that shows the turn.
    CadrionProject turned = project();
    turned.landscape = true;
    playThroughMove(state, project(), "turn",
                    [turned](PreviewPlayer& preview) { preview.playTurnMove(turned, 90); });
}

void previewSeek(benchmark::State& state) {
    for (auto _ : state) {
        auto preview = loadedPreview();
        if (!preview) {
            state.SkipWithError("the preview did not load");
            return;
        }
        Player* player = preview->player();
        // Each seek, then a step forward by one frame and back again (to a frame just shown, kept).
        std::vector<double> ms, forward, back;
        auto seekMs = [&](double t) {
            bool done = false;
            QElapsedTimer timer;
            timer.start();
            player->seek(MediaTime::fromSeconds(t), [&](bool) { done = true; });
            spin([&] { return done; }, 10000);
            return timer.nsecsElapsed() / 1e6;
        };
        for (double t : g_seekTimes) {
            ms.push_back(seekMs(t));
            forward.push_back(seekMs(t + 1.0 / kFps));
            back.push_back(seekMs(t));
        }
        g_figures["seek_ms"] = median(ms);
        g_figures["step_forward_ms"] = median(forward);
        g_figures["step_back_ms"] = median(back);
        state.SetIterationTime(median(ms) / 1000);
        state.counters["max_ms"] = *std::max_element(ms.begin(), ms.end());
    }
}

// The same frames pulled through the compositor as fast as they come, unpaced: the headroom of playback.
void composeThroughput(benchmark::State& state) {
    for (auto _ : state) {
        auto box = std::make_shared<RenderBox>(project());
        auto built = buildComposition(project(), box, kFps, false, QSizeF(size(project().aspect, 1280)));
        if (!built) {
            state.SkipWithError("no composition");
            return;
        }
        VideoCompositionReaderOptions options;
        options.framesInFlight = int(state.range(0));
        VideoCompositionReader reader(built.value->composition, built.value->videoComposition, options);
        QElapsedTimer timer;
        timer.start();
        int frames = 0;
        while (frames < 600 && reader.next())
            ++frames;
        const double elapsed = timer.nsecsElapsed() / 1e9;
        state.SetIterationTime(elapsed);
        state.counters["fps"] = frames / elapsed;
        g_figures["compose_fps"] = frames / elapsed;
    }
}

// The decoder alone seeking to the same frames: what an exact seek costs before any drawing. Beside it, on
// the player's six threads, a seek that reads on past its frame (as sequential reading wants) and one that
// stops at its frame (as the player's seeks do). The decoders take turns on each frame, so that all meet
// the same load.
void decoderSeek(benchmark::State& state) {
    for (auto _ : state) {
        const AssetPtr asset = Asset::load(recording());
        const int track = asset ? asset->firstTrack(MediaType::Video)->trackID : 0;
        VideoDecoderOptions six;
        six.threads = 6;
        auto allCores = asset ? VideoDecoder::open(asset, track) : nullptr;
        auto readingOn = asset ? VideoDecoder::open(asset, track, six) : nullptr;
        auto stopping = asset ? VideoDecoder::open(asset, track, six) : nullptr;
        if (!allCores || !readingOn || !stopping) {
            state.SkipWithError("no decoder");
            return;
        }
        auto seekMs = [](VideoDecoder& decoder, double t, VideoDecoder::Seek seek) {
            QElapsedTimer timer;
            timer.start();
            decoder.frameAt(MediaTime::fromSeconds(t), seek);
            return timer.nsecsElapsed() / 1e6;
        };
        std::vector<double> ms, readOnMs, stopMs;
        for (double t : g_seekTimes) {
            ms.push_back(seekMs(*allCores, t, VideoDecoder::Seek::ReadOn));
            readOnMs.push_back(seekMs(*readingOn, t, VideoDecoder::Seek::ReadOn));
            stopMs.push_back(seekMs(*stopping, t, VideoDecoder::Seek::StopAtFrame));
        }
        g_figures["decoder_seek_ms"] = median(ms);
        g_figures["decoder_read_on_ms"] = median(readOnMs);
        g_figures["decoder_stop_ms"] = median(stopMs);
        state.SetIterationTime(median(ms) / 1000);
        state.counters["six_read_on_ms"] = median(readOnMs);
        state.counters["six_stop_ms"] = median(stopMs);
    }
}

void ffmpegDecode(benchmark::State& state) {
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        if (!runFfmpeg({"-i", recording(), "-an", "-f", "null", "-"})) state.SkipWithError("ffmpeg failed");
        const double elapsed = timer.nsecsElapsed() / 1e9;
        state.SetIterationTime(elapsed);
        g_figures["ffmpeg_realtime"] = kSeconds / elapsed;
    }
}

void ffmpegSeek(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<double> ms;
        for (double t : g_seekTimes) {
            QElapsedTimer timer;
            timer.start();
            // -ss before -i seeks and then decodes on exactly to the time, like an exact seek.
            runFfmpeg({"-ss", QString::number(t, 'f', 4), "-i", recording(), "-an", "-frames:v", "1", "-f",
                       "null", "-"});
            ms.push_back(timer.nsecsElapsed() / 1e6);
        }
        g_figures["ffmpeg_seek_ms"] = median(ms);
        state.SetIterationTime(median(ms) / 1000);
    }
}

} // namespace

BENCHMARK(previewPlayback)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(foldPlayback)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(turnPlayback)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(composeThroughput)->Arg(4)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(ffmpegDecode)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(previewSeek)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(decoderSeek)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(ffmpegSeek)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    bench::noteMissingDeviceFrames();
    benchmark::Initialize(&argc, argv);
    QTemporaryDir work;
    g_work = &work;
    recording();
    prepareProject();
    QRandomGenerator random(11);
    for (int i = 0; i < 24; ++i)
        g_seekTimes.push_back(double(random.bounded(int(kSeconds * kFps) - 1)) / kFps);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    auto get = [](const char* k) { return g_figures.count(k) ? g_figures[k] : 0.0; };
    std::printf("unpaced composing: %.0f frames/s; ffmpeg decodes the recording at %.2f× real time\n",
                get("compose_fps"), get("ffmpeg_realtime"));
    std::printf("seek medians: ours %.0f ms, decoder alone %.0f ms, ffmpeg command %.0f ms (process start "
                "included); after it a step forward by one frame %.0f ms and back %.0f ms\n",
                get("seek_ms"), get("decoder_seek_ms"), get("ffmpeg_seek_ms"), get("step_forward_ms"),
                get("step_back_ms"));
    std::printf("decoder alone on the player's six threads: reading on past the frame %.0f ms, stopping at "
                "it %.0f ms\n",
                get("decoder_read_on_ms"), get("decoder_stop_ms"));
    std::printf("longest wait between frames shown: from a move's start on a fold %.1f ms, a turn %.1f ms; "
                "a still phone playing %.1f ms (a frame lasts %.1f ms)\n",
                get("fold_wait_ms"), get("turn_wait_ms"), get("wait_ms"), 1000.0 / kFps);
    const PlaybackMemory& m = g_memory;
    std::printf("memory: %ld MB before the recording was loaded, %ld MB loaded and paused; while playing %ld "
                "MB at most, %ld MB more than loaded\n",
                m.before / 1024, m.loaded / 1024, m.peak / 1024, (m.peak - m.loaded) / 1024);
    std::printf("memory kept after stopping: %ld MB, %ld MB more than before loading (allocated %ld MB); what "
                "must stay: the frame on show %.1f MB and the player's cache of recent pictures, %.1f MB (at most %ld MB)\n",
                m.kept / 1024, (m.kept - m.before) / 1024, m.keptAllocated / 1024, m.frameOnShow / 1024.0,
                m.cache / 1024.0, long(Player::kKeptSourceBytes >> 20));
    std::printf("preview 60fps dropped=%d/%d fold_dropped=%d/%d turn_dropped=%d/%d seek_ms=%.1f\n",
                int(get("dropped")), int(get("total")), int(get("fold_dropped")), int(get("fold_total")),
                int(get("turn_dropped")), int(get("turn_total")), get("seek_ms"));
    return 0;
}
