// The device panel's operations, the foldable's pose and tile pictures, and the drag on the preview,
// which either aims the selected zoom or moves the device.

#include "Cadrion/editor/EditorModel.h"
#include "Cadrion/editor/DuoThumbnails.h"
#include "Cadrion/model/BezelInfo.h"

#include <QPointer>

#include <algorithm>
#include <cmath>

namespace brisma {

void EditorModel::selectModel(const QString& model) {
    const QStringList colors = BezelInfo::colors(model);
    edit([&](CadrionProject& p) {
        p.device = model;
        // A colour that the new model also has is kept; otherwise its first one is taken. With no
        // colours listed for the model, the old colour stays.
        if (!colors.contains(p.color) && !colors.isEmpty()) p.color = colors.first();
    });
}

void EditorModel::centerDevice() {
    edit([](CadrionProject& p) {
        p.deviceX = 0.0;
        p.deviceY = 0.0;
    });
}

DuoPose EditorModel::currentDuoPose() const {
    // A project with fewer than two clips uses its one project-wide pose; from two clips on, the
    // pose is read per clip, with the first clip standing in when none is under the playhead.
    if (project_.clips().size() < 2) return project_.duoPose();
    const std::optional<SourceTime> under = clipUnderPlayhead();
    return project_.duoPose(under ? under->index : 0);
}

void EditorModel::setCurrentDuoPose(DuoPose pose) {
    if (project_.clips().size() < 2) {
        edit([&](CadrionProject& p) { p.setDuoPose(pose); });
        return;
    }
    // The playhead is read at the moment of the choice: the clip under it gets the pose.
    if (const std::optional<SourceTime> under = clipUnderPlayhead())
        edit([&](CadrionProject& p) { p.setDuoPose(pose, under->index); });
}

std::optional<qsizetype> EditorModel::poseClipNumber() const {
    if (project_.clips().size() < 2) return std::nullopt;
    const std::optional<SourceTime> under = clipUnderPlayhead();
    // Counted from 1 for display: the clip at index 0 is number 1.
    return under ? under->index + 1 : 1;
}

void EditorModel::renderDuoThumbnails(const QColor& accent) {
    // Each request gets a new number, and an answer carrying an older one is dropped, so a slow
    // earlier rendering cannot replace the pictures of a later request.
    const int generation = ++duoGeneration_;
    QPointer<EditorModel> self(this);
    media_->duoThumbnails(duoThumbnailJobs(project_), accent,
                           [self, generation](QHash<QString, QImage> pictures) {
                               if (!self || generation != self->duoGeneration_) return;
                               self->duoThumbs_ = std::move(pictures);
                               emit self->duoThumbsChanged();
                           });
}

void EditorModel::previewDragChanged(QPointF translation, QPointF location, QSizeF canvas) {
    if (!(canvas.width() > 0) || !(canvas.height() > 0)) return;
    if (!isAiming()) {
        moveDevice(translation, canvas);
        return;
    }
    // Aiming uses the pointer's absolute place as a fraction of the canvas, while moving the
    // device uses the distance dragged. Within kSnapBand of the middle, an axis is set to exactly
    // 0.5.
    const double fx = std::clamp(location.x() / canvas.width(), 0.0, 1.0);
    const double fy = std::clamp(location.y() / canvas.height(), 0.0, 1.0);
    const bool snapX = std::abs(fx - 0.5) < kSnapBand;
    const bool snapY = std::abs(fy - 0.5) < kSnapBand;
    setDrag(true, snapX, snapY);
    aimSelectedZoom(snapX ? 0.5 : fx, snapY ? 0.5 : fy);
}

void EditorModel::moveDevice(QPointF translation, QSizeF canvas) {
    // The translation counts from the start of the drag, so it is added to the position held then,
    // not to the current one, which would add it up again at each event. From 0.1, a drag of 50 on
    // a canvas 500 wide gives 0.2.
    if (!dragOrigin_) dragOrigin_ = QPointF(project_.deviceX.value_or(0), project_.deviceY.value_or(0));
    double x = dragOrigin_->x() + translation.x() / canvas.width();
    double y = dragOrigin_->y() + translation.y() / canvas.height();
    const bool snapX = std::abs(x) < kSnapBand;
    const bool snapY = std::abs(y) < kSnapBand;
    if (snapX) x = 0;
    if (snapY) y = 0;
    setDrag(true, snapX, snapY);
    edit([&](CadrionProject& p) {
        p.deviceX = std::clamp(x, -kDeviceReach, kDeviceReach);
        p.deviceY = std::clamp(y, -kDeviceReach, kDeviceReach);
    });
}

void EditorModel::previewDragEnded() {
    // Without this reset the next drag would start from the old origin and the device would jump.
    dragOrigin_.reset();
    setDrag(false, false, false);
}

} // namespace brisma
