#pragma once

// What the timeline and the zoom lane say to assistive technology. Pure functions; GUI thread (they use
// the application's translations).

#include "Cadrion/model/CadrionProject.h"

#include <QString>
#include <QtGlobal>
#include <optional>

namespace brisma {

// "0:05 of 1:20, clip 2 of 3": the playhead, the edited duration and the clip under the playhead.
QString timelineValueText(const CadrionProject& project, double time);
// "Zoom at 1:03, 150 percent".
QString zoomBarLabel(const ZoomItem& zoom);
// The zoom factor in percent, halves away from zero; none when that is no 64-bit number.
std::optional<qint64> scalePercent(double scale);

} // namespace brisma
