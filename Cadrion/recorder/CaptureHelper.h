#pragma once

#include <QByteArray>
#include <QString>
#include <functional>
#include <sys/types.h>
#include <thread>

namespace brisma {

// The application's end of the capture helper: starts the BrismaCapture program beside our own executable
// with two pipes for its standard input and output, writes command lines into the first and cuts the
// second into frames on a reader thread of its own. One link runs one helper once.
class CaptureHelper {
public:
    // Called on the reader thread, once per complete frame in arrival order, and once with the kind 'X'
    // and no payload when the helper's output ends (or turns into garbage) while reading.
    using MessageHandler = std::function<void(char kind, const QByteArray& payload)>;

    // How long the helper gets to leave after "quit" or the end of its output before it is killed.
    static constexpr int kExitGraceMs = 3000;

    explicit CaptureHelper(MessageHandler onMessage, QString program = defaultProgram());
    // Stops reading and closes the pipe ends still held; a helper not yet told to quit sees the end of
    // its input and is reaped in the background.
    ~CaptureHelper();
    CaptureHelper(const CaptureHelper&) = delete;
    CaptureHelper& operator=(const CaptureHelper&) = delete;

    // "BrismaCapture" in the folder of the running program.
    static QString defaultProgram();

    // True once the helper runs and reading has begun; false leaves nothing running or open.
    bool start();
    // Writes the line and a line feed; silently nothing when the helper is gone or never started.
    void send(const QString& line);
    // "quit", no more reading (so no end message follows), the helper's input closed, the helper reaped
    // in the background (killed when it outstays the grace time).
    void stop();

    pid_t pid() const { return pid_; }
    const QString& program() const { return program_; }

private:
    void readLoop();
    void closeInput();
    void stopReading();
    void reap();

    MessageHandler onMessage_;
    QString program_;
    pid_t pid_ = 0;
    int input_ = -1;
    int output_ = -1;
    int wake_[2] = {-1, -1}; // tells the reader thread to leave
    std::thread reader_;
    bool reapSubmitted_ = false;
};

} // namespace brisma
