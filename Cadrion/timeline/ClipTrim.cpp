#include "Cadrion/timeline/ClipTrim.h"

#include <algorithm>
#include <cmath>

namespace brisma {

namespace {

Clip withEdge(Clip clip, ClipEdge edge, double t, double minimum) {
    // Non-finite input never reaches the document: the edge then stays where it was.
    if (!std::isfinite(t)) t = edgeTime(clip, edge);
    // The minimum length first, then the file's bounds: a clip already shorter than the minimum near either
    // end of its file would otherwise be pushed outside the file.
    if (edge == ClipEdge::start)
        clip.start = std::max(std::min(std::max(t, 0.0), clip.end - minimum), 0.0);
    else
        clip.end = std::min(std::max(std::min(t, clip.length), clip.start + minimum), clip.length);
    return clip;
}

} // namespace

Clip draggedClip(const Clip& clip, ClipEdge edge, double origin, double translation, double scale) {
    const double speed = clip.rate();
    const double t = origin + translation / scale * speed;
    return withEdge(clip, edge, t, std::min(ClipTrim::kMinLength * speed, clip.length));
}

Clip steppedClip(const Clip& clip, ClipEdge edge, double step) {
    return withEdge(clip, edge, edgeTime(clip, edge) + step, std::min(ClipTrim::kMinLength, clip.length));
}

std::optional<CadrionProject> replacingClip(const CadrionProject& project, const Clip& clip) {
    QList<Clip> clips = project.clips();
    const auto it = std::find_if(clips.begin(), clips.end(), [&](const Clip& c) { return c.id == clip.id; });
    if (it == clips.end()) return std::nullopt;
    *it = clip;
    CadrionProject changed = project;
    changed.clipList = std::move(clips);
    return changed;
}

} // namespace brisma
