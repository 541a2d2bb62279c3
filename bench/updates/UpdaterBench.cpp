// A release archive of 128 MB (half incompressible, half text), verified with its Ed25519 signature and
// unpacked by the updater, next to GNU tar unpacking the same archive (without any check) in the same run.
#include "bench/BenchSupport.h"
#include "updater-plugin/ArchiveUnpacker.h"
#include "updater-plugin/UpdateFeed.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>

using namespace brisma;
using namespace brisma::updater;

namespace {

// 64 files of 2 MiB each make 134217728 bytes, which is 128 MiB and still fits in an int.
constexpr int kFiles = 64;
constexpr int kFileBytes = 2 * 1024 * 1024;

// Points at a directory object that lives on main's stack. It is set before makeRelease runs and
// stays valid until main returns, so the benchmarks may use it freely.
QTemporaryDir* g_work = nullptr;
QString g_archive;
QByteArray g_signature;
QByteArray g_publicKey;

// Writes the files, packs them with the system's tar and signs the bytes of the finished archive
// with a key pair made for this run. The globals are filled in only on the way through, so the
// benchmarks need a true result first.
bool makeRelease() {
    QDir folder(g_work->filePath(QStringLiteral("release")));
    folder.mkpath(QStringLiteral("Resources"));
    // A fixed seed gives the same random bytes on every run, so runs stay comparable.
    QRandomGenerator gen(11);
    for (int i = 0; i < kFiles; ++i) {
        QByteArray data(kFileBytes, Qt::Uninitialized);
        if (i % 2 == 0) {
            // The count is in 32-bit words, not bytes: 2097152 / 4 = 524288.
            gen.fillRange(reinterpret_cast<quint32*>(data.data()), kFileBytes / 4);
        } else {
            // The letters step by 7 through the alphabet, and the pattern shifts by one more every
            // 61 bytes: j = 0 gives 'a', j = 1 gives 'h', and j = 61 gives 428 % 26 = 12, which is
            // 'm'.
            for (int j = 0; j < kFileBytes; ++j) data[j] = char('a' + (j * 7 + j / 61) % 26);
        }
        QFile file(folder.filePath(QStringLiteral("Resources/part%1.bin").arg(i)));
        if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size()) return false;
    }
    g_archive = g_work->filePath(QStringLiteral("release.tar.gz"));
    if (QProcess::execute(QStringLiteral("tar"), {"-C", folder.path(), "-czf", g_archive, "."}) != 0) return false;
    QFile archive(g_archive);
    if (!archive.open(QIODevice::ReadOnly)) return false;
    const auto [secret, publicKey] = Signing::makeKeyPair();
    g_signature = Signing::sign(archive.readAll(), secret);
    g_publicKey = publicKey;
    return true;
}

void verifyAndUnpackOurs(benchmark::State& state) {
    for (auto _ : state) {
        // Made before the clock starts and removed after the time is recorded, so neither creating
        // nor deleting the folder counts.
        QTemporaryDir into(g_work->filePath(QStringLiteral("ours-XXXXXX")));
        QElapsedTimer clock;
        clock.start();
        QFile archive(g_archive);
        archive.open(QIODevice::ReadOnly);
        // Mapping lets the signature check and the unpacker read the same bytes without a copy;
        // reading them from disk falls inside the measured time.
        const uchar* bytes = archive.map(0, archive.size());
        if (!bytes || !Signing::verify(g_signature, reinterpret_cast<const char*>(bytes), archive.size(), g_publicKey))
            state.SkipWithError("the signature did not verify");
        const std::optional<QString> failure =
            ArchiveUnpacker().unpack(reinterpret_cast<const char*>(bytes), archive.size(), into.path());
        if (failure) state.SkipWithError(qPrintable(*failure));
        bench::record(state, "ours", clock.elapsed() / 1000.0);
    }
}

void unpackTar(benchmark::State& state) {
    for (auto _ : state) {
        QTemporaryDir into(g_work->filePath(QStringLiteral("tar-XXXXXX")));
        QElapsedTimer clock;
        clock.start();
        // The time includes starting the tar process.
        if (QProcess::execute(QStringLiteral("tar"), {"-C", into.path(), "-xzf", g_archive}) != 0)
            state.SkipWithError("tar failed");
        bench::record(state, "tar", clock.elapsed() / 1000.0);
    }
}

} // namespace

BENCHMARK(verifyAndUnpackOurs)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(unpackTar)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    QTemporaryDir work;
    g_work = &work;
    if (!makeRelease()) {
        std::fprintf(stderr, "the release archive could not be made (tar)\n");
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const auto get = bench::measuredSeconds;
    // The product is taken before the shift, so this prints 128. A ratio above 1 means ours was
    // slower; a missing tar time gives 0.00 instead of a division by zero.
    std::printf("updater verify+unpack %d MB ours=%.3f tar=%.3f ratio=%.2f\n", kFiles * kFileBytes >> 20, get("ours"),
                get("tar"), get("tar") > 0 ? get("ours") / get("tar") : 0.0);
    return 0;
}
