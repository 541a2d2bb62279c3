// 200 projects of one 1 MB asset each, uploaded by one engine and fetched by a second, next to curl
// putting and getting the same files as attachments on the same server in the same run.
#include "bench/BenchSupport.h"
#include "sync/EngineHarness.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>

using namespace brisma;
using namespace brisma::sync;
using namespace brisma::sync::testing;

namespace {

constexpr int kProjects = 200;
// The size is a multiple of four because makeFiles fills it in 32-bit words: 1048576 / 4 = 262144
// words per asset.
constexpr int kAssetBytes = 1024 * 1024;

// Both point at locals of main, which sets them before the benchmarks run and keeps the objects
// alive until it returns; nothing here owns or deletes them.
PouchServer* g_server = nullptr;
QTemporaryDir* g_files = nullptr;

QString assetPath(int i) { return g_files->filePath(QStringLiteral("asset%1.mp4").arg(i)); }

// The fixed seed gives the same bytes in every run, and one generator runs on through all the
// files, so their contents differ from each other. Each QFile closes at the end of its pass, which
// flushes the data before anything reads it.
void makeFiles() {
    QRandomGenerator gen(7);
    for (int i = 0; i < kProjects; ++i) {
        QByteArray data(kAssetBytes, Qt::Uninitialized);
        gen.fillRange(reinterpret_cast<quint32*>(data.data()), kAssetBytes / 4);
        QFile f(assetPath(i));
        f.open(QIODevice::WriteOnly);
        f.write(data);
    }
}

void uploadAndFetchOurs(benchmark::State& state) {
    for (auto _ : state) {
        Client a(g_server->address(), std::nullopt, QStringLiteral("bench.ours"));
        // The zone is queued before the engine starts and before any record that is to be saved.
        a.engine->addPendingDatabaseChanges({{PendingDatabaseChange::Kind::saveZone, kZone}});
        QElapsedTimer clock;
        clock.start();
        a.engine->start();
        for (int i = 0; i < kProjects; ++i) {
            // A fresh UUID per record keeps the 200 names distinct.
            Record r(QStringLiteral("Project"), rid(QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()));
            r.set("json", QByteArray("{}"));
            r.set("video", Asset(assetPath(i)));
            a.save(r);
        }
        // Waits up to ten minutes for both conditions: the engine idle and all 200 saves reported
        // to the delegate.
        if (!waitUntil([&] { return a.idle() && a.delegate.saved().size() == kProjects; }, 600000))
            state.SkipWithError("upload did not finish");
        bench::record(state, "upload ours", clock.elapsed() / 1000.0);

        // The same address and the same last argument as the first client, so this one fetches
        // what that one uploaded.
        Client b(g_server->address(), std::nullopt, QStringLiteral("bench.ours"));
        b.engine->addPendingDatabaseChanges({{PendingDatabaseChange::Kind::saveZone, kZone}});
        // Restarted after the second client is set up, so its construction stays out of the fetch
        // time.
        clock.restart();
        b.engine->start();
        if (!waitUntil([&] { return b.delegate.fetched().size() == kProjects; }, 600000))
            state.SkipWithError("fetch did not finish");
        bench::measured()["fetch ours"] = clock.elapsed() / 1000.0;
        qint64 bytes = 0;
        // Adds up the sizes of the files on disk that the fetched records name; 200 assets of 1 MB
        // give fetched_mb = 200.
        for (const Record& r : b.delegate.fetched()) bytes += QFileInfo(r.asset("video")->filePath).size();
        state.counters["fetched_mb"] = double(bytes) / kAssetBytes;
    }
}

// curl with a config file of one URL per transfer, six at once like Qt's connections per host.
double runCurl(const QString& config) {
    // With -f an HTTP error counts as a failure. A failed run returns 0, which main takes as no
    // figure and prints a ratio of 0.00.
    QElapsedTimer clock;
    clock.start();
    QProcess p;
    p.start("curl", {"--parallel", "--parallel-max", "6", "-s", "-f", "-K", config});
    if (!p.waitForStarted() || !p.waitForFinished(-1) || p.exitCode() != 0) {
        std::fprintf(stderr, "curl failed: %s\n", p.readAllStandardError().constData());
        return 0;
    }
    return clock.elapsed() / 1000.0;
}

void uploadAndFetchCurl(benchmark::State& state) {
    for (auto _ : state) {
        const QString db = g_server->address() + QStringLiteral("/bench-curl");
        // Creates the database before the timed transfers, which put their attachments into it.
        QProcess::execute("curl", {"-s", "-o", "/dev/null", "-X", "PUT", db});
        QFile put(g_files->filePath("put.cfg")), get(g_files->filePath("get.cfg"));
        put.open(QIODevice::WriteOnly);
        get.open(QIODevice::WriteOnly);
        for (int i = 0; i < kProjects; ++i) {
            const QString url = QStringLiteral("%1/doc%2/video").arg(db).arg(i);
            put.write(QStringLiteral("url = \"%1\"\nupload-file = \"%2\"\noutput = \"/dev/null\"\n"
                                     "header = \"Content-Type: video/mp4\"\n").arg(url, assetPath(i)).toUtf8());
            get.write(QStringLiteral("url = \"%1\"\noutput = \"%2.got\"\n").arg(url, assetPath(i)).toUtf8());
        }
        // Closing flushes both config files, so curl reads them whole.
        put.close();
        get.close();
        bench::record(state, "upload curl", runCurl(put.fileName()));
        bench::measured()["fetch curl"] = runCurl(get.fileName());
    }
}

} // namespace

// One iteration only: a second would leave 400 records on the server while the fetch waits for
// exactly 200.
BENCHMARK(uploadAndFetchOurs)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);
BENCHMARK(uploadAndFetchCurl)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    PouchServer server;
    QTemporaryDir files;
    if (!server.ready()) {
        std::fprintf(stderr, "pouchdb-server did not start (run scripts/setup)\n");
        return 1;
    }
    g_server = &server;
    g_files = &files;
    makeFiles();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const auto get = bench::measuredSeconds;
    // A ratio above 1 means the engine took longer than curl: 6 s against 4 s prints 1.50.
    std::printf("sync upload %dx1MB ours=%.2f curl=%.2f ratio=%.2f\n", kProjects, get("upload ours"),
                get("upload curl"), get("upload curl") > 0 ? get("upload ours") / get("upload curl") : 0.0);
    std::printf("sync fetch %dx1MB ours=%.2f curl=%.2f ratio=%.2f\n", kProjects, get("fetch ours"),
                get("fetch curl"), get("fetch curl") > 0 ? get("fetch ours") / get("fetch curl") : 0.0);
    return 0;
}
