#pragma once

// A source picture converted at the size it is drawn instead of at its own: when every frame of an export
// draws a recording through one fixed shrink, its frames are resampled while they are converted from YUV,
// with the weights the compositor would have resampled the converted picture with, and the compositor then
// only copies them into place. Made by the compositor's side (which knows where pictures are drawn); the
// media layer applies the weights and hands the description back with each picture converted so. Immutable
// once made; any thread.

#include <QRect>
#include <QSize>
#include <QTransform>
#include <memory>
#include <vector>

namespace brisma {

// One axis of a resampling: for each output position, `n` source indices with weights that sum to the
// output pixel's coverage of the source along the axis (below 1 only at the picture's edges).
struct ResampleTaps {
    int n = 0;
    std::vector<int> index;
    std::vector<float> weight;

    int count() const { return n > 0 ? int(index.size()) / n : 0; }
};

struct DrawnSource {
    QSize sourceSize;     // the picture (as decoded, unturned) the weights are for
    QRect rect;           // the output pixels made, in the drawer's own pixels
    ResampleTaps columns; // rect.width() positions over the source's columns
    ResampleTaps rows;    // rect.height() positions, from the top, over the source's rows from the top
    // Where the drawer puts the source picture, in its own terms: carried along, never read here.
    QTransform placement;

    bool isValid() const {
        return !sourceSize.isEmpty() && !rect.isEmpty() && columns.count() == rect.width() &&
               rows.count() == rect.height();
    }
};
using DrawnSourcePtr = std::shared_ptr<const DrawnSource>;

} // namespace brisma
