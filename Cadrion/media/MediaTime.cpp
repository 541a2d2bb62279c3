/*
 * Does exact rational arithmetic on ticks and timescales: products are formed in 128 bits, divided
 * with rounding, then narrowed to 64 bits, where a result that does not fit becomes an invalid
 * time. Only the conversions from and to seconds and the scaling by a factor go through double.
 * Invalid operands are turned away before any division, because their timescale is zero.
 */
#include "Cadrion/media/MediaTime.h"

#include <cmath>
#include <limits>
#include <numeric>

namespace brisma {

namespace {

using i128 = __int128;

// Rounds n/d (d > 0) to the nearest integer, halves away from zero.
i128 roundDiv(i128 n, i128 d) {
    // Integer division truncates towards zero, so half the divisor is added first and negatives
    // are mirrored: 5/2 gives (5 + 1) / 2 = 3, and -5/2 gives -3.
    if (n >= 0) return (n + d / 2) / d;
    return -((-n + d / 2) / d);
}

bool fits64(i128 v) {
    return v >= std::numeric_limits<int64_t>::min() && v <= std::numeric_limits<int64_t>::max();
}

// The timescale two times are added at: the least common multiple when it stays a sane int32,
// else the finer of the two (the sum is then rounded to it).
int32_t commonScale(int32_t a, int32_t b) {
    if (a == b) return a;
    // Two int32 scales have a multiple below 2^62, so this cannot overflow. Scales 2 and 3 give 6,
    // and 1/2 + 1/3 becomes 3/6 + 2/6.
    const int64_t l = std::lcm(int64_t(a), int64_t(b));
    if (l <= std::numeric_limits<int32_t>::max()) return int32_t(l);
    return std::max(a, b);
}

MediaTime fromWide(i128 value, int32_t scale) {
    if (!fits64(value)) return MediaTime::invalid();
    return MediaTime(int64_t(value), scale);
}

} // namespace

MediaTime MediaTime::fromSeconds(double seconds, int32_t timescale) {
    if (!std::isfinite(seconds) || timescale <= 0) return invalid();
    const double ticks = std::round(seconds * timescale);
    // The limit lies just under 2^63 (about 9.22e18), which keeps the cast to int64_t defined.
    if (std::abs(ticks) > 9.0e18) return invalid();
    return MediaTime(int64_t(ticks), timescale);
}

double MediaTime::seconds() const {
    if (!isValid()) return std::numeric_limits<double>::quiet_NaN();
    return double(value_) / double(timescale_);
}

MediaTime MediaTime::convertScale(int32_t timescale) const {
    if (!isValid() || timescale <= 0) return invalid();
    if (timescale == timescale_) return *this;
    // For example, 1001/30000 at timescale 600 is 20.02 ticks, which becomes 20/600.
    return fromWide(roundDiv(i128(value_) * timescale, timescale_), timescale);
}

MediaTime MediaTime::operator+(const MediaTime& other) const {
    if (!isValid() || !other.isValid()) return invalid();
    const int32_t s = commonScale(timescale_, other.timescale_);
    // Both divisions are exact at the common multiple. At the fallback scale the finer operand is
    // still exact and only the coarser one is rounded, before the addition.
    const i128 a = roundDiv(i128(value_) * s, timescale_);
    const i128 b = roundDiv(i128(other.value_) * s, other.timescale_);
    return fromWide(a + b, s);
}

MediaTime MediaTime::operator-(const MediaTime& other) const {
    return *this + (-other);
}

MediaTime MediaTime::multiplied(int64_t num, int64_t den) const {
    if (!isValid() || den == 0) return invalid();
    // roundDiv needs a positive divisor, so the sign moves to the numerator.
    if (den < 0) {
        num = -num;
        den = -den;
    }
    return fromWide(roundDiv(i128(value_) * num, den), timescale_);
}

MediaTime MediaTime::multiplied(double factor) const {
    if (!isValid() || !std::isfinite(factor)) return invalid();
    const double v = std::round(double(value_) * factor);
    if (std::abs(v) > 9.0e18) return invalid();
    return MediaTime(int64_t(v), timescale_);
}

std::strong_ordering MediaTime::operator<=>(const MediaTime& other) const {
    if (!isValid() || !other.isValid()) {
        // Two invalid times compare equal, whatever values they carry.
        if (isValid() == other.isValid()) return std::strong_ordering::equal;
        return isValid() ? std::strong_ordering::greater : std::strong_ordering::less;
    }
    // Cross-multiplying avoids division and its rounding: 1/2 and 300/600 both give 600, so they
    // are equal though their fields differ.
    const i128 a = i128(value_) * other.timescale_;
    const i128 b = i128(other.value_) * timescale_;
    if (a < b) return std::strong_ordering::less;
    if (a > b) return std::strong_ordering::greater;
    return std::strong_ordering::equal;
}

QString MediaTime::toString() const {
    if (!isValid()) return QStringLiteral("invalid");
    return QStringLiteral("%1/%2 (%3 s)").arg(value_).arg(timescale_).arg(seconds(), 0, 'f', 4);
}

MediaTimeRange MediaTimeRange::intersected(const MediaTimeRange& other) const {
    if (!isValid() || !other.isValid()) return {};
    const MediaTime s = MediaTime::max(start, other.start);
    const MediaTime e = MediaTime::min(end(), other.end());
    // Ranges that only touch or lie apart give an empty range at the later start: [0, 2) and [3,
    // 5) give start 3, duration zero.
    if (e <= s) return {s, MediaTime::zero()};
    return fromStartEnd(s, e);
}

QString MediaTimeRange::toString() const {
    return QStringLiteral("[%1 + %2]").arg(start.toString(), duration.toString());
}

QDebug operator<<(QDebug debug, const MediaTime& time) {
    QDebugStateSaver saver(debug);
    debug.nospace() << "MediaTime(" << time.toString() << ")";
    return debug;
}

QDebug operator<<(QDebug debug, const MediaTimeRange& range) {
    QDebugStateSaver saver(debug);
    debug.nospace() << "MediaTimeRange" << range.toString();
    return debug;
}

} // namespace brisma
