#pragma once

#include "capture-helper/Frame.h"

#include <QMap>
#include <QProcess>
#include <QString>
#include <optional>
#include <string>
#include <vector>

namespace brisma::capture::test {

// The real BrismaCapture program, started from BRISMA_BIN with its pipes, read frame by frame.
class HelperProcess {
public:
    explicit HelperProcess(const QMap<QString, QString>& environment = {});
    ~HelperProcess();

    bool started() const { return started_; }
    void write(const QByteArray& bytes);
    void sendLine(const std::string& line) { write(QByteArray::fromStdString(line + "\n")); }
    void closeInput() { process_.closeWriteChannel(); }

    // The next frame, or nothing when none came within timeoutMs or the output ended.
    std::optional<Frame> next(int timeoutMs);
    // The next frame of one kind, skipping others (previews) on the way.
    std::optional<Frame> nextOf(char kind, int timeoutMs);
    // Every frame that arrives within ms.
    std::vector<Frame> collect(int ms);

    // Waits for the program to end; its exit code, or nothing when it still runs or crashed.
    std::optional<int> waitForExit(int timeoutMs);
    // Bytes left over that make no whole frame.
    size_t leftover() const { return cutter_.buffered(); }
    bool outputEnded() const { return ended_; }
    // The most memory the program has held so far (VmHWM), in KiB.
    std::optional<qint64> peakMemoryKiB() const;

private:
    bool readMore(int timeoutMs);

    QProcess process_;
    FrameCutter cutter_;
    bool started_ = false;
    bool ended_ = false;
};

// Runs a program and returns its standard output, or nothing when it fails.
std::optional<QByteArray> runTool(const QString& program, const QStringList& arguments);

} // namespace brisma::capture::test
