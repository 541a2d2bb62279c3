#pragma once

// Movies made at test time with the ffmpeg command. Every frame carries its number as a row of black and
// white blocks across the top (bit 0 on the left), so a test can tell exactly which frame it got.

#include <QColor>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>

// GCC 12 warns about designated initializers that leave members at their defaults, which is how the
// fixtures are meant to be described.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace brisma::test {

struct MovieSpec {
    int width = 320;
    int height = 240;
    int fps = 30;
    double seconds = 2.0;
    QString codec = QStringLiteral("libx264"); // or "libx265"
    bool tone = false;                         // a 440 Hz sine, AAC
    int rotate = 0;                            // the container's "rotate" tag, in degrees
    // Frames [dropFrom, dropTo] are left out, so the picture holds still over a gap (variable frame rate).
    int dropFrom = -1;
    int dropTo = -1;
    QString hdr; // "", "hlg" or "pq": 10-bit HEVC tagged BT.2020 with that transfer
    bool fullRange = false;
    QString matrix = QStringLiteral("bt709"); // "bt709" or "bt470bg" (BT.601)
    QStringList extraArgs;                    // appended before the output
    bool bars = false; // every frame is barsFrame() instead of the numbered fixture frame
};

// The picture of frame n (upright), as the fixture encodes it: a mid-grey field, the code row, and a red
// square in the top-left and a blue one in the bottom-right corner to show orientation.
QImage fixtureFrame(int width, int height, int n);
// Full-strength colour bars over the top two thirds (barColours(), left to right) and a grey ramp of
// eight steps from black to white below: the picture whose colours an HDR movie must bring back.
QImage barsFrame(int width, int height);
QList<QColor> barColours();
// The middle of bar `i` of the top row and of step `i` of the ramp.
QPoint barCentre(int width, int height, int i);
QPoint rampCentre(int width, int height, int i);

// The frame number read back from an upright picture of any size; -1 when the code row is unreadable.
int frameNumberOf(const QImage& image);

// Writes the movie and returns its path; fails the current test (and returns "") when ffmpeg fails.
QString makeMovie(const QString& folder, const QString& name, const MovieSpec& recipe);
// An audio-only file (440 Hz, AAC in MPEG-4).
QString makeToneOnly(const QString& folder, const QString& name, double seconds);

// Runs a program and returns its standard output; empty with a test failure on error.
QByteArray run(const QString& program, const QStringList& args);

} // namespace brisma::test
