// Queueing local changes into the engine's pending changes, and the batches it asks for.
#include "Cadrion/store/FileTools.h"
#include "Cadrion/sync/CloudSync.h"

#include <QFileInfo>
#include <algorithm>

namespace brisma {

using namespace sync;

void CloudSync::addPendingRecordSave(const QUuid& projectId) {
    if (!engine_) return;
    engine_->addPendingRecordZoneChanges({PendingRecordZoneChange::save(recordID(RecordNames::uuidString(projectId)))});
}

void CloudSync::enqueueSave(const QUuid& projectId) {
    addPendingRecordSave(projectId);
    enqueueMedia(projectId);
}

void CloudSync::enqueueMedia(const QUuid& projectId) {
    if (!engine_ || !store_) return;
    const auto project = store_->project(projectId);
    if (!project) return;
    Sidecar sidecar = loadSidecar(projectId);
    const QStringList known = sidecar.media.value_or(QStringList());
    const QSet<QString> wanted = project->mediaFiles(); // plain file names only
    const QString folder = projectFolder(projectId);

    QStringList toSave, toDelete;
    for (const QString& name : wanted) {
        const QString path = files::childPath(folder, name);
        if (!known.contains(name) && !path.isEmpty() && QFileInfo(path).isFile()) toSave.append(name);
    }
    for (const QString& name : known)
        if (!wanted.contains(name) && !toDelete.contains(name)) toDelete.append(name);
    if (toSave.isEmpty() && toDelete.isEmpty()) return;
    std::sort(toSave.begin(), toSave.end());

    QList<PendingRecordZoneChange> changes;
    for (const QString& name : toSave)
        changes.append(mediaRecordID(projectId, name, PendingRecordZoneChange::Kind::saveRecord));
    for (const QString& name : toDelete)
        changes.append(mediaRecordID(projectId, name, PendingRecordZoneChange::Kind::deleteRecord));
    engine_->addPendingRecordZoneChanges(changes);

    QStringList media;
    for (const QString& name : known)
        if (!toDelete.contains(name)) media.append(name);
    media += toSave;
    std::sort(media.begin(), media.end());
    sidecar.media = media;
    writeSidecar(sidecar, projectId);
}

void CloudSync::enqueueAllProjects() {
    if (!store_ || !engine_) return;
    // A project still arriving holds only what the server sent; sending it back would hide the server's
    // full record (the recording with it) behind this device's own newer revision.
    QList<PendingRecordZoneChange> changes;
    for (const CadrionProject& project : store_->projects())
        if (!store_->downloading().contains(project.id))
            changes.append(PendingRecordZoneChange::save(recordID(RecordNames::uuidString(project.id))));
    engine_->addPendingRecordZoneChanges(changes);
}

// The server lost the zone with every record in it: what the sidecars say the server has no longer holds
// (a change tag of a record there, its photo, its media), so every project goes again whole, and every
// project's media (a Media record exists nowhere else).
void CloudSync::enqueueEverythingAgain() {
    if (!store_ || !engine_) return;
    for (const CadrionProject& project : store_->projects())
        if (loadSidecar(project.id) != Sidecar{}) writeSidecar(Sidecar{}, project.id);
    enqueueAllProjects();
    for (const CadrionProject& project : store_->projects()) enqueueMedia(project.id);
}

void CloudSync::enqueueDelete(const QUuid& projectId) {
    if (!engine_) return;
    const Sidecar sidecar = loadSidecar(projectId);
    QList<PendingRecordZoneChange> changes{PendingRecordZoneChange::remove(recordID(RecordNames::uuidString(projectId)))};
    for (const QString& name : sidecar.media.value_or(QStringList()))
        changes.append(mediaRecordID(projectId, name, PendingRecordZoneChange::Kind::deleteRecord));
    engine_->addPendingRecordZoneChanges(changes);
}

std::optional<RecordZoneChangeBatch> CloudSync::nextRecordZoneChangeBatch(const SendChangesContext& context,
                                                                          SyncEngineApi& engine) {
    QList<PendingRecordZoneChange> kept, dropped;
    QMap<RecordID, Record> built;
    for (const PendingRecordZoneChange& change : engine.state().pendingRecordZoneChanges()) {
        if (!context.contains(change)) continue;
        if (change.kind == PendingRecordZoneChange::Kind::saveRecord) {
            if (auto record = buildRecord(change.recordID)) {
                built.insert(change.recordID, *record);
            } else {
                dropped.append(change);
                continue;
            }
        }
        kept.append(change);
    }
    // Saves that cannot be built (a project gone, a file no longer there, a name not ours) are dropped.
    if (!dropped.isEmpty()) engine.removePendingRecordZoneChanges(dropped);
    return RecordZoneChangeBatch::make(kept, [&built](const RecordID& id) -> std::optional<Record> {
        auto it = built.constFind(id);
        if (it == built.constEnd()) return std::nullopt;
        return *it;
    });
}

} // namespace brisma
