// Importing a 2 GB movie the user picked: how long the window's event loop is held up at most while the
// store copies the movie into a new project folder, next to the time of the copy itself and of a plain
// copy of the same bytes (cp, then the file flushed to the disk as the import does) in the same run.
#include "Cadrion/model/Defaults.h"
#include "Cadrion/store/ProjectStore.h"
#include "bench/BenchSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>

using namespace brisma;
using namespace brisma::bench;

namespace {

constexpr qint64 kMovieBytes = qint64(2) << 30;

struct Results {
    double importSeconds = 0, stallMs = 0, idleStallMs = 0, copySeconds = 0;
    qint64 bytes = 0;
} results;

// Uncompressed 1080p frames in a QuickTime movie: as large as wanted, quick to make, a real movie.
QString bigMovie() {
    QDir().mkpath(BRISMA_BENCH_CACHE);
    const QString out = QDir(BRISMA_BENCH_CACHE).filePath("import-2gb-uyvy.mov");
    if (QFileInfo(out).size() >= kMovieBytes) return out;
    const qint64 frameBytes = 1920 * 1080 * 2;
    runFfmpeg({"-v", "error", "-y", "-nostdin", "-f", "lavfi", "-i", "testsrc2=size=1920x1080:rate=30",
               "-frames:v", QString::number(kMovieBytes / frameBytes + 1), "-c:v", "rawvideo", "-pix_fmt",
               "uyvy422", out + ".part.mov"});
    QFile::rename(out + ".part.mov", out);
    return out;
}

// Reads the file once so both copies start from the same page cache.
void warm(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return;
    QByteArray chunk(8 << 20, Qt::Uninitialized);
    while (f.read(chunk.data(), chunk.size()) > 0) {
    }
}

void BM_PlainCopy(benchmark::State& state) {
    const QString movie = bigMovie();
    warm(movie);
    for (auto _ : state) {
        QTemporaryDir dir(QStringLiteral(BRISMA_BENCH_CACHE "/copy-XXXXXX"));
        const QString target = dir.filePath("copy.mov");
        QElapsedTimer clock;
        clock.start();
        QProcess cp;
        cp.start("sh", {"-c", "cp --reflink=never \"$1\" \"$2\" && sync \"$2\"", "copy", movie, target});
        cp.waitForFinished(-1);
        results.copySeconds = clock.nsecsElapsed() / 1e9;
        record(state, "copy", results.copySeconds);
    }
}

void BM_ImportKeepsTheWindowResponsive(benchmark::State& state) {
    const QString movie = bigMovie();
    results.bytes = QFileInfo(movie).size();
    warm(movie);
    for (auto _ : state) {
        QTemporaryDir home(QStringLiteral(BRISMA_BENCH_CACHE "/import-XXXXXX"));
        Defaults::useLocation(home.filePath("config"));
        ProjectStore store(ProjectStore::Locations{home.filePath("data/Brisma"), QString()});

        // A timer that should fire every millisecond: the longest gap between two firings is the
        // longest time the event loop was held up.
        QElapsedTimer sinceTick;
        qint64 longestNs = 0;
        QTimer ticker;
        ticker.setTimerType(Qt::PreciseTimer);
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            longestNs = std::max(longestNs, sinceTick.nsecsElapsed());
            sinceTick.restart();
        });
        // First a second with nothing to do: what this machine's scheduler alone holds the loop up by.
        sinceTick.start();
        ticker.start(1);
        QElapsedTimer idle;
        idle.start();
        while (idle.elapsed() < 1000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        results.idleStallMs = longestNs / 1e6;
        longestNs = 0;
        QElapsedTimer clock;
        clock.start();
        sinceTick.restart();
        auto future = store.importRecording(MovieSource::usersOwn(movie), QStringLiteral("Big"));
        while (!future.isFinished())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        longestNs = std::max(longestNs, sinceTick.nsecsElapsed());
        ticker.stop();
        results.importSeconds = clock.nsecsElapsed() / 1e9;
        results.stallMs = longestNs / 1e6;
        if (!future.result())
            std::fprintf(stderr, "import failed: %s\n", qPrintable(future.result().failure));
        record(state, "import", results.importSeconds);
        state.counters["stall_ms"] = results.stallMs;
    }
}

} // namespace

BENCHMARK(BM_PlainCopy)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(BM_ImportKeepsTheWindowResponsive)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::printf("reference plain_copy_s=%.2f (cp of the same %.2f GB, flushed to the disk)\n",
                results.copySeconds, results.bytes / double(1 << 30));
    std::printf("import import_s=%.2f longest_event_loop_stall_ms=%.1f (idle loop: %.1f)\n",
                results.importSeconds, results.stallMs, results.idleStallMs);
    return 0;
}
