#pragma once

// The arithmetic of trimming a clip: a drag step and an accessibility step. Pure functions; any thread.

#include "Cadrion/model/CadrionProject.h"
#include "Cadrion/timeline/ClipEdge.h"

#include <optional>

namespace brisma {

namespace ClipTrim {
// The shortest clip a trim leaves, in seconds of edited time.
constexpr double kMinLength = 0.5;
// One accessibility adjustment of a handle, in seconds of the source.
constexpr double kAccessibleStep = 0.5;
} // namespace ClipTrim

// The clip with `edge` dragged by `translation` points from where it was (`origin`, source seconds) at
// `scale` points per second of edited time. The edge moves at the clip's speed, stays in 0 … length and
// leaves the clip at least kMinLength of edited time (or the whole file, when that is shorter).
Clip draggedClip(const Clip& clip, ClipEdge edge, double origin, double translation, double scale);

// The clip with `edge` moved by `step` source seconds; the minimum length here is not scaled by the speed.
Clip steppedClip(const Clip& clip, ClipEdge edge, double step);

// The edge's place in the source file.
inline double edgeTime(const Clip& clip, ClipEdge edge) {
    return edge == ClipEdge::start ? clip.start : clip.end;
}

// The project with the clip of the same id replaced; a project without a clip list gets one here. Nothing
// when no clip has that id.
std::optional<CadrionProject> replacingClip(const CadrionProject& project, const Clip& clip);

} // namespace brisma
