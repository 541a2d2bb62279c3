/*
 * Converts between edited time and horizontal points. A layout is computed first from the project
 * and a width; the other conversions then read its starts, lengths and scale, so a layout must be
 * rebuilt when either input changes. Gaps take up points but no time, which is why a position
 * depends on the clip index as well as on the scale.
 */
#include "Cadrion/timeline/TimelineGeometry.h"

#include <algorithm>
#include <cmath>

namespace brisma {

using namespace TimelineMetrics;

// Example: clips of 4 s and 6 s across 204 points leave 200 for 10 s, so the scale is 20 and the
// starts are 0 and 4.
TimelineLayout timelineLayout(const CadrionProject& project, double width) {
    TimelineLayout layout;
    double total = 0;
    for (const Clip& clip : project.clips()) {
        layout.starts.append(total);
        layout.lengths.append(clip.editedLength());
        total += clip.editedLength();
    }
    // Keeps the division below from dividing by zero when there are no clips.
    total = std::max(total, Clip::kMinimumLength);
    const qsizetype gaps = std::max<qsizetype>(layout.starts.size() - 1, 0);
    const double scale = (width - kClipGap * double(gaps)) / total;
    // A strip narrower than its gaps still maps times to points in order.
    layout.scale = std::isfinite(scale) ? std::max(scale, 0.0001) : 0.0001;
    return layout;
}

// Finds the first later start beyond the time and returns the clip before it, so times below 0
// give the first clip and times past the end the last.
qsizetype clipIndexAt(const QList<double>& starts, double time) {
    const qsizetype n = starts.size();
    for (qsizetype i = 0; i + 1 < n; ++i)
        if (starts[i + 1] > time) return i;
    return std::max<qsizetype>(n - 1, 0);
}

double timelineX(const TimelineLayout& layout, double time) {
    return layout.scale * time + kClipGap * double(clipIndexAt(layout.starts, time));
}

double playheadX(const TimelineLayout& layout, double time, double width) {
    return std::min(std::max(timelineX(layout, time), 0.0), width);
}

double timelineTime(double x, const TimelineLayout& layout) {
    const qsizetype n = layout.starts.size();
    // With clips of 4 s and 6 s at scale 20, the first ends at 80 and the second begins at 84. x =
    // 81 is within the slack and is cut back to 80, giving 4 s; x = 83 falls to the second clip,
    // where the negative offset is raised to 0, giving 4 s again.
    for (qsizetype i = 0; i < n; ++i) {
        const double left = kClipGap * double(i) + layout.scale * layout.starts[i];
        const double right = left + layout.scale * layout.lengths[i];
        if (x < right + kSeekSlack || i == n - 1)
            return layout.starts[i] + std::max(std::min(x, right) - left, 0.0) / layout.scale;
    }
    return 0;
}

double seekTime(double x, const TimelineLayout& layout, double editedDuration) {
    const double t = std::max(timelineTime(x, layout), 0.0);
    return std::min(t, editedDuration - kEndMargin);
}

QList<QRectF> clipFrames(const QList<Clip>& clips, double scale, const std::optional<StartShift>& shift) {
    QList<QRectF> frames;
    frames.reserve(clips.size());
    double x = 0;
    for (const Clip& clip : clips) {
        // The dragged start moves the left side only: the shift equals the change of width.
        if (shift && clip.id == shift->clip) x += scale * (clip.usedStart() - shift->origin) / clip.rate();
        // Example: a start dragged from 2 to 4 at rate 2 and scale 20 has moved x by 20 points. x
        // accumulates, so the clips after it keep their places too.
        const double width = scale * clip.editedLength();
        frames.append(QRectF(x, 0, width, kStripHeight));
        x += width + kClipGap;
    }
    return frames;
}

std::optional<qsizetype> activeClip(const CadrionProject& project, double time,
                                    const std::optional<QUuid>& draggedClip) {
    const QList<Clip> clips = project.clips();
    if (draggedClip) {
        for (qsizetype i = 0; i < clips.size(); ++i)
            if (clips[i].id == *draggedClip) return i;
    }
    if (const auto at = project.sourceTime(time)) return at->index;
    return std::nullopt;
}

ThumbnailCells thumbnailCells(double clipWidth, QSizeF imageSize) {
    const double aspect = imageSize.width() / std::max(imageSize.height(), 1.0);
    ThumbnailCells cells;
    // Example: a 1920 by 1080 frame gives cells about 85.3 wide, so a 200-point clip holds 2. An
    // empty image size falls back to the minimum cell width.
    cells.cellWidth = std::max(kStripHeight * aspect, kMinThumbCell);
    cells.count = std::max(int(std::floor(clipWidth / cells.cellWidth)), 1);
    return cells;
}

qsizetype thumbnailIndex(const Clip& clip, int cell, int count, qsizetype imageCount) {
    if (imageCount <= 0) return 0;
    // Samples the middle of the cell within the used part of the file. Example: start 10, end 20,
    // length 40, cell 0 of 2 and 8 images give 12.5 s, then 2.5, hence image 2.
    const double st = clip.start + ((cell + 0.5) / std::max(count, 1)) * (clip.end - clip.start);
    const double raw = st / std::max(clip.length, Clip::kMinimumLength) * double(imageCount);
    const double whole = std::isfinite(raw) ? std::trunc(raw) : 0;
    // Clamping happens before the cast, so the cast stays in range; the early return for no images
    // keeps the upper bound from being negative.
    return qsizetype(std::clamp(whole, 0.0, double(imageCount - 1)));
}

QRectF zoomBarFrame(const TimelineLayout& layout, const ZoomItem& zoom) {
    const double x = timelineX(layout, zoom.start);
    // Measuring between two positions includes the gaps the zoom crosses: 3 s to 5 s over a clip
    // start at 4 s, at scale 20, is 40 + 4 = 44 points.
    const double width = std::max(timelineX(layout, zoom.start + zoom.duration) - x, kMinZoomBarWidth);
    return QRectF(x, 0, width, kZoomLaneHeight);
}

} // namespace brisma
