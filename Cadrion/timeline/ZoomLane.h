#pragma once

// The thin lane under the clip timeline with one bar per zoom, laid out like the clip strip so that a bar
// lies under the clips its zoom covers. A click on a bar brings its zoom up for editing, a drag of 6 points
// or more moves it along the timeline (selecting it, writing the project once per step), and its menu
// edits, duplicates or deletes it. It reads and writes only through its TimelineHost. GUI thread only.

#include "Cadrion/timeline/TimelineGeometry.h"
#include "Cadrion/timeline/TimelineHost.h"

#include <QPointer>
#include <QUuid>
#include <QWidget>
#include <optional>

class QVariantAnimation;

namespace brisma {

class ZoomLane : public QWidget {
    Q_OBJECT

public:
    static constexpr double kCornerRadius = 6;
    static constexpr double kBarIconSize = 14;
    static constexpr double kUnselectedOpacity = 0.14;
    static constexpr double kDragThreshold = 6;

    explicit ZoomLane(TimelineHost* host, QWidget* parent = nullptr);

    TimelineHost* host() const { return host_; }
    TimelineLayout layout() const;
    // One bar per zoom, in the order of the project's zooms.
    QList<QRectF> barRects() const;
    // The zoom whose bar is frontmost at a point (later zooms are drawn above earlier ones).
    std::optional<qsizetype> barAt(QPointF point) const;
    // The dragged zoom's start when its drag began; none while no drag is in progress.
    std::optional<double> origin() const { return origin_; }

    // Appends a copy beginning where the zoom ends, selects it and brings it up.
    void duplicate(const QUuid& zoom);
    // Removes the zoom, clearing the selection when it held it.
    void remove(const QUuid& zoom);

    QSize sizeHint() const override { return {640, int(kZoomLaneHeight)}; }
    QSize minimumSizeHint() const override { return {120, int(kZoomLaneHeight)}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void dragTo(double x);
    void projectChanged();
    void paintBar(QPainter& p, const ZoomItem& zoom, const QRectF& r, double opacity) const;

    QPointer<TimelineHost> host_;
    std::optional<QUuid> pressed_; // the bar under a press still in progress
    QPointF pressAt_;
    bool dragging_ = false;
    std::optional<double> origin_;

    // Duplicated bars fade in.
    QVariantAnimation* fade_ = nullptr;
    double fadeProgress_ = 1;
    QList<QUuid> shownIds_;
    QList<QUuid> arriving_;
};

} // namespace brisma
