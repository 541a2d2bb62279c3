#pragma once

#include <QImage>
#include <QSize>

namespace brisma {

// A picture to draw an output frame into: Format_RGBA8888_Premultiplied with padded rows, so that the
// encoder reads it without a copy (what VideoCompositionRequest::newOutputBuffer gives, for the filter form).
// Null when out of memory or when the size is empty.
QImage videoOutputBuffer(QSize size);

} // namespace brisma
