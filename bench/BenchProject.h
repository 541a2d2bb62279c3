#pragma once

// The project the engine benchmarks draw: the phone recording framed in the "iPhone 17 Pro" on a gradient with
// one zoom, in a projects folder of the run's own.

#include "Cadrion/engine/ProjectFiles.h"
#include "Cadrion/model/BezelInfo.h"
#include "Cadrion/model/CadrionProject.h"
#include "Cadrion/model/Identifiers.h"

#include <QDir>
#include <QFile>
#include <QString>
#include <QUuid>
#include <cstdio>

namespace brisma::bench {

// Away from the build's bin folder the catalogue finds no device frames and the built-in phone is drawn, which
// neither turns nor costs what a framed phone does: the figures would not be the app's.
inline void noteMissingDeviceFrames() {
    if (BezelInfo::all().isEmpty())
        std::fprintf(stderr, "note: no device frames found; the built-in phone is drawn\n");
}

inline CadrionProject phoneProject(double seconds, double zoomStart, double zoomDuration) {
    CadrionProject q;
    q.name = QStringLiteral("Bench");
    q.device = QStringLiteral("iPhone 17 Pro");
    q.background = QStringLiteral("deep-wave");
    q.aspect = CanvasAspect::Story;
    q.duration = seconds;
    q.trimStart = 0;
    q.trimEnd = seconds;
    ZoomItem zoom;
    zoom.id = QUuid::createUuid();
    zoom.start = zoomStart;
    zoom.duration = zoomDuration;
    zoom.scale = 1.6;
    zoom.x = 0.5;
    zoom.y = 0.35;
    q.zooms = {zoom};
    return q;
}

// Makes `projects`/<id>/ hold the recording (linked, else copied) and points the engine at `projects`.
inline void prepareProjectFolder(const QString& projects, const CadrionProject& project, const QString& recording) {
    const QString folder = projects + u'/' + uuidString(project.id);
    QDir().mkpath(folder);
    const QString target = folder + u'/' + CadrionProject::kRecordingFile;
    if (!QFile::exists(target) && !QFile::link(recording, target))
        QFile::copy(recording, target);
    ProjectFiles::setProjectsFolder(projects);
}

} // namespace brisma::bench
