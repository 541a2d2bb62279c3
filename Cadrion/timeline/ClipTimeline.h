#pragma once

// The strip under the editor's preview: the project's clips side by side on the edited timeline, each a row
// of thumbnails of its source, the playhead at the preview's time, the active clip's accent outline with two
// trim handles. A press or drag on the strip seeks; a drag of a handle trims (writing the project once per
// step); a secondary click on a clip opens the clip menu. It reads and writes only through its
// TimelineHost and redraws from the host's change signals. GUI thread only.

#include "Cadrion/timeline/ClipEdge.h"
#include "Cadrion/timeline/TimelineGeometry.h"
#include "Cadrion/timeline/TimelineHost.h"
#include "Cadrion/timeline/TrimLengthLabel.h"

#include <QHash>
#include <QPixmap>
#include <QPointer>
#include <QWidget>
#include <optional>

class QMenu;
class QVariantAnimation;

namespace brisma {

class ClipTimeline : public QWidget {
    Q_OBJECT

public:
    static constexpr double kHandle = 16;     // width of a trim handle's tab
    static constexpr double kHandleHit = 44;  // width of a handle's hit area, centred on its tab
    static constexpr double kRadius = 8;      // active outline and handle tabs
    static constexpr double kClipRadius = 6;  // clip cells
    static constexpr double kStripTop = 4;    // the playhead stands this far above and below the strip
    static constexpr double kHeight = TimelineMetrics::kStripHeight + 2 * kStripTop;

    // One trim drag: the clip, its edge, where that edge was in the source and the frozen strip scale.
    struct Drag {
        QUuid clip;
        ClipEdge edge = ClipEdge::start;
        double origin = 0;
        double scale = 0;
    };

    explicit ClipTimeline(TimelineHost* host, QWidget* parent = nullptr);
    ~ClipTimeline() override;

    TimelineHost* host() const { return host_; }

    // ---- geometry of what is shown, in the widget's coordinates ------------------------------------------
    TimelineLayout layout() const;
    // The clips' cells, with a trim drag's frozen scale and start shift.
    QList<QRectF> clipRects() const;
    std::optional<qsizetype> activeIndex() const;
    // A handle's visible tab and its hit area; empty without an active clip.
    QRectF handleTab(ClipEdge edge) const;
    QRectF handleHitArea(ClipEdge edge) const;
    double playheadCenter() const;
    bool showsPlayhead() const { return !drag_; }

    const std::optional<Drag>& drag() const { return drag_; }
    std::optional<ClipEdge> activeEdge() const { return activeEdge_; }
    TrimLengthLabel* lengthLabel() const { return label_; }

    // ---- what assistive technology does -----------------------------------------------------------------
    // Moves the playhead by `step` seconds, within 0 … edited duration − 0.05.
    void stepPlayhead(double step);
    // Moves an edge of the active clip by `step` source seconds; no drag, label or trim action.
    void stepHandle(ClipEdge edge, double step);
    QString handleValueText(ClipEdge edge) const;

    QSize sizeHint() const override { return {640, int(kHeight)}; }
    QSize minimumSizeHint() const override { return {120, int(kHeight)}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    std::optional<ClipEdge> handleAt(QPointF point) const;
    void seekAt(double x);
    void beginTrim(ClipEdge edge, double pressX);
    void stepTrim(double x);
    void endTrim();
    void showLengthLabel();
    void projectChanged();
    void playheadMoved();
    void animateFrames();
    QList<QRectF> shownRects() const;
    QHash<QUuid, QRectF> rectsById(const QList<Clip>& clips) const;
    double frameScale() const;

    // Painting (ClipTimelinePainting.cpp).
    void paintClip(QPainter& p, qsizetype index, const QRectF& r, bool dimmed) const;
    void paintThumbnails(QPainter& p, const Clip& clip, const QRectF& r) const;
    void paintSpeedBadge(QPainter& p, double speed, const QRectF& r) const;
    void paintOutline(QPainter& p, const QRectF& r) const;
    void paintHandle(QPainter& p, ClipEdge edge) const;
    void paintPlayhead(QPainter& p) const;
    // A clip's cell (thumbnails, border, badge) drawn once per look and width.
    QPixmap clipCell(const Clip& clip, double width, double dpr) const;
    QPixmap thumbnailCell(const QString& file, const QImage& image, qsizetype index, QSizeF cell, double dpr) const;

    QPointer<TimelineHost> host_;
    std::optional<Drag> drag_;
    std::optional<ClipEdge> activeEdge_;
    double pressX_ = 0;
    bool seeking_ = false;
    // Lives in the window, which may destroy it first.
    QPointer<TrimLengthLabel> label_;

    // Clip-list changes glide from the frames shown before to the new ones.
    QVariantAnimation* frameAnimation_ = nullptr;
    QHash<QUuid, QRectF> fromRects_;
    double frameProgress_ = 1;
    QList<Clip> shownClips_;
    // What the last paint showed, so a moving playhead repaints only where it was and where it is.
    mutable double paintedPlayhead_ = -1;
    mutable std::optional<qsizetype> paintedActive_;
    // The playhead fades while a trim drag hides it.
    QVariantAnimation* playheadFade_ = nullptr;
    double playheadOpacity_ = 1;

    // Thumbnails scaled to their cells, by file, image and cell size; dropped when thumbnails change.
    mutable QHash<QString, QPixmap> cells_;
    mutable QHash<QString, QPixmap> clipCells_;
    mutable QPixmap playhead_;
};

} // namespace brisma
