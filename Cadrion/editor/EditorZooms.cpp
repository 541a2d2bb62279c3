// The zoom panel's operations and aiming a zoom from the preview.

#include "Cadrion/editor/EditorModel.h"
#include "Cadrion/timeline/ZoomAimTip.h"

#include <algorithm>
#include <cmath>

namespace brisma {

// Sorts a copy, so the project keeps its own order. Zooms with the same start stay in project
// order, which keeps list offsets stable between calls.
QList<ZoomItem> EditorModel::sortedZooms() const {
    QList<ZoomItem> zooms = project_.zooms;
    std::stable_sort(zooms.begin(), zooms.end(),
                     [](const ZoomItem& a, const ZoomItem& b) { return a.start < b.start; });
    return zooms;
}

// An id that is no longer in the project changes neither the selection nor the playhead.
void EditorModel::selectZoomFromList(const QUuid& id) {
    for (const ZoomItem& zoom : project_.zooms)
        if (zoom.id == id) {
            setSelectedZoom(id);
            preview_->seek(zoom.start);
            return;
        }
}

void EditorModel::deleteZoom(const QUuid& id) {
    if (selectedZoom_ == id) setSelectedZoom(std::nullopt);
    removeZoomsWithIds({id});
}

void EditorModel::deleteSelectedZoom() {
    if (!selectedZoom_) return;
    // Copied because the next line empties the optional that holds the id.
    const QUuid id = *selectedZoom_;
    setSelectedZoom(std::nullopt);
    removeZoomsWithIds({id});
}

// The offsets count in sortedZooms order, not in project order. With zooms stored with starts 8, 2
// and 5, offset 0 means the one at 2. They are turned into ids first, because removing entries
// would shift the offsets still to come. Offsets out of range are skipped.
void EditorModel::deleteZooms(const QList<qsizetype>& sortedOffsets) {
    const QList<ZoomItem> sorted = sortedZooms();
    QList<QUuid> ids;
    for (qsizetype offset : sortedOffsets)
        if (offset >= 0 && offset < sorted.size()) ids.append(sorted[offset].id);
    removeZoomsWithIds(ids); // the change handler drops a selection that went with them
}

void EditorModel::removeZoomsWithIds(const QList<QUuid>& ids) {
    // One edit covers the whole list, so deleting several zooms is a single change.
    edit([&](CadrionProject& p) {
        p.zooms.removeIf([&](const ZoomItem& zoom) { return ids.contains(zoom.id); });
    });
}

void EditorModel::playZoom(const QUuid& id) {
    for (const ZoomItem& zoom : project_.zooms)
        if (zoom.id == id) {
            // Starts a little early so the move into the zoom is seen; a zoom near the beginning
            // plays from 0.
            preview_->seek(std::max(zoom.start - kZoomLeadIn, 0.0));
            preview_->play();
            return;
        }
}

void EditorModel::editSelectedZoom(const std::function<void(ZoomItem&)>& change) {
    const std::optional<qsizetype> index = selectedZoomIndex();
    if (!index) return;
    edit([&](CadrionProject& p) { change(p.zooms[*index]); });
}

bool EditorModel::isAiming() const { return tool_ == EditorTool::zoom && selectedZoomIndex().has_value(); }

void EditorModel::aimZoom(QPointF location, QSizeF canvas) {
    // Written as a negated comparison so that a NaN width is turned away along with zero and
    // negative ones.
    if (!(canvas.width() > 0) || !isAiming()) return;
    // Stores the aim as a fraction of the canvas, held to its edges: on a 400 by 800 canvas the
    // point (100, 900) becomes x 0.25 and y 1.
    const double x = std::clamp(location.x() / canvas.width(), 0.0, 1.0);
    double y = std::clamp(location.y() / canvas.height(), 0.0, 1.0);
    // A height of 0 with a location at 0 gives NaN, which passes through clamp unchanged.
    if (std::isnan(y)) y = 0;
    aimSelectedZoom(x, y);
}

// One commit for both coordinates, so one aim is one change.
void EditorModel::aimSelectedZoom(double x, double y) {
    editSelectedZoom([&](ZoomItem& zoom) {
        zoom.x = x;
        zoom.y = y;
    });
    ZoomAimTip().invalidate();
    emit zoomAimed();
}

} // namespace brisma
