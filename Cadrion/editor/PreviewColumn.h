#pragma once

// The editor's main column: the live preview stage (24 points in, the canvas shape of the project's
// aspect) and under it the rounded controls panel with the play button, the clip timeline and, while the
// project has zooms, the zoom lane lined up with the timeline. Reads the model and the player only.
// GUI thread only.

#include "Cadrion/model/CadrionProject.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

namespace brisma {

class ClipTimeline;
class EditorModel;
class PreviewGestureLayer;
class PreviewPlayer;
class PreviewStage;
class ZoomLane;

// The play button: the play or pause icon at 22 points in a 44-point square.
class PlayButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit PlayButton(QWidget* parent = nullptr);
    void setPlaying(bool playing);
    bool playing() const { return playing_; }
    QSize sizeHint() const override { return {44, 44}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    bool playing_ = false;
};

// Canvas width over height of the project's aspect.
double canvasAspect(const CadrionProject& project);

class PreviewColumn : public QWidget {
    Q_OBJECT
public:
    PreviewColumn(EditorModel* model, PreviewPlayer* player, QWidget* parent = nullptr);

    PreviewStage* stage() const { return stage_; }
    PlayButton* playButton() const { return play_; }
    ClipTimeline* timeline() const { return timeline_; }
    ZoomLane* lane() const { return lane_; }
    QWidget* laneRow() const { return laneRow_; }
    PreviewGestureLayer* gestures() const { return gestures_; }

private:
    QWidget* makeControls();
    void syncPlayer();
    void syncProject();

    QPointer<EditorModel> model_;
    QPointer<PreviewPlayer> player_;
    PreviewStage* stage_;
    PlayButton* play_ = nullptr;
    ClipTimeline* timeline_ = nullptr;
    ZoomLane* lane_ = nullptr;
    QWidget* laneRow_ = nullptr;
    PreviewGestureLayer* gestures_ = nullptr;
};

} // namespace brisma
