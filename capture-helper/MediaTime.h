#pragma once

#include <cstdint>

namespace brisma::capture {

// A presentation time on a device's clock: value / timescale seconds. Kept exact so that pictures two
// periods of a 60 Hz source apart are exactly 1/30 second apart.
struct MediaTime {
    int64_t value = 0;
    int32_t timescale = 1;

    double seconds() const { return double(value) / double(timescale); }
    // value / timescale in units of 1/scale, rounded to nearest.
    int64_t in(int64_t scale) const {
        const __int128 scaled = __int128(value) * scale;
        const __int128 half = timescale / 2;
        return int64_t(scaled >= 0 ? (scaled + half) / timescale : (scaled - half) / timescale);
    }
};

// to - from in units of 1/scale, rounded to nearest.
inline int64_t elapsed(MediaTime from, MediaTime to, int64_t scale) {
    const __int128 numerator =
        (__int128(to.value) * from.timescale - __int128(from.value) * to.timescale) * scale;
    const __int128 denominator = __int128(from.timescale) * to.timescale;
    const __int128 half = denominator / 2;
    return int64_t(numerator >= 0 ? (numerator + half) / denominator : (numerator - half) / denominator);
}

// Whether b - a is less than 1/rate seconds, without rounding.
inline bool lessThanPeriod(MediaTime a, MediaTime b, int rate) {
    const __int128 lhs = (__int128(b.value) * a.timescale - __int128(a.value) * b.timescale) * rate;
    const __int128 rhs = __int128(a.timescale) * b.timescale;
    return lhs < rhs;
}

} // namespace brisma::capture
