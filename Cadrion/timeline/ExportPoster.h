#pragma once

// The still picture of the finished video on the export sheet: one output frame composed exactly as the
// export composes it (zoom and its background rule included), on a canvas 900 pixels on its long side,
// from a single grabbed frame. Blocks; safe from any thread.

#include "Cadrion/model/Enumerations.h"

#include <QImage>
#include <QSize>

namespace brisma {

struct CadrionProject;

class ExportPoster {
public:
    static constexpr double kLongSide = 900;

    // One second in, or the middle of a shorter project.
    static double time(double editedDuration) { return std::min(editedDuration * 0.5, 1.0); }
    static QSize size(CanvasAspect aspect);
    // A null image when the recording's frame cannot be read or nothing can be rendered.
    static QImage make(const CadrionProject& project);
};

} // namespace brisma
