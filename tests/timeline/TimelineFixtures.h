#pragma once

// Small projects for the timeline's tests: clips over one source file, given by their used parts.

#include "Cadrion/model/CadrionProject.h"

#include <QList>
#include <optional>

namespace brisma::test {

inline Clip sourceClip(double start, double end, std::optional<double> speed = {}, double length = 10,
                       const QString& file = QStringLiteral("recording.mp4")) {
    return Clip{QUuid::createUuid(), file, start, end, length, {}, speed};
}

// Clips at speed 1 of the given lengths, each from 0 of its own 10-second file.
inline CadrionProject projectOfLengths(const QList<double>& lengths) {
    CadrionProject project;
    QList<Clip> clips;
    for (qsizetype i = 0; i < lengths.size(); ++i)
        clips.append(sourceClip(0, lengths[i], {}, 10, QStringLiteral("clip-%1.mov").arg(i)));
    project.clipList = clips;
    return project;
}

inline ZoomItem zoomOver(double start, double duration, double scale = 1.5) {
    return ZoomItem{QUuid::createUuid(), start, duration, scale, 0.5, 0.5, {}, {}, {}};
}

} // namespace brisma::test
