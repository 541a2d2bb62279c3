/*
 * Runs the capture helper as a child process and lets a test talk to it: write feeds its standard
 * input, and readMore passes its standard output to cutter_, which cuts it into frames. next,
 * nextOf and collect draw on that same cutter, so a frame taken by one is gone for the others.
 * waitForExit feeds in the remaining output, so frames can still be read after the helper has
 * ended.
 */
#include "HelperProcess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcessEnvironment>

namespace brisma::capture::test {

HelperProcess::HelperProcess(const QMap<QString, QString>& environment) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Cleared before the caller's values go in, so settings of the surrounding shell cannot leak
    // into a test, while the test can still set them itself.
    env.remove("BRISMA_SIMULATED_PHONE");
    env.remove("BRISMA_SIMULATED_PHONE_PLUG");
    env.remove("BRISMA_SIMULATED_PHONE_ID");
    for (auto it = environment.begin(); it != environment.end(); ++it)
        env.insert(it.key(), it.value());
    process_.setProcessEnvironment(env);
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // The programs are built side by side, so the test's own folder serves when BRISMA_BIN is not set.
    QString bin = qEnvironmentVariable("BRISMA_BIN");
    if (bin.isEmpty()) bin = QCoreApplication::applicationDirPath();
    const QString program = bin + "/BrismaCapture";
    process_.start(program, {});
    started_ = process_.waitForStarted(10000);
}

HelperProcess::~HelperProcess() {
    if (process_.state() != QProcess::NotRunning) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

void HelperProcess::write(const QByteArray& bytes) {
    process_.write(bytes);
    // Wholly handed to the pipe before the next write, so a flood never piles up in this process.
    while (process_.bytesToWrite() > 0 && process_.waitForBytesWritten(10000)) {
    }
}

// Finds the kernel's peak resident size: "VmHWM:   12345 kB" gives 12345. The result is empty once
// the process is gone.
std::optional<qint64> HelperProcess::peakMemoryKiB() const {
    QFile status(QStringLiteral("/proc/%1/status").arg(process_.processId()));
    if (!status.open(QIODevice::ReadOnly)) return std::nullopt;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').first().toLongLong();
    return std::nullopt;
}

bool HelperProcess::readMore(int timeoutMs) {
    if (process_.bytesAvailable() == 0 && !process_.waitForReadyRead(timeoutMs)) {
        // Marks the end only when the helper has exited and no output is left; a plain timeout
        // returns false with ended_ unchanged.
        if (process_.state() == QProcess::NotRunning && process_.bytesAvailable() == 0) ended_ = true;
        return false;
    }
    const QByteArray bytes = process_.readAllStandardOutput();
    cutter_.feed(std::string_view(bytes.constData(), size_t(bytes.size())));
    return true;
}

std::optional<Frame> HelperProcess::next(int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        // Frames already received come first, even with a timeout of zero or after the helper has
        // ended.
        if (std::optional<Frame> frame = cutter_.next()) return frame;
        const int left = timeoutMs - int(clock.elapsed());
        if (left <= 0 || ended_) return std::nullopt;
        readMore(left);
    }
}

std::optional<Frame> HelperProcess::nextOf(char kind, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        // One deadline covers the whole search, however many frames of other kinds are read and
        // dropped on the way.
        const int left = timeoutMs - int(clock.elapsed());
        if (left <= 0) return std::nullopt;
        std::optional<Frame> frame = next(left);
        if (!frame) return std::nullopt;
        if (frame->kind == kind) return frame;
    }
}

std::vector<Frame> HelperProcess::collect(int ms) {
    std::vector<Frame> frames;
    QElapsedTimer clock;
    clock.start();
    for (;;) {
        const int left = ms - int(clock.elapsed());
        if (left <= 0) break;
        std::optional<Frame> frame = next(left);
        if (!frame) {
            // Stops early once the helper has ended; otherwise the loop goes round to check the
            // clock.
            if (ended_) break;
            continue;
        }
        frames.push_back(std::move(*frame));
    }
    return frames;
}

std::optional<int> HelperProcess::waitForExit(int timeoutMs) {
    if (process_.state() != QProcess::NotRunning && !process_.waitForFinished(timeoutMs))
        return std::nullopt;
    const QByteArray rest = process_.readAllStandardOutput();
    cutter_.feed(std::string_view(rest.constData(), size_t(rest.size())));
    ended_ = true;
    // A crash gives an empty result, just as a timeout does.
    if (process_.exitStatus() != QProcess::NormalExit) return std::nullopt;
    return process_.exitCode();
}

// Empty if the program cannot start, runs longer than 60 seconds, crashes or exits with a code
// other than 0.
std::optional<QByteArray> runTool(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return std::nullopt;
    return process.readAllStandardOutput();
}

} // namespace brisma::capture::test
