#pragma once

// The part of making fixture movies that every test folder shares: ffmpeg reading raw RGB frames drawn at
// test time from its standard input, and the stream copy that gives a movie its display rotation. Header
// only, so each test program that draws its own frames can use it without another source to compile.

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>

namespace brisma::test {

// The ffmpeg input of raw RGB24 frames of that size and rate on standard input.
inline QStringList rawFramesInput(int width, int height, double fps) {
    return {"-v",
            "error",
            "-y",
            "-f",
            "rawvideo",
            "-pix_fmt",
            "rgb24",
            "-s",
            QStringLiteral("%1x%2").arg(width).arg(height),
            "-r",
            QString::number(fps),
            "-i",
            "-"};
}

// The ffmpeg input of a 440 Hz sine of that length.
inline QStringList toneInput(double seconds) {
    return {"-f", "lavfi", "-i",
            QStringLiteral("sine=frequency=440:sample_rate=48000:duration=%1").arg(seconds)};
}

// Where a movie to be rotated is encoded first.
inline QString unrotatedPath(const QString& folder, const QString& name, int rotate) {
    return rotate ? QDir(folder).filePath(QStringLiteral("unrotated-") + name) : QDir(folder).filePath(name);
}

// Runs ffmpeg with `args`, feeding it frames 0 … count-1 drawn by `frame` (RGB888); false with a test
// failure when ffmpeg does not start or fails.
inline bool pipeFrames(const QStringList& args, int count, const std::function<QImage(int)>& frame) {
    QProcess ffmpeg;
    ffmpeg.start("ffmpeg", args);
    if (!ffmpeg.waitForStarted(10000)) {
        ADD_FAILURE() << "ffmpeg did not start";
        return false;
    }
    for (int n = 0; n < count; ++n) {
        const QImage image = frame(n);
        for (int y = 0; y < image.height(); ++y)
            ffmpeg.write(reinterpret_cast<const char*>(image.constScanLine(y)), image.width() * 3);
        ffmpeg.waitForBytesWritten(-1);
    }
    ffmpeg.closeWriteChannel();
    if (!ffmpeg.waitForFinished(120000) || ffmpeg.exitCode() != 0) {
        ADD_FAILURE() << "ffmpeg failed: " << ffmpeg.readAllStandardError().toStdString();
        return false;
    }
    return true;
}

// Copies `encoded` to `out` with the container's display rotation and removes `encoded`. Only a stream
// copy makes this ffmpeg turn the tag into the display matrix.
inline void rotateMovie(const QString& encoded, const QString& out, int degrees) {
    QProcess copy;
    copy.start("ffmpeg", {"-v", "error", "-y", "-i", encoded, "-c", "copy", "-metadata:s:v:0",
                          QStringLiteral("rotate=%1").arg(degrees), out});
    if (!copy.waitForFinished(60000) || copy.exitCode() != 0)
        ADD_FAILURE() << "ffmpeg could not rotate: " << copy.readAllStandardError().toStdString();
    QFile::remove(encoded);
}

} // namespace brisma::test
