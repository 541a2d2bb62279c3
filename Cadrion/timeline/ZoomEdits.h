#pragma once

// The zoom lane's edits of a project: moving, duplicating and deleting one zoom. Starts are clamped,
// never refused: no zoom starts below 0 or later than the edited duration minus its own duration (0 when
// it is longer than the whole timeline). Pure functions; any thread.

#include "Cadrion/model/CadrionProject.h"

#include <QUuid>
#include <optional>

namespace brisma {

// Where a zoom that started at `origin` lands after a drag of `translation` points at `scale` points
// per second.
double movedZoomStart(double origin, double translation, double scale, double editedDuration, double duration);

// The project with the zoom's start set; nothing when the zoom is not there.
std::optional<CadrionProject> movingZoom(const CadrionProject& project, const QUuid& zoom, double start);

// A copy of the zoom with a new id, appended, beginning where the zoom ends (or ending at the timeline's
// end when it would run past it). Nothing when the zoom is not there.
struct DuplicatedZoom {
    CadrionProject project;
    QUuid copy;
};
std::optional<DuplicatedZoom> duplicatingZoom(const CadrionProject& project, const QUuid& zoom);

// The project without any zoom of that id (the others keep their order).
CadrionProject deletingZoom(const CadrionProject& project, const QUuid& zoom);

} // namespace brisma
