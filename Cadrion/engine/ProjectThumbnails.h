#pragma once

// The picture of a project in the main window's list: the output frame as the export draws it, on the
// canvas at a long side of 720, from the recording's frame (and the foldable's cover) at the given moment.

#include <QImage>
#include <QSize>
#include <QString>

namespace brisma {

struct CadrionProject;

class ProjectThumbnails {
public:
    static constexpr double kLongSide = 720;

    // Draws `project` as given (the caller centres the device and drops the zooms) at `time` on a W × H
    // canvas, reading its media from `folder`. A null image when the recording's frame cannot be read or
    // the picture cannot be rendered. Safe from several threads at once.
    static QImage draw(const CadrionProject& project, double time, QSize size, const QString& folder);
};

} // namespace brisma
