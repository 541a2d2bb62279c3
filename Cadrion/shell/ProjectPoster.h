#pragma once

#include <QImage>
#include <QSize>
#include <QString>

namespace brisma {

struct CadrionProject;

// One finished frame of a project, drawn as the export draws it: the recording's frame (and the
// foldable's cover) at a moment of the edited timeline, composed on the canvas. For the list's thumbnails
// and the detail column's poster. Safe from several threads at once; a null image when the recording's
// frame cannot be read.
class ProjectPoster {
public:
    static QImage draw(const CadrionProject& project, double time, QSize size, const QString& folder);
    // The moment a poster shows: a little into the first clip, as the thumbnails do.
    static double posterTime(const CadrionProject& project);
};

} // namespace brisma
