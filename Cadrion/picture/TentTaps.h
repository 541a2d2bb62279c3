#pragma once

// The separable tent filter of scales and moves, one axis at a time: what a warp that only scales and moves
// a bitmap resamples it through. Shared so that a picture resampled elsewhere (a recording converted at the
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
// source of `size` pixels. Shrinking widens the tent to the footprint (an area filter); a negative step
// runs backwards.
void makeTentTaps(TentTaps& taps, int count, double start, double step, int size);

} // namespace brisma
