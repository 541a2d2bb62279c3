/*
 * Lays clips on tracks and chooses how their frames are drawn. One pass over the clips moves a
 * shared cursor on by each clip's output length, whether or not its file gave a picture, and
 * records a segment for it; pad closes the gaps this leaves, so picture and sound stay aligned to
 * the cursor. The transforms and missing pictures noted on the way then decide between the filter
 * handler and the compositor. The cover track is added after the pass because its length is cut to
 * the final cursor.
 */
#include "Cadrion/engine/CompositionBuilder.h"

#include "Cadrion/engine/FrameCompositor.h"
#include "Cadrion/engine/FrameInstruction.h"
#include "Cadrion/engine/ProjectFiles.h"
#include "Cadrion/media/Asset.h"
#include "Cadrion/model/CadrionProject.h"

#include <QFileInfo>
#include <QHash>
#include <QtConcurrent/QtConcurrentRun>
#include <cmath>

namespace brisma {

namespace {

// One clip's stretch in output time, after the speed change, with the EXIF orientation of its
// picture; a clip without a picture has 1.
struct Segment {
    MediaTimeRange range;
    int orientation = 1;
};

MediaTime seconds(double s) {
    return MediaTime::fromSeconds(s);
}

// Compares exactly, with no tolerance: transforms that differ only by rounding count as different
// and send the build to the compositor.
bool sameTransform(const QTransform& a, const QTransform& b) {
    return a.m11() == b.m11() && a.m12() == b.m12() && a.m21() == b.m21() && a.m22() == b.m22() &&
           a.dx() == b.dx() && a.dy() == b.dy();
}

// Split clips of one recording share the file: probe each file once per build.
class Assets {
public:
    // Gives null for no path or an absent file. Whatever Asset::load returns is remembered, a null
    // included, so a file that fails to load is not tried again in the same build.
    AssetPtr load(const std::optional<QString>& path) {
        if (!path || !QFileInfo::exists(*path)) return nullptr;
        const auto it = loaded_.constFind(*path);
        if (it != loaded_.cend()) return *it;
        AssetPtr asset = Asset::load(*path);
        loaded_.insert(*path, asset);
        return asset;
    }

private:
    QHash<QString, AssetPtr> loaded_;
};

} // namespace

void pad(CompositionTrack* track, const MediaTime& t) {
    if (!track) return;
    // A track without segments is taken to end at zero, so padding a new track to 2 s inserts an
    // empty stretch from 0 to 2 s.
    const MediaTime end = track->segments().empty() ? MediaTime::zero() : track->timeRange().end();
    if (end < t) track->insertEmptyTimeRange(MediaTimeRange::fromStartEnd(end, t));
}

int orientation(const QTransform& transform) {
    // Rounding makes the exact comparisons below reliable. Only the direction of the x axis
    // counts: m11 = 0, m12 = 1 gives 90 and so 6, while a mirroring with m11 = −1, m22 = 1 reads
    // as 180 and so 3.
    const double degrees = std::round(std::atan2(transform.m12(), transform.m11()) * 180.0 / M_PI);
    if (degrees == 90) return 6;
    if (degrees == -90) return 8;
    if (degrees == 180 || degrees == -180) return 3;
    return 1;
}

EngineResult<BuiltComposition> buildComposition(const CadrionProject& project, const RenderBoxPtr& box,
                                                int fps, bool forceCompositor, QSizeF renderSize) {
    BuiltComposition built;
    Composition& composition = built.composition;
    const int videoID = composition.addTrack(MediaType::Video).trackID();
    int audioID = composition.addTrack(MediaType::Audio).trackID();
    if (!composition.track(videoID)) return EngineFailure::of(EngineError::NoPicture);

    const QString folder = ProjectFiles::folderOf(project);
    Assets assets;
    MediaTime cursor = MediaTime::zero();
    std::vector<Segment> segments;
    std::vector<QTransform> transforms;
    bool lacksPicture = false;
    bool hasAudio = false;

    for (const Clip& clip : project.clips()) {
        const double start = clip.usedStart();
        const double end = std::max(clip.usedEnd(), start + Clip::kMinimumLength);
        const MediaTimeRange source = MediaTimeRange::fromStartEnd(seconds(start), seconds(end));
        const double rate = clip.rate();
        // 6 s of source at rate 2 takes 3 s of output. At rate 1 the duration is used as it is,
        // without a trip through floating-point seconds.
        const MediaTime length = rate != 1 ? seconds(source.duration.seconds() / rate) : source.duration;

        CompositionTrack* video = composition.track(videoID);
        CompositionTrack* audio = composition.track(audioID);
        // An earlier clip may have put in less than its length: no file, a recording shorter than
        // its trim, or no sound. Both tracks are brought up to the cursor before anything is
        // inserted there.
        pad(video, cursor);
        pad(audio, cursor);

        const AssetPtr asset = assets.load(ProjectFiles::path(folder, clip.file));
        const AssetTrack* sourceVideo = asset ? asset->firstTrack(MediaType::Video) : nullptr;
        if (!sourceVideo) {
            // A missing file keeps its time as an empty stretch, drawn by the compositor as black.
            segments.push_back({MediaTimeRange(cursor, length), 1});
            lacksPicture = true;
            cursor += length;
            continue;
        }

        // Without a valid duration the trim's own end stands in, so the trim is not shortened. A
        // trim of 2 to 8 s in a 5 s file leaves 2 to 5 s usable; the cursor still moves by the
        // full length and pad fills the rest.
        const MediaTime duration = asset->duration().isValid() ? asset->duration() : source.end();
        const MediaTimeRange usable = source.intersected(MediaTimeRange(MediaTime::zero(), duration));
        const bool hasUsable = !usable.isEmpty();
        if (hasUsable) {
            QString error;
            if (!video->insertTimeRange(usable, asset, sourceVideo->trackID, cursor, &error))
                return EngineFailure::media(error);
            // Scaling must follow the insertion: it addresses the stretch just put in, which
            // starts at the cursor and still has its source length.
            if (rate != 1)
                video->scaleTimeRange(MediaTimeRange(cursor, usable.duration),
                                      seconds(usable.duration.seconds() / rate));
        }

        // Recorded even when nothing of the trim is usable, so such a clip still takes part in the
        // uniformity test. Clips without a picture add no transform; lacksPicture stands for them.
        transforms.push_back(sourceVideo->preferredTransform);
        segments.push_back({MediaTimeRange(cursor, length), orientation(sourceVideo->preferredTransform)});

        if (hasUsable && audio) {
            if (const AssetTrack* sourceAudio = asset->firstTrack(MediaType::Audio)) {
                // A clip whose sound cannot go in stays silent; the build goes on.
                if (audio->insertTimeRange(usable, asset, sourceAudio->trackID, cursor)) {
                    if (rate != 1)
                        audio->scaleTimeRange(MediaTimeRange(cursor, usable.duration),
                                              seconds(usable.duration.seconds() / rate));
                    hasAudio = true;
                }
            }
        }
        cursor += length;
    }

    // The last clip can fall short of the cursor as well, and no later pass of the loop would fill
    // it.
    pad(composition.track(videoID), cursor);
    if (composition.track(audioID) && !hasAudio) {
        composition.removeTrack(audioID);
        audioID = 0;
    } else {
        pad(composition.track(audioID), cursor);
    }

    const QSize size(int(std::lround(renderSize.width())), int(std::lround(renderSize.height())));
    const MediaTime frameDuration(1, fps);

    // The foldable's cover video runs from the start of the output for at most its own length.
    std::optional<int> coverID;
    int coverOrientation = 1;
    if (const std::optional<QString> coverName = project.activeCoverVideo()) {
        const AssetPtr asset = assets.load(ProjectFiles::path(folder, *coverName));
        const AssetTrack* sourceVideo = asset ? asset->firstTrack(MediaType::Video) : nullptr;
        if (sourceVideo) {
            CompositionTrack& cover = composition.addTrack(MediaType::Video);
            const MediaTime length = MediaTime::min(cursor, asset->duration());
            if (length > MediaTime::zero()) {
                QString error;
                if (!cover.insertTimeRange(MediaTimeRange(MediaTime::zero(), length), asset,
                                           sourceVideo->trackID, MediaTime::zero(), &error))
                    return EngineFailure::media(error);
            }
            // Set even when the length is zero, so a cover file with a picture leads to the
            // compositor in every case.
            coverID = cover.trackID();
            coverOrientation = orientation(sourceVideo->preferredTransform);
        }
    }

    bool uniform = true;
    for (const QTransform& t : transforms)
        uniform = uniform && sameTransform(t, transforms.front());

    VideoComposition& video = built.videoComposition;
    if (!coverID && !forceCompositor && !lacksPicture && uniform) {
        CompositionTrack* track = composition.track(videoID);
        track->setPreferredTransform(transforms.empty() ? QTransform() : transforms.front());
        // The handler runs after this function has returned, so it holds its own copies of the box
        // pointer and the size.
        video = VideoComposition::withFilterHandler(composition,
                                                    [box, size](VideoCompositionFilterRequest& request) {
                                                        drawFilteringRequest(request, box, size);
                                                    });
        video.renderSize = size;
        video.frameDuration = frameDuration;
        return built;
    }

    video.customCompositor = &FrameCompositor::make;
    video.renderSize = size;
    video.frameDuration = frameDuration;
    std::vector<int> required{videoID};
    // The list is the same for every segment: one that starts after the cover has run out still
    // names the cover's track.
    if (coverID) required.push_back(*coverID);
    for (const Segment& s : segments)
        video.instructions.push_back(std::make_shared<FrameInstruction>(
            s.range, required, videoID, s.orientation, coverID, coverID ? coverOrientation : 1, box, size));
    return built;
}

QFuture<EngineResult<BuiltComposition>> buildCompositionAsync(const CadrionProject& project,
                                                              const RenderBoxPtr& box, int fps,
                                                              bool forceCompositor, QSizeF renderSize) {
    // Captured by value because the task may outlive the caller's references. The copied pointer
    // still leads to the caller's box.
    return QtConcurrent::run([project, box, fps, forceCompositor, renderSize] {
        return buildComposition(project, box, fps, forceCompositor, renderSize);
    });
}

} // namespace brisma
