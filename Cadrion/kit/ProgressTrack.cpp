/*
 * Paints the whole capsule track, then the same capsule again in the accent colour, clipped to the
 * completed part.
 */
#include "Cadrion/kit/ProgressTrack.h"

#include "Cadrion/kit/AppSettings.h"
#include "Cadrion/kit/Palette.h"
#include "Cadrion/kit/Shapes.h"

#include <QPainter>
#include <algorithm>

namespace brisma {

void paintProgressTrack(QPainter& p, const QRectF& track, double fraction, bool dark) {
    p.fillPath(capsule(track), Palette::fill(dark));
    const double filled = std::clamp(fraction, 0.0, 1.0) * track.width();
    if (filled <= 0) return;
    p.save();
    // Clipping keeps the rounded left end in shape even when the filled part is narrower than the
    // track is high.
    p.setClipRect(QRectF(track.left(), track.top(), filled, track.height()));
    p.fillPath(capsule(track), AppSettings::shared().accentColor());
    p.restore();
}

} // namespace brisma
