#pragma once

// What the benchmark programs share: the ffmpeg command run as the reference, the phone recording they
// work on (made once and kept in BRISMA_BENCH_CACHE, which each program defines), and the figures a run
// keeps for its last line.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSize>
#include <QString>
#include <QStringList>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <malloc.h>
#include <map>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>

namespace brisma::bench {

// The screen of the phone the recordings come from.
inline const QSize kPhoneScreen(1179, 2556);
constexpr int kPhoneFps = 60;

// Runs ffmpeg with exactly `args`; its peak memory (from /usr/bin/time, since a forked child inherits our
// own high-water mark in getrusage) goes to *peakKb when asked for.
inline bool runFfmpeg(const QStringList& args, long* peakKb = nullptr) {
    QProcess p;
    const bool timed = peakKb && QFile::exists("/usr/bin/time");
    // A child inherits the small pages an export keeps our process on; ffmpeg gets the system's, as from a
    // shell. Only while it starts: a child with a program of its own keeps what it was started with.
    const bool smallPages = prctl(PR_GET_THP_DISABLE, 0, 0, 0, 0) > 0;
    if (smallPages) prctl(PR_SET_THP_DISABLE, 0, 0, 0, 0);
    if (timed)
        p.start("/usr/bin/time", QStringList{"-f", "peak_kb=%M", "ffmpeg"} + args);
    else
        p.start("ffmpeg", args);
    const bool started = p.waitForStarted();
    if (smallPages) prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0);
    if (!started || !p.waitForFinished(-1) || p.exitCode() != 0) {
        std::fprintf(stderr, "ffmpeg failed: %s\n", p.readAllStandardError().constData());
        return false;
    }
    if (timed) {
        const QByteArray err = p.readAllStandardError();
        const qsizetype at = err.lastIndexOf("peak_kb=");
        if (at >= 0) *peakKb = err.mid(at + 8).trimmed().toLong();
    }
    return true;
}

// A phone-screen recording of moving content (so the encoders have real work) with a 440 Hz tone, HEVC
// like a phone's, in the cache under `fileName`; made on first use. `x265Params` sets the encoder's own
// options (a phone's key frame interval, say).
inline QString phoneRecording(const QString& fileName, double seconds, const QString& pixelFormat,
                              const QString& x265Params = QStringLiteral("log-level=error")) {
    QDir().mkpath(BRISMA_BENCH_CACHE);
    const QString out = QDir(BRISMA_BENCH_CACHE).filePath(fileName);
    if (QFile::exists(out)) return out;
    runFfmpeg({"-v",
               "error",
               "-y",
               "-nostdin",
               "-f",
               "lavfi",
               "-i",
               QStringLiteral("testsrc2=size=%1x%2:rate=%3:duration=%4")
                   .arg(kPhoneScreen.width())
                   .arg(kPhoneScreen.height())
                   .arg(kPhoneFps)
                   .arg(seconds),
               "-f",
               "lavfi",
               "-i",
               QStringLiteral("sine=frequency=440:sample_rate=48000:duration=%1").arg(seconds),
               "-c:v",
               "libx265",
               "-preset",
               "fast",
               "-x265-params",
               x265Params,
               "-pix_fmt",
               pixelFormat,
               "-tag:v",
               "hvc1",
               "-c:a",
               "aac",
               out + ".part.mp4"});
    QFile::rename(out + ".part.mp4", out);
    return out;
}

// The seconds each measurement took in this run, by name.
inline std::map<std::string, double>& measured() {
    static std::map<std::string, double> seconds;
    return seconds;
}

inline double measuredSeconds(const std::string& name) {
    const auto it = measured().find(name);
    return it == measured().end() ? 0.0 : it->second;
}

inline void record(benchmark::State& state, const std::string& name, double seconds) {
    state.SetIterationTime(seconds);
    measured()[name] = seconds;
}

// This process's memory high-water mark, in kB.
inline long peakMemoryKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// This process's resident memory now, in kB (VmRSS: what the desktop's monitor shows).
inline long residentMemoryKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').value(0).toLong();
    return 0;
}

// The bytes the allocator has handed out and not had back: what the program itself still holds of the
// resident memory (the rest is the allocator's free memory, the code and the libraries' own mappings).
inline long allocatedMemoryKb() {
    const struct mallinfo2 info = mallinfo2();
    return long((info.uordblks + info.hblkhd) / 1024);
}

} // namespace brisma::bench
