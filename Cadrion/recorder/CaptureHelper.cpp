/*
 * Runs one child process over two pipes: command lines go to its standard input from the caller's
 * thread, and its standard output is cut into frames on a reader thread that hands them to the
 * callback. A third pipe wakes that thread out of poll, so it can be joined before the descriptors
 * it uses are closed. Collecting the child is left to a detached thread, so neither stopping nor
 * destruction waits for it to exit.
 */
#include "Cadrion/recorder/CaptureHelper.h"

#include "Cadrion/recorder/FrameReader.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace brisma {
namespace {

// Resets the descriptor to -1, so closing the same member again, as the destructor does after
// stop, has no effect.
void closeFd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

// Waits for our own child without blocking anyone; kills it when it stays past the grace time. The pid
// cannot be reused before this wait collects it, so the kill can only reach that child.
void reapInBackground(pid_t pid, int graceMs) {
    std::thread([pid, graceMs] {
        using namespace std::chrono;
        const auto deadline = steady_clock::now() + milliseconds(graceMs);
        for (;;) {
            const pid_t r = ::waitpid(pid, nullptr, WNOHANG);
            // An error such as ECHILD means no child is left to wait for, so the thread ends
            // without a kill.
            if (r == pid || (r < 0 && errno != EINTR)) return;
            if (steady_clock::now() >= deadline) break;
            std::this_thread::sleep_for(milliseconds(20));
        }
        ::kill(pid, SIGKILL);
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }).detach();
}

} // namespace

CaptureHelper::CaptureHelper(MessageHandler onMessage, QString program)
    : onMessage_(std::move(onMessage)), program_(std::move(program)) {}

CaptureHelper::~CaptureHelper() {
    // The reader polls output_ and wake_[0], so it is joined before either is closed; a closed
    // number could be reused by another open while poll still watched it.
    stopReading();
    closeInput();
    closeFd(output_);
    closeFd(wake_[0]);
    closeFd(wake_[1]);
    reap();
}

QString CaptureHelper::defaultProgram() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/BrismaCapture");
}

bool CaptureHelper::start() {
    if (pid_ != 0 || program_.isEmpty()) return false;
    const QFileInfo file(program_);
    if (!file.isFile() || !file.isExecutable()) return false;
    const QByteArray path = QFile::encodeName(file.absoluteFilePath());

    // A write to a helper that has gone must fail instead of ending us.
    ::signal(SIGPIPE, SIG_IGN);

    int in[2] = {-1, -1};
    int out[2] = {-1, -1};
    if (::pipe2(in, O_CLOEXEC) != 0) return false;
    if (::pipe2(out, O_CLOEXEC) != 0) {
        closeFd(in[0]);
        closeFd(in[1]);
        return false;
    }
    if (::pipe2(wake_, O_CLOEXEC) != 0) {
        for (int* fd : {&in[0], &in[1], &out[0], &out[1]})
            closeFd(*fd);
        return false;
    }

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char* argv[] = {const_cast<char*>(path.constData()), nullptr};
    pid_t child = 0;
    const int spawned = ::posix_spawn(&child, path.constData(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);

    // The child has its own copies. Holding out[1] open here would keep the reader from ever
    // seeing the end of the output.
    closeFd(in[0]);
    closeFd(out[1]);
    if (spawned != 0) {
        closeFd(in[1]);
        closeFd(out[0]);
        closeFd(wake_[0]);
        closeFd(wake_[1]);
        return false;
    }
    pid_ = child;
    input_ = in[1];
    output_ = out[0];
    // Commands are a few bytes; a helper that stopped reading must not stall the interface.
    ::fcntl(input_, F_SETFL, ::fcntl(input_, F_GETFL) | O_NONBLOCK);
    // Started last, because readLoop uses output_ and wake_ from its first step.
    reader_ = std::thread([this] { readLoop(); });
    return true;
}

void CaptureHelper::send(const QString& line) {
    if (input_ < 0) return;
    const QByteArray bytes = (line + QLatin1Char('\n')).toUtf8();
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(input_, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return; // gone or not reading: the command is lost
        done += n;
    }
}

// The quit line goes out while the input is still open. Once the join is done, no callback can
// begin any more.
void CaptureHelper::stop() {
    send(QStringLiteral("quit"));
    stopReading();
    closeInput();
    reap();
}

void CaptureHelper::closeInput() {
    closeFd(input_);
}

// Must not be called from the message handler: that runs on the reader thread, which cannot join
// itself.
void CaptureHelper::stopReading() {
    if (!reader_.joinable()) return;
    if (wake_[1] >= 0) {
        const char byte = 1;
        while (::write(wake_[1], &byte, 1) < 0 && errno == EINTR) {
        }
    }
    reader_.join();
}

void CaptureHelper::reap() {
    // The flag keeps stop and the destructor from both waiting on one pid, which may name another
    // process once it is collected.
    if (pid_ <= 0 || reapSubmitted_) return;
    reapSubmitted_ = true;
    reapInBackground(pid_, kExitGraceMs);
}

void CaptureHelper::readLoop() {
    FrameReader frames;
    QByteArray chunk(64 * 1024, Qt::Uninitialized);
    auto ended = [this] {
        if (onMessage_) onMessage_('X', QByteArray());
    };
    for (;;) {
        pollfd fds[2] = {{output_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            ended();
            return;
        }
        // Tested before the output, so data that arrives together with the stop request is not
        // delivered.
        if (fds[1].revents) return; // stopped: no end message
        if (!fds[0].revents) continue;
        const ssize_t n = ::read(output_, chunk.data(), size_t(chunk.size()));
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) {
            ended();
            return;
        }
        // One read may complete several frames or none. Twelve bytes holding two frames of 5
        // header bytes and 1 payload byte give two callbacks; four bytes give none and stay
        // buffered.
        frames.push(chunk.constData(), n);
        while (auto frame = frames.next())
            if (onMessage_) onMessage_(frame->kind, frame->payload);
        if (frames.broken()) {
            ended();
            return;
        }
    }
}

} // namespace brisma
