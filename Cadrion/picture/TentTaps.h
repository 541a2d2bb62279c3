#pragma once

// The separable filter of scales and moves, one axis at a time: what a warp that only scales and moves a
// bitmap resamples it through. A tent, widened to the footprint when shrinking, that turns into the area
// filter at large shrinks. Shared so that a picture resampled elsewhere (a recording converted at the
// size it is drawn) takes the same weights. Stateless; any thread.

#include <vector>

namespace brisma {

// For each output position, `n` source indices (edge-repeated) with weights that sum to the output pixel's
// coverage of the source along the axis.
struct TentTaps {
    int n = 0; // taps per output position
    std::vector<int> idx;
    std::vector<float> w;
};

// The taps of `count` output positions whose centres lie at source coordinates start + step × i, over a
// source of `size` pixels. A negative step runs backwards.
void makeTentTaps(TentTaps& taps, int count, double start, double step, int size);

} // namespace brisma
