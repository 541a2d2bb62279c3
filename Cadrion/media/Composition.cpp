/*
 * Edits tracks made of segments that lie end to end from zero, each showing a piece of a movie or,
 * when empty, a gap. An edit first cuts the segments at its borders with splitAt(), so that it can
 * insert, drop or stretch whole segments, and then moves the later ones to keep the line free of
 * holes and overlaps. The binary search in segmentAt() depends on that order. Composition holds
 * the tracks and hands out their numbers.
 */
#include "Cadrion/media/Composition.h"

#include <algorithm>

namespace brisma {

namespace {

// x · num / den, exact up to the rounding to x's finer timescale.
MediaTime scaled(const MediaTime& x, const MediaTime& num, const MediaTime& den) {
    if (!x.isValid() || !num.isValid() || !den.isValid() || den.value() == 0) return MediaTime::invalid();
    // Half a second (300/600) with num 2 s and den 1 s, both at 600, gives 600 ticks at 600, which
    // is 1 s.
    const int32_t scale = std::max(x.timescale(), num.timescale());
    // seconds = (x.v / x.s) · (num.v / num.s) / (den.v / den.s); ticks at `scale` = seconds · scale.
    __int128 n = __int128(x.value()) * num.value() * den.timescale() * scale;
    __int128 d = __int128(x.timescale()) * num.timescale() * den.value();
    // The rounding below needs a positive divisor. With d = 4, n = 10 gives 12 / 4 = 3 and n = -10
    // gives -3.
    if (d < 0) n = -n, d = -d;
    const __int128 q = n >= 0 ? (n + d / 2) / d : -((-n + d / 2) / d); // halves away from zero
    return MediaTime(int64_t(q), scale);
}

} // namespace

double CompositionSegment::rate() const {
    if (isEmpty() || target.duration <= MediaTime::zero()) return 1.0;
    return source.duration.seconds() / target.duration.seconds();
}

MediaTime CompositionSegment::sourceTime(const MediaTime& t) const {
    if (isEmpty()) return MediaTime::invalid();
    // Equal lengths skip the scaling and its rounding. Otherwise a target of 2–4 s over a source
    // of 10–14 s takes t = 3 s to 10 + 1 · 4 / 2 = 12 s.
    if (source.duration == target.duration) return source.start + (t - target.start);
    return source.start + scaled(t - target.start, source.duration, target.duration);
}

MediaTimeRange CompositionTrack::timeRange() const {
    if (segments_.empty()) return {};
    return MediaTimeRange(MediaTime::zero(), segments_.back().target.end());
}

const CompositionSegment* CompositionTrack::segmentAt(const MediaTime& t) const {
    // Finds the first segment that ends after t, so a time on a border belongs to the later
    // segment.
    auto it = std::upper_bound(
        segments_.begin(), segments_.end(), t,
        [](const MediaTime& time, const CompositionSegment& s) { return time < s.target.end(); });
    if (it == segments_.end() || !it->target.contains(t)) return nullptr;
    return &*it;
}

void CompositionTrack::extendTo(const MediaTime& t) {
    const MediaTime end = timeRange().end();
    if (end < t) {
        CompositionSegment gap;
        gap.target = MediaTimeRange::fromStartEnd(end, t);
        segments_.push_back(gap);
        mergeEmpty();
    }
}

// A time on a border or outside the track cuts nothing, so callers can split without checking. A
// target of 0–4 s over a source of 10–18 s, cut at 1 s, gives sources of 10–12 s and 12–18 s.
void CompositionTrack::splitAt(const MediaTime& t) {
    for (size_t i = 0; i < segments_.size(); ++i) {
        CompositionSegment& s = segments_[i];
        if (t > s.target.start && t < s.target.end()) {
            CompositionSegment tail = s;
            const MediaTime headTarget = t - s.target.start;
            tail.target = MediaTimeRange::fromStartEnd(t, s.target.end());
            if (!s.isEmpty()) {
                const MediaTime headSource = s.source.duration == s.target.duration
                                                 ? headTarget
                                                 : scaled(headTarget, s.source.duration, s.target.duration);
                // The tail runs to the uncut segment's end, so it must be set before the head is
                // shortened; the two pieces then meet exactly.
                tail.source = MediaTimeRange::fromStartEnd(s.source.start + headSource, s.source.end());
                s.source.duration = headSource;
            }
            s.target.duration = headTarget;
            segments_.insert(segments_.begin() + long(i) + 1, tail);
            return;
        }
    }
}

void CompositionTrack::shiftFrom(size_t index, const MediaTime& delta) {
    for (size_t i = index; i < segments_.size(); ++i)
        segments_[i].target.start = segments_[i].target.start + delta;
}

void CompositionTrack::mergeEmpty() {
    for (size_t i = 1; i < segments_.size();) {
        if (segments_[i].isEmpty() && segments_[i - 1].isEmpty()) {
            segments_[i - 1].target.duration =
                segments_[i - 1].target.duration + segments_[i].target.duration;
            segments_.erase(segments_.begin() + long(i));
        } else {
            ++i;
        }
    }
}

static size_t firstAtOrAfter(const std::vector<CompositionSegment>& segments, const MediaTime& t) {
    size_t i = 0;
    while (i < segments.size() && segments[i].target.start < t)
        ++i;
    return i;
}

bool CompositionTrack::insertTimeRange(const MediaTimeRange& sourceRange, const AssetPtr& asset,
                                       int sourceTrackID, const MediaTime& at, QString* error) {
    auto fail = [&](const QString& message) {
        if (error) *error = message;
        return false;
    };
    if (!asset) return fail(QStringLiteral("There is no movie to insert."));
    const AssetTrack* source = asset->track(sourceTrackID);
    if (!source || source->mediaType != type_) return fail(QStringLiteral("The movie has no such track."));
    if (sourceRange.isEmpty() || !at.isValid() || at < MediaTime::zero() ||
        sourceRange.start < MediaTime::zero())
        return fail(QStringLiteral("The time range to insert is empty."));

    // The order matters: the track must reach `at`, and no segment may straddle it, before the
    // index is looked up. Inserting 2 s at 3 s into a 5 s clip leaves 0–3, 3–5 and 5–7 s. The
    // checks above come first, so a refused insert changes nothing.
    extendTo(at);
    splitAt(at);
    const size_t index = firstAtOrAfter(segments_, at);
    shiftFrom(index, sourceRange.duration);
    CompositionSegment segment;
    segment.target = MediaTimeRange(at, sourceRange.duration);
    segment.source = sourceRange;
    segment.asset = asset;
    segment.sourceTrackID = sourceTrackID;
    segments_.insert(segments_.begin() + long(index), segment);
    return true;
}

void CompositionTrack::insertEmptyTimeRange(const MediaTimeRange& range) {
    if (range.isEmpty() || range.start < MediaTime::zero()) return;
    extendTo(range.start);
    splitAt(range.start);
    const size_t index = firstAtOrAfter(segments_, range.start);
    shiftFrom(index, range.duration);
    CompositionSegment gap;
    gap.target = range;
    segments_.insert(segments_.begin() + long(index), gap);
    mergeEmpty();
}

void CompositionTrack::scaleTimeRange(const MediaTimeRange& requested, const MediaTime& duration) {
    const MediaTimeRange range = requested.intersected(timeRange());
    if (range.isEmpty() || !duration.isValid() || duration <= MediaTime::zero() || range.duration == duration)
        return;
    splitAt(range.start);
    splitAt(range.end());
    const MediaTime delta = duration - range.duration;
    for (CompositionSegment& s : segments_) {
        if (s.target.start >= range.end()) {
            s.target.start = s.target.start + delta;
        } else if (s.target.start >= range.start) {
            // Both borders are scaled from the range's start, not each length by itself, so
            // neighbours share a rounded border. Three segments of one tick stretched to four get
            // borders at 1, 3 and 4; lengths scaled singly would add up to 3.
            const MediaTime offset = scaled(s.target.start - range.start, duration, range.duration);
            const MediaTime end = scaled(s.target.end() - range.start, duration, range.duration);
            s.target = MediaTimeRange::fromStartEnd(range.start + offset, range.start + end);
        }
    }
}

void CompositionTrack::removeTimeRange(const MediaTimeRange& requested) {
    const MediaTimeRange range = requested.intersected(timeRange());
    if (range.isEmpty()) return;
    splitAt(range.start);
    splitAt(range.end());
    std::erase_if(segments_, [&](const CompositionSegment& s) {
        return s.target.start >= range.start && s.target.start < range.end();
    });
    // After the erase this finds the first segment behind the cut. Removing 2–3 s from 5 s moves
    // 3–5 s to 2–4 s, and gaps that now touch are then joined.
    shiftFrom(firstAtOrAfter(segments_, range.start), -range.duration);
    mergeEmpty();
}

CompositionTrack& Composition::addTrack(MediaType type, int preferredTrackID) {
    int id = preferredTrackID;
    // A wanted number is kept if it is positive and free; otherwise the highest plus one is given,
    // so tracks 1 and 5 lead to 6, not 2.
    if (id <= 0 || track(id)) {
        id = 1;
        for (const CompositionTrack& t : tracks_)
            id = std::max(id, t.trackID() + 1);
    }
    return tracks_.emplace_back(id, type);
}

void Composition::removeTrack(int trackID) {
    tracks_.remove_if([trackID](const CompositionTrack& t) { return t.trackID() == trackID; });
}

std::vector<const CompositionTrack*> Composition::tracks(MediaType type) const {
    std::vector<const CompositionTrack*> result;
    for (const CompositionTrack& t : tracks_)
        if (t.mediaType() == type) result.push_back(&t);
    return result;
}

CompositionTrack* Composition::track(int trackID) {
    for (CompositionTrack& t : tracks_)
        if (t.trackID() == trackID) return &t;
    return nullptr;
}

const CompositionTrack* Composition::track(int trackID) const {
    return const_cast<Composition*>(this)->track(trackID);
}

MediaTime Composition::duration() const {
    MediaTime end = MediaTime::zero();
    for (const CompositionTrack& t : tracks_)
        end = MediaTime::max(end, t.timeRange().end());
    return end;
}

} // namespace brisma
