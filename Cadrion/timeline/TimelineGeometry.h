#pragma once

// The horizontal geometry of the edited timeline, shared by the clip strip and the zoom lane so that at one
// width a zoom bar lies under the clips its zoom covers, 4-point gaps included. Pure functions of their
// arguments; safe on any thread.

#include "Cadrion/model/CadrionProject.h"

#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QUuid>
#include <optional>

namespace brisma {

namespace TimelineMetrics {
constexpr double kStripHeight = 48;
constexpr double kClipGap = 4;
constexpr double kSeekSlack = 2;     // past a clip's right edge that still maps into that clip
constexpr double kEndMargin = 0.05;  // a seek stops this far before the edited duration
constexpr double kMinThumbCell = 12; // narrowest thumbnail cell
} // namespace TimelineMetrics

struct TimelineLayout {
    QList<double> starts;  // seconds on the edited timeline, one per clip
    QList<double> lengths; // seconds on the edited timeline, one per clip
    double scale = 0;      // points per second of edited time
};

// The layout of the project's clips across `width` points, 4 points between neighbours.
TimelineLayout timelineLayout(const CadrionProject& project, double width);

// The clip a time belongs to: a time on a clip's start belongs to that later clip; 0 without clips.
qsizetype clipIndexAt(const QList<double>& starts, double time);
// Where a time lies, unclamped: the clip's stretch of the strip plus the gaps before it.
double timelineX(const TimelineLayout& layout, double time);
// The playhead's centre for a time, kept within 0 … width.
double playheadX(const TimelineLayout& layout, double time, double width);
// The time under x: a point up to 2 points past a clip's right edge gives that clip's end, further into
// the gap the next clip's start, left of the strip 0, right of it the edited duration.
double timelineTime(double x, const TimelineLayout& layout);
// timelineTime clamped to what a seek may ask: 0 … edited duration − 0.05.
double seekTime(double x, const TimelineLayout& layout, double editedDuration);

// A trim of a clip's start in progress: that clip is drawn shifted so its right side stays put.
struct StartShift {
    QUuid clip;
    double origin = 0; // the clip's start in its source when the drag began
};
// One rectangle per clip, 48 high, at `scale` points per second.
QList<QRectF> clipFrames(const QList<Clip>& clips, double scale, const std::optional<StartShift>& shift = {});

// The clip carrying the outline and trim handles: the dragged clip while a trim lasts (if it is still
// there), otherwise the clip under the playhead; none without clips.
std::optional<qsizetype> activeClip(const CadrionProject& project, double time,
                                    const std::optional<QUuid>& draggedClip = {});

// The thumbnail row of a clip `clipWidth` wide whose first frame has `imageSize`.
struct ThumbnailCells {
    double cellWidth = 0;
    int count = 0;
};
ThumbnailCells thumbnailCells(double clipWidth, QSizeF imageSize);
// Which of `imageCount` evenly sampled frames of the clip's whole file cell k of `count` shows.
qsizetype thumbnailIndex(const Clip& clip, int cell, int count, qsizetype imageCount);

// The zoom lane's bar of a zoom: its x and width (at least 28 points), full lane height.
constexpr double kZoomLaneHeight = 26;
constexpr double kMinZoomBarWidth = 28;
QRectF zoomBarFrame(const TimelineLayout& layout, const ZoomItem& zoom);

} // namespace brisma
