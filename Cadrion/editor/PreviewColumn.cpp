/*
 * Lays out the preview stage above a controls panel and keeps both in step with two sources.
 * Player signals drive the play button through syncPlayer, and project changes drive the stage's
 * shape and the zoom lane through syncProject. User input goes the other way, to the model: clicks
 * on the play button toggle playback and taps on the stage aim a zoom.
 */
#include "Cadrion/editor/PreviewColumn.h"

#include "Cadrion/editor/EditorModel.h"
#include "Cadrion/editor/PreviewGestureLayer.h"
#include "Cadrion/kit/AppIcon.h"
#include "Cadrion/kit/MacPanel.h"
#include "Cadrion/kit/Palette.h"
#include "Cadrion/model/Enumerations.h"
#include "Cadrion/preview/PreviewPlayer.h"
#include "Cadrion/preview/PreviewStage.h"
#include "Cadrion/timeline/ClipTimeline.h"
#include "Cadrion/timeline/ZoomLane.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QVBoxLayout>

namespace brisma {

PlayButton::PlayButton(QWidget* parent) : QAbstractButton(parent) {
    setObjectName(QStringLiteral("playButton"));
    setFixedSize(44, 44);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(QStringLiteral("Play"));
}

void PlayButton::setPlaying(bool playing) {
    // An unchanged state returns early, which saves the repaint and the accessibility update.
    if (playing_ == playing) return;
    playing_ = playing;
    // The name tells what a click will do, not the current state, so it is Pause while playing, in
    // line with the icon.
    setAccessibleName(playing ? QStringLiteral("Pause") : QStringLiteral("Play"));
    update();
}

void PlayButton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor color = Palette::primary(Palette::isDark(this));
    // Disabled is tested first, so it wins over pressed.
    if (!isEnabled()) color.setAlphaF(0.3f);
    else if (isDown()) color.setAlphaF(0.6f);
    // Centred in the button: (44 - 22) / 2 leaves 11 points on each side.
    const double side = 22;
    paintIcon(p, playing_ ? AppIcon::pause : AppIcon::play,
              QRectF((width() - side) / 2, (height() - side) / 2, side, side), color);
}

// Gives width divided by height, so values below 1 are upright: Story is 9:16, or 0.5625, and
// Portrait is 4:5, or 0.8.
double canvasAspect(const CadrionProject& project) {
    switch (project.aspect) {
    case CanvasAspect::Story:
        return 0.5625;
    case CanvasAspect::Portrait:
        return 0.8;
    case CanvasAspect::Square:
        return 1.0;
    case CanvasAspect::Wide:
        return 16.0 / 9.0;
    }
    // Reached only by a value outside the enumerators, which is shown in the Story shape.
    return 0.5625;
}

PreviewColumn::PreviewColumn(EditorModel* model, PreviewPlayer* player, QWidget* parent)
    : QWidget(parent), model_(model), player_(player) {
    setObjectName(QStringLiteral("previewColumn"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    stage_ = new PreviewStage(player);
    stage_->setObjectName(QStringLiteral("previewStage"));
    stage_->setAccessibleName(QStringLiteral("Preview"));
    stage_->setShowsPlayBadge(false);
    stage_->setShowsTimecode(true);
    stage_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // The model is the receiving context, so the connection ends with it and the captured raw
    // pointer is not used after that.
    connect(stage_, &PreviewStage::tapped, model,
            [model](QPointF point, QSizeF size) { model->aimZoom(point, size); });
    gestures_ = new PreviewGestureLayer(model);
    stage_->setOverlay(gestures_);
    auto* stageRoom = new QVBoxLayout;
    stageRoom->setContentsMargins(24, 24, 24, 24);
    // The stretch factors here and on the layout below give the stage the spare height, while the
    // controls panel gets no stretch.
    stageRoom->addWidget(stage_, 1);
    column->addLayout(stageRoom, 1);
    // makeControls creates the play button and the lane row, so it has to run before the first
    // syncPlayer and syncProject, which use both without a null check.
    column->addWidget(macPanel(makeControls(), Qt::LeftEdge | Qt::RightEdge | Qt::BottomEdge));

    connect(player, &PreviewPlayer::isPlayingChanged, this, &PreviewColumn::syncPlayer);
    connect(player, &PreviewPlayer::isReadyChanged, this, &PreviewColumn::syncPlayer);
    connect(model, &EditorModel::projectChanged, this, &PreviewColumn::syncProject);
    // The signals only report later changes, so the current state is fetched once here.
    syncPlayer();
    syncProject();
}

QWidget* PreviewColumn::makeControls() {
    auto* controls = new QWidget;
    auto* rows = new QVBoxLayout(controls);
    rows->setContentsMargins(20, 12, 20, 12);
    rows->setSpacing(8);

    auto* timelineRow = new QHBoxLayout;
    timelineRow->setSpacing(12);
    play_ = new PlayButton;
    // The click doesn't change the button itself; its icon follows only when the player reports
    // the new state to syncPlayer.
    connect(play_, &QAbstractButton::clicked, model_.data(), &EditorModel::togglePlay);
    timelineRow->addWidget(play_, 0, Qt::AlignVCenter);
    timeline_ = new ClipTimeline(model_.data());
    timelineRow->addWidget(timeline_, 1, Qt::AlignVCenter);
    rows->addLayout(timelineRow);

    // The lane starts where the timeline starts, right of the play button.
    laneRow_ = new QWidget;
    laneRow_->setObjectName(QStringLiteral("zoomLaneRow"));
    auto* laneLayout = new QHBoxLayout(laneRow_);
    laneLayout->setContentsMargins(0, 0, 0, 0);
    laneLayout->setSpacing(12);
    laneLayout->addSpacing(44);
    lane_ = new ZoomLane(model_.data());
    laneLayout->addWidget(lane_, 1);
    rows->addWidget(laneRow_);
    return controls;
}

void PreviewColumn::syncPlayer() {
    if (!player_) return;
    play_->setPlaying(player_->isPlaying());
    // Playback can't be started from the button until the player is ready, and the button is
    // disabled again if readiness is lost.
    play_->setEnabled(player_->isReady());
}

void PreviewColumn::syncProject() {
    if (!model_) return;
    stage_->setAspect(canvasAspect(model_->project()));
    // Hides the whole row, indent included, so without zooms the lane takes no height and no
    // spacing in the panel.
    laneRow_->setVisible(!model_->project().zooms.isEmpty());
}

} // namespace brisma
