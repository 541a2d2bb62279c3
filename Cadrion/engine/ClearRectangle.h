#pragma once

// Where a screen's frame leaves its picture alone: the largest rectangle of pixels clear of the frame and
// opaque in the mask. Inside it a texture is the placed picture itself, so only the bands around it are
// masked and framed.
// A plain function: called on the thread that works out a look, on images it owns.

#include <QImage>
#include <QRect>

namespace brisma {

// The largest rectangle (image rows from the top) in which every pixel has alpha 0 in `bezel` and 255 in
// `mask`, two images of the same region; empty when there is none. A hole in the frame (a camera) near
// one side leaves the rest of the rows beside it in the rectangle.
QRect clearRectangle(const QImage& bezel, const QImage& mask);

} // namespace brisma
