/*
 * Tells taps from drags on the canvas and hands them to the model, then draws the guides and the
 * aim circle from the model's state. A press stores its position, a move past the threshold turns
 * it into a drag, and the release ends the drag or counts as a tap. The layer keeps only this
 * gesture state.
 */
#include "Cadrion/editor/PreviewGestureLayer.h"

#include "Cadrion/editor/EditorModel.h"
#include "Cadrion/kit/AppSettings.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QLineF>

namespace brisma {

PreviewGestureLayer::PreviewGestureLayer(EditorModel* model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("previewGestureLayer"));
    setAttribute(Qt::WA_TranslucentBackground);
    // Painting reads everything from the model and the settings, so each signal needs no more than
    // a repaint.
    auto repaint = [this] { update(); };
    connect(model, &EditorModel::toolChanged, this, repaint);
    connect(model, &EditorModel::selectedZoomChanged, this, repaint);
    connect(model, &EditorModel::projectChanged, this, repaint);
    connect(model, &EditorModel::dragChanged, this, repaint);
    connect(&AppSettings::shared(), &AppSettings::accentChanged, this, repaint);
}

bool PreviewGestureLayer::aiming() const {
    // The index is checked here, which is what lets aimCentre dereference it directly.
    return model_ && model_->tool() == EditorTool::zoom && model_->selectedZoomIndex().has_value();
}

std::optional<QPointF> PreviewGestureLayer::aimCentre() const {
    if (!aiming()) return std::nullopt;
    const ZoomItem& zoom = model_->project().zooms.at(*model_->selectedZoomIndex());
    // The zoom stores its centre as fractions of the canvas: x = 0.25 on a layer 400 wide lands at
    // 100.
    return QPointF(width() * zoom.x, height() * zoom.y);
}

void PreviewGestureLayer::paintEvent(QPaintEvent*) {
    if (!model_) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor accent = AppSettings::shared().accentColor();
    // The guide shows only while a drag is held on the centre line, not whenever the device
    // happens to be centred.
    if (model_->dragging() && model_->snapX()) p.fillRect(QRectF(width() / 2.0, 0, 1, height()), accent);
    if (model_->dragging() && model_->snapY()) p.fillRect(QRectF(0, height() / 2.0, width(), 1), accent);
    const std::optional<QPointF> centre = aimCentre();
    if (!centre) return;
    // A soft shadow under the rings, then white outer ring, accent inner ring and dot.
    for (int i = 3; i >= 1; --i) {
        // The strokes are 9, 7 and 5 wide and nearly transparent; they overlap most near the ring,
        // so the shadow fades outwards.
        p.setPen(QPen(QColor(0, 0, 0, 26), 3 + 2 * i));
        p.drawEllipse(*centre, 18.5, 18.5);
    }
    p.setPen(QPen(Qt::white, 3));
    p.drawEllipse(*centre, 18.5, 18.5);
    p.setPen(QPen(accent, 2));
    // The white ring covers radius 17 to 20 and this one 15 to 17, so they meet without a gap.
    p.drawEllipse(*centre, 16, 16);
    p.setPen(Qt::NoPen);
    p.setBrush(accent);
    p.drawEllipse(*centre, 3.5, 3.5);
}

void PreviewGestureLayer::mousePressEvent(QMouseEvent* event) {
    // Ignoring the event lets the parent widget handle other buttons.
    if (event->button() != Qt::LeftButton) return event->ignore();
    press_ = event->position();
    dragging_ = false;
}

void PreviewGestureLayer::mouseMoveEvent(QMouseEvent* event) {
    if (!press_ || !model_) return;
    const QPointF translation = event->position() - *press_;
    // A move of (3, 2) is about 3.6 long and still a tap, while (3, 3) is about 4.2 and starts a
    // drag. Once dragging, the test is skipped, so moving back near the press is still reported.
    if (!dragging_ && QLineF(QPointF(), translation).length() < kMinimumDrag) return;
    dragging_ = true;
    // The translation is the total since the press, not the step since the last move.
    model_->previewDragChanged(translation, event->position(), QSizeF(size()));
}

void PreviewGestureLayer::mouseReleaseEvent(QMouseEvent* event) {
    if (!press_ || !model_) return;
    if (dragging_)
        model_->previewDragEnded();
    else
        model_->aimZoom(event->position(), QSizeF(size()));
    press_.reset();
    dragging_ = false;
}

} // namespace brisma
