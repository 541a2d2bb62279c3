#pragma once

// What the export sheet's tests on the real engine share: waiting on the event loop, the streams of a
// saved movie as ffprobe reads them, the render folders in the temporary folder, and a short project
// whose recording has a picture that moves and a tone.

#include "exporter/ExporterFixtures.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <functional>

namespace brisma::test {

inline bool waitUntil(const std::function<bool()>& done, int ms = 120000) {
    QDeadlineTimer deadline(ms);
    while (!done() && !deadline.hasExpired())
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    QApplication::processEvents();
    return done();
}

struct ProbedMovie {
    QSize size;
    double fps = 0;
    QString videoCodec;
    bool hasSound = false;
    double seconds = 0;
};

// The movie as ffprobe, not our own reader, sees it.
inline ProbedMovie probe(const QString& path) {
    QProcess p;
    p.start(QStringLiteral("ffprobe"),
            {"-v", "error", "-show_entries", "stream=codec_type,codec_name,width,height,avg_frame_rate:format=duration",
             "-of", "json", path});
    ProbedMovie movie;
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return movie;
    const QJsonObject root = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    for (const QJsonValue& v : root.value("streams").toArray()) {
        const QJsonObject s = v.toObject();
        if (s.value("codec_type") == "audio") movie.hasSound = true;
        if (s.value("codec_type") != "video") continue;
        movie.size = QSize(s.value("width").toInt(), s.value("height").toInt());
        movie.videoCodec = s.value("codec_name").toString();
        const QStringList rate = s.value("avg_frame_rate").toString().split('/');
        if (rate.size() == 2 && rate[1].toDouble() > 0) movie.fps = rate[0].toDouble() / rate[1].toDouble();
    }
    movie.seconds = root.value("format").toObject().value("duration").toString().toDouble();
    return movie;
}

inline QStringList renderFolders(const QString& temp) {
    return QDir(temp).entryList({"Export-*"}, QDir::Dirs | QDir::Hidden);
}

// A project of one 60 fps recording with a tone, `seconds` long, on the given canvas.
class ExportSheetFixture : public ExporterTest {
protected:
    CadrionProject shortProject(CanvasAspect aspect = CanvasAspect::Story, double seconds = 1.0,
                                const QString& name = QStringLiteral("Trip")) {
        CadrionProject p = newProject(name);
        p.aspect = aspect;
        addMovie(p, "recording.mp4", {.fps = 60, .seconds = seconds, .fill = QColor(220, 60, 40), .tone = true});
        p.clipList = QList<Clip>{clip("recording.mp4", 0, seconds)};
        return p;
    }
};

} // namespace brisma::test
