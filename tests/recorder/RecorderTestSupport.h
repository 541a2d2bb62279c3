#pragma once

// The recorder tests' pieces: a scripted fake helper driven through a FIFO, frames, a small JPEG, a short
// movie made with the ffmpeg command, and waits that keep the event loop running.

#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>
#include <sys/stat.h>
#include <unistd.h>

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}
inline void PrintTo(const QStringList& l, std::ostream* os) {
    *os << '[' << l.join(", ").toStdString() << ']';
}

namespace brisma::test {

// Runs the event loop until `done` holds; false when it never does (the test then fails on its check).
inline bool waitUntil(const std::function<bool()>& done, int ms = 15000) {
    QDeadlineTimer deadline(ms);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

inline QByteArray frame(char kind, const QByteArray& payload) {
    QByteArray bytes(1, kind);
    const quint32 n = quint32(payload.size());
    for (int shift : {24, 16, 8, 0})
        bytes.append(char((n >> shift) & 0xFF));
    return bytes + payload;
}

inline QByteArray jpeg(QSize size = {90, 196}, QColor color = QColor(40, 120, 220)) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(color);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 85);
    return bytes;
}

// Our own child, collected: nothing answers at that pid any more (a zombie still would).
inline bool reaped(pid_t pid) {
    return pid > 0 && ::kill(pid, 0) != 0 && errno == ESRCH;
}

// The fake helper program and the FIFO the test writes its output into. The environment it reads is
// set in this process, which the link's child inherits.
class FakeHelper {
public:
    explicit FakeHelper(bool stubborn = false) {
        feedPath_ = dir_.filePath("feed");
        logPath_ = dir_.filePath("commands.log");
        ::mkfifo(QFile::encodeName(feedPath_).constData(), 0600);
        // Read-write, so opening does not wait for the reader; closing it is the end of the output.
        feed_ = ::open(QFile::encodeName(feedPath_).constData(), O_RDWR | O_CLOEXEC);
        qputenv("BRISMA_FAKE_FEED", QFile::encodeName(feedPath_));
        qputenv("BRISMA_FAKE_LOG", QFile::encodeName(logPath_));
        if (stubborn)
            qputenv("BRISMA_FAKE_STUBBORN", "1");
        else
            qunsetenv("BRISMA_FAKE_STUBBORN");
    }
    ~FakeHelper() {
        closeFeed();
        qunsetenv("BRISMA_FAKE_STUBBORN");
    }

    static QString program() { return QStringLiteral(BRISMA_FAKE_HELPER); }

    void write(const QByteArray& bytes) {
        for (qsizetype done = 0; done < bytes.size();) {
            const ssize_t n = ::write(feed_, bytes.constData() + done, size_t(bytes.size() - done));
            if (n <= 0) return;
            done += n;
        }
    }
    void send(char kind, const QByteArray& payload) { write(frame(kind, payload)); }
    // The end of the helper's output: the helper leaves once its feed ends (after it has opened it).
    void endOutput() {
        waitUntil([&] { return rawLines().contains("#open"); });
        closeFeed();
    }
    void closeFeed() {
        if (feed_ >= 0) ::close(feed_);
        feed_ = -1;
    }

    // The command lines the helper has read so far.
    QStringList commands() const {
        QStringList lines = rawLines();
        lines.removeIf([](const QString& l) { return l.startsWith('#'); });
        return lines;
    }
    QStringList rawLines() const {
        QFile file(logPath_);
        if (!file.open(QIODevice::ReadOnly)) return {};
        QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
        if (!lines.isEmpty() && lines.last().isEmpty()) lines.removeLast();
        return lines;
    }
    bool waitForCommand(const QString& line) {
        return waitUntil([&] { return commands().contains(line); });
    }

private:
    QTemporaryDir dir_;
    QString feedPath_;
    QString logPath_;
    int feed_ = -1;
};

inline bool ffmpeg(const QStringList& args) {
    QProcess p;
    p.start(QStringLiteral("ffmpeg"), QStringList{"-v", "error", "-y", "-nostdin"} + args);
    return p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace brisma::test
