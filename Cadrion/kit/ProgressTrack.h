#pragma once

#include <QRectF>

class QPainter;

namespace brisma {

// A linear progress bar: a capsule track in the scheme's fill, filled from the left in the accent colour
// up to `fraction` (clamped to 0…1).
void paintProgressTrack(QPainter& painter, const QRectF& track, double fraction, bool dark);

} // namespace brisma
