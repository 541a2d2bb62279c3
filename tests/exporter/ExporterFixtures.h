#pragma once

// Movies made at test time with the ffmpeg command, projects on them in a temporary projects folder, and
// readers of the exported files. Every fixture frame is one flat colour with its frame number written as
// a row of black and white blocks across the middle, so a test can tell which clip and which frame it got.

#include "Cadrion/media/Asset.h"
#include "Cadrion/model/CadrionProject.h"

#include <QColor>
#include <QImage>
#include <QString>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <ostream>

inline void PrintTo(const QString& s, std::ostream* os) {
    *os << '"' << s.toStdString() << '"';
}

namespace brisma::test {

struct MovieSpec {
    int width = 180;
    int height = 320;
    QString codec = QStringLiteral("libx264"); // or "libx265"
    double fps = 30;
    double seconds = 1.0;
    QColor fill = QColor(128, 128, 128);
    bool tone = false;     // a 440 Hz sine, AAC
    int rotate = 0;        // the container's display rotation, degrees
    bool variable = false; // frames 5 to 14 left out: the picture holds still, as a phone's does
    QString pixelFormat = QStringLiteral("yuv420p"); // odd sizes need "yuv444p"
};

// The picture of frame n as the fixture encodes it.
QImage fixtureFrame(const MovieSpec& recipe, int n);
// The frame number read from an upright picture of the fixture; -1 when unreadable.
int frameNumberOf(const QImage& image);
// The average colour of the central tenth of a picture region.
QColor colourAt(const QImage& image, QPointF centre, int radius = 3);

// Writes the movie into the folder and returns its path ("" with a test failure when ffmpeg fails).
QString makeMovie(const QString& folder, const QString& name, const MovieSpec& recipe);

// A temporary home: projects folder (also the engine's), settings, temporary folder and Movies folder.
class ExporterTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    QString projectsFolder() const;
    QString tempFolder() const;
    // A project whose folder exists in the projects folder, with the fixture catalogue's real frames.
    CadrionProject newProject(const QString& name = QStringLiteral("Trip"));
    QString folderOf(const CadrionProject& project) const;
    // Puts a movie of the recipe into the project's folder under `file`.
    QString addMovie(const CadrionProject& project, const QString& file, const MovieSpec& recipe);
    static ZoomItem zoom(double start, double duration, double scale);
    static Clip clip(const QString& file, double start, double end,
                     std::optional<double> speed = std::nullopt);

    QTemporaryDir home;

private:
    QByteArray savedTmp_, savedHome_, savedConfig_;
};

// Saves a picture into $BRISMA_TEST_PICTURES (when set) for a person to look at.
void keepPicture(const QImage& image, const QString& name);

// A frame of a movie file at t (upright), decoded with our decoder.
QImage frameOf(const QString& movie, double seconds);
// The dominant frequency of a movie's sound between two times, from its zero crossings.
double toneFrequency(const QString& movie, double from, double to);

} // namespace brisma::test
