#pragma once

#include <QDebug>
#include <QString>
#include <compare>
#include <cstdint>

namespace brisma {

// A rational media time: value / timescale seconds. Times made from seconds use timescale 600, which
// divides every common frame rate (24, 25, 30, 50, 60). An invalid time stands for "not known"; arithmetic
// on an invalid time gives an invalid time and it compares below every valid time.
class MediaTime {
public:
    static constexpr int32_t kDefaultTimescale = 600;

    constexpr MediaTime() = default; // invalid
    constexpr MediaTime(int64_t value, int32_t timescale)
        : value_(value), timescale_(timescale > 0 ? timescale : 0) {}

    static constexpr MediaTime zero() { return MediaTime(0, 1); }
    static constexpr MediaTime invalid() { return MediaTime(); }
    // Rounds to the nearest tick, halves away from zero; NaN and infinities give an invalid time.
    static MediaTime fromSeconds(double seconds, int32_t timescale = kDefaultTimescale);

    constexpr bool isValid() const { return timescale_ > 0; }
    constexpr int64_t value() const { return value_; }
    constexpr int32_t timescale() const { return timescale_; }
    double seconds() const; // NaN when invalid

    // The same time at another timescale, rounded to the nearest tick (halves away from zero).
    MediaTime convertScale(int32_t timescale) const;

    MediaTime operator+(const MediaTime& other) const;
    MediaTime operator-(const MediaTime& other) const;
    MediaTime operator-() const { return isValid() ? MediaTime(-value_, timescale_) : *this; }
    MediaTime& operator+=(const MediaTime& other) { return *this = *this + other; }
    MediaTime& operator-=(const MediaTime& other) { return *this = *this - other; }
    // Scales by num/den exactly when it fits, keeping the timescale.
    MediaTime multiplied(int64_t num, int64_t den) const;
    MediaTime multiplied(double factor) const;

    // Exact comparison across timescales.
    std::strong_ordering operator<=>(const MediaTime& other) const;
    bool operator==(const MediaTime& other) const { return (*this <=> other) == std::strong_ordering::equal; }

    static MediaTime min(const MediaTime& a, const MediaTime& b) { return b < a ? b : a; }
    static MediaTime max(const MediaTime& a, const MediaTime& b) { return a < b ? b : a; }

    QString toString() const;

private:
    int64_t value_ = 0;
    int32_t timescale_ = 0;
};

// A start and a duration. An empty range has a duration of zero or less.
struct MediaTimeRange {
    MediaTime start = MediaTime::zero();
    MediaTime duration = MediaTime::zero();

    MediaTimeRange() = default;
    MediaTimeRange(MediaTime start, MediaTime duration) : start(start), duration(duration) {}
    static MediaTimeRange fromStartEnd(MediaTime start, MediaTime end) { return {start, end - start}; }

    MediaTime end() const { return start + duration; }
    bool isValid() const { return start.isValid() && duration.isValid(); }
    bool isEmpty() const { return !isValid() || duration <= MediaTime::zero(); }
    // Half-open: the end belongs to the next range.
    bool contains(const MediaTime& t) const { return t >= start && t < end(); }
    MediaTimeRange intersected(const MediaTimeRange& other) const;
    bool operator==(const MediaTimeRange& other) const = default;
    QString toString() const;
};

QDebug operator<<(QDebug debug, const MediaTime& time);
QDebug operator<<(QDebug debug, const MediaTimeRange& range);

} // namespace brisma
