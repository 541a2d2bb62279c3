/*
 * Computes new projects from an old one and leaves the argument untouched, so the caller decides
 * whether to store the result. Zooms are found by id rather than by index. Clamping a dragged
 * start and writing it are separate steps: movedZoomStart() gives the value that movingZoom() then
 * stores as it is.
 */
#include "Cadrion/timeline/ZoomEdits.h"

#include <algorithm>
#include <cmath>

namespace brisma {

namespace {

double latestStart(double editedDuration, double duration) {
    const double limit = editedDuration - duration;
    return limit > 0 ? limit : 0; // NaN too
}

qsizetype indexOf(const CadrionProject& project, const QUuid& zoom) {
    for (qsizetype i = 0; i < project.zooms.size(); ++i)
        if (project.zooms[i].id == zoom) return i;
    return -1;
}

} // namespace

// Example: origin 2 moved 50 points at scale 20 gives 4.5; with a 3 s zoom on a 6 s timeline the
// latest start is 3, so the result is 3.
double movedZoomStart(double origin, double translation, double scale, double editedDuration, double duration) {
    double t = origin + translation / scale;
    if (!(t >= 0)) t = 0; // below 0 or not a number
    return std::min(t, latestStart(editedDuration, duration));
}

std::optional<CadrionProject> movingZoom(const CadrionProject& project, const QUuid& zoom, double start) {
    const qsizetype k = indexOf(project, zoom);
    if (k < 0) return std::nullopt;
    CadrionProject moved = project;
    moved.zooms[k].start = start;
    return moved;
}

std::optional<DuplicatedZoom> duplicatingZoom(const CadrionProject& project, const QUuid& zoom) {
    const qsizetype k = indexOf(project, zoom);
    if (k < 0) return std::nullopt;
    const ZoomItem& original = project.zooms[k];
    ZoomItem copy = original;
    copy.id = QUuid::createUuid();
    // Example: a zoom from 5 to 8 on a 10 s timeline would be copied to 8, but the latest start is
    // 7, so the copy runs from 7 to 10 and overlaps the original by 1 s.
    copy.start = std::min(latestStart(project.editedDuration(), original.duration),
                          original.start + original.duration);
    DuplicatedZoom result{project, copy.id};
    result.project.zooms.append(copy);
    return result;
}

// An unknown id gives back an unchanged copy.
CadrionProject deletingZoom(const CadrionProject& project, const QUuid& zoom) {
    CadrionProject result = project;
    result.zooms.removeIf([&](const ZoomItem& z) { return z.id == zoom; });
    return result;
}

} // namespace brisma
