/*
 * Composes translated sentences from the project's times and counts. Where a part cannot be
 * stated, such as the clip number without clips or a percentage out of range, a shorter sentence
 * is used instead of a placeholder.
 */
#include "Cadrion/timeline/TimelineTexts.h"

#include "Cadrion/model/Formatting.h"

#include <QCoreApplication>
#include <cmath>

namespace brisma {

QString timelineValueText(const CadrionProject& project, double time) {
    const QString clock = QCoreApplication::translate("ClipTimeline", "%1 of %2")
                              .arg(clockText(time), clockText(project.editedDuration()));
    const auto at = project.sourceTime(time);
    if (!at) return clock; // no clips: nothing to count
    return QCoreApplication::translate("ClipTimeline", "%1, clip %2 of %3")
        .arg(clock)
        .arg(qint64(at->index + 1))
        .arg(qint64(project.clips().size()));
}

// Example: 1.5 gives 150. The range test has to come before the cast, because converting an
// out-of-range or non-finite double to an integer is undefined.
std::optional<qint64> scalePercent(double scale) {
    const double percent = std::round(scale * 100); // halves away from zero
    // 2^63 is the first double past the range; the lower end is exactly representable.
    if (!std::isfinite(percent) || percent >= 9223372036854775808.0 || percent < -9223372036854775808.0)
        return std::nullopt;
    return qint64(percent);
}

QString zoomBarLabel(const ZoomItem& zoom) {
    const auto percent = scalePercent(zoom.scale);
    if (!percent) return QCoreApplication::translate("ZoomLane", "Zoom at %1").arg(clockText(zoom.start));
    return QCoreApplication::translate("ZoomLane", "Zoom at %1, %2 percent").arg(clockText(zoom.start)).arg(*percent);
}

} // namespace brisma
