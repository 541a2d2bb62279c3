/*
 * Filters the projects an editor hands back and saves those that really changed. A hand-over must
 * pass the deleted set, the lookup in the store and a comparison with the stored copy. A
 * successful save then keeps the value and restarts that project's one-shot timer, whose timeout
 * redraws the thumbnail from the last saved value.
 */
#include "Cadrion/shell/EditorHandOver.h"

#include "Cadrion/store/ProjectMedia.h"
#include "Cadrion/store/ProjectStore.h"

#include <QTimer>

namespace brisma {

EditorHandOver::EditorHandOver(ProjectStore& store, QObject* parent) : QObject(parent), store_(store) {}

void EditorHandOver::handOver(CadrionProject project) {
    if (deleted_.contains(project.id)) return;
    const std::optional<CadrionProject> stored = store_.project(project.id);
    if (!stored) return;
    // The name belongs to the store (renames go through it), so an editor's older copy cannot undo one.
    project.name = stored->name;
    if (*stored == project) return;
    const StoreOutcome saved = store_.save(project);
    if (!saved) {
        emit saveFailed(saved.failure);
        return;
    }
    scheduleThumbnail(project);
}

void EditorHandOver::letGo(const QUuid& id) {
    deleted_.insert(id);
    thumbnailValues_.remove(id);
}

void EditorHandOver::cleanUp(const QUuid& id) {
    const std::optional<CadrionProject> project = store_.project(id);
    if (!project) return;
    ProjectMedia::removeUnusedMediaFiles(*project, store_.folder(project->id));
}

void EditorHandOver::scheduleThumbnail(const CadrionProject& project) {
    thumbnailValues_.insert(project.id, project);
    // The reference points into the hash, so a new timer is stored in place and later calls find
    // it again. Starting a running timer restarts it: with the 1500 ms default, saves at 0, 1000
    // and 2000 ms give one redraw at 3500 ms.
    QTimer*& timer = thumbnailTimers_[project.id];
    if (!timer) {
        timer = new QTimer(this);
        timer->setSingleShot(true);
        const QUuid id = project.id;
        connect(timer, &QTimer::timeout, this, [this, id] { drawThumbnail(id); });
    }
    timer->start(thumbnailDelay_);
}

void EditorHandOver::drawThumbnail(const QUuid& id) {
    const auto it = thumbnailValues_.constFind(id);
    if (it == thumbnailValues_.constEnd()) return;
    const CadrionProject value = *it;
    thumbnailValues_.erase(it);
    if (!deleted_.contains(id) && store_.project(id)) store_.refreshThumbnail(value);
}

} // namespace brisma
