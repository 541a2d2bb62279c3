#pragma once

#include "Cadrion/media/Asset.h"
#include "Cadrion/media/MediaTime.h"

#include <QTransform>
#include <list>
#include <vector>

namespace brisma {

// A stretch of a composition track: a range of a source track shown over a range of the composition's
// timeline (at another speed when the two durations differ), or an empty stretch (no picture, silence).
struct CompositionSegment {
    MediaTimeRange target; // on the composition's timeline
    MediaTimeRange source; // on the source asset's timeline; unused when empty
    AssetPtr asset;        // none for an empty segment
    int sourceTrackID = 0;

    bool isEmpty() const { return !asset; }
    // Source seconds per composition second (2 for a clip played at double speed).
    double rate() const;
    // The source time shown at composition time t (t inside target).
    MediaTime sourceTime(const MediaTime& t) const;
};

class CompositionTrack {
public:
    CompositionTrack(int trackID, MediaType type) : trackID_(trackID), type_(type) {}

    int trackID() const { return trackID_; }
    MediaType mediaType() const { return type_; }
    // Applied to the track's frames by the filter form of a video composition (and by image generators).
    QTransform preferredTransform() const { return transform_; }
    void setPreferredTransform(const QTransform& transform) { transform_ = transform; }

    // Segments in time order, tiling the track from zero without gaps.
    const std::vector<CompositionSegment>& segments() const { return segments_; }
    // From zero to the end of the last segment; empty when the track has no segments.
    MediaTimeRange timeRange() const;
    // The segment shown at t (half-open ranges), or null.
    const CompositionSegment* segmentAt(const MediaTime& t) const;

    // Inserts sourceRange of the asset's track at time `at`, moving what lies after `at` later. A gap
    // between the track's end and `at` is filled with an empty stretch. Fails, with a sentence in *error,
    // when the track is not in the asset, has another media type, or the range is empty or invalid.
    bool insertTimeRange(const MediaTimeRange& sourceRange, const AssetPtr& asset, int sourceTrackID,
                         const MediaTime& at, QString* error = nullptr);
    // Inserts an empty stretch, moving what lies after its start later.
    void insertEmptyTimeRange(const MediaTimeRange& range);
    // Stretches or squeezes what lies in range to the given duration, moving what follows.
    void scaleTimeRange(const MediaTimeRange& range, const MediaTime& duration);
    // Removes a range and closes the gap.
    void removeTimeRange(const MediaTimeRange& range);

private:
    void splitAt(const MediaTime& t); // makes t a segment boundary
    void shiftFrom(size_t index, const MediaTime& delta);
    void extendTo(const MediaTime& t); // pads with an empty stretch up to t
    void mergeEmpty();

    int trackID_;
    MediaType type_;
    QTransform transform_;
    std::vector<CompositionSegment> segments_;
};

// Tracks of segments laid out on one timeline. A plain value: copy it to hand it to another thread.
class Composition {
public:
    // Adds a track; preferredTrackID 0 (or one already taken) lets the composition pick the next free id.
    CompositionTrack& addTrack(MediaType type, int preferredTrackID = 0);
    void removeTrack(int trackID);

    const std::list<CompositionTrack>& tracks() const { return tracks_; }
    std::vector<const CompositionTrack*> tracks(MediaType type) const;
    CompositionTrack* track(int trackID);
    const CompositionTrack* track(int trackID) const;
    // The end of the longest track.
    MediaTime duration() const;

private:
    std::list<CompositionTrack> tracks_; // a list keeps references stable as tracks come and go
};

} // namespace brisma
