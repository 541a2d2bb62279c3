// Bringing back the projects the server has and this device lacks: each is shown at once with its
// document and thumbnail, and counted until its full record, recording included, arrives through the
// engine's fetch.
#include "Cadrion/store/FileTools.h"
#include "Cadrion/sync/CloudSync.h"

#include <QDir>
#include <QFileInfo>

namespace brisma {

using namespace sync;

void CloudSync::restoreMissingProjects(std::function<void()> done) {
    QPointer<CloudSync> self(this);
    searchRestorePage(std::make_shared<QList<Record>>(), std::nullopt, [self, done](QList<Record> records) {
        if (!self) return;
        self->restoreGathered(records);
        done();
    });
}

// Pages until no cursor comes back; a failed page, first or later, counts as an empty zone.
void CloudSync::searchRestorePage(std::shared_ptr<QList<Record>> gathered, std::optional<QString> cursor,
                                  std::function<void(QList<Record>)> done) {
    QPointer<CloudSync> self(this);
    backend_->queryRecords(zoneName(), RecordNames::kProject, {QStringLiteral("json"), QStringLiteral("thumb")},
                            kRestorePage, cursor,
                            [self, gathered, done](std::optional<QueryPage> page, SyncError error) {
        if (!self) return;
        if (!page || error) return done({});
        *gathered += page->records;
        if (!page->cursor) return done(*gathered);
        self->searchRestorePage(gathered, page->cursor, done);
    });
}

void CloudSync::restoreGathered(const QList<Record>& records) {
    QSet<QUuid> restored;
    for (const Record& record : records) {
        const auto uuid = RecordNames::projectID(record.id().recordName);
        if (!uuid) continue;
        if (QFileInfo::exists(projectFolder(*uuid) + u'/' + CadrionProject::kRecordingFile)) continue; // here already
        if (restoreProject(record)) restored.insert(*uuid);
    }
    restoreIDs_ = restored;
    if (records.isEmpty())
        setRestoreThenIdle(CloudSyncRestore::nothingFound(), kNothingFoundMs);
    else if (restored.isEmpty())
        setRestore(CloudSyncRestore::idle());
    else
        setRestore(CloudSyncRestore::restoring(0, int(restored.size())));
}

bool CloudSync::restoreProject(const Record& record) {
    const auto uuid = RecordNames::projectID(record.id().recordName);
    if (!uuid || projectsFolder_.isEmpty()) return false;
    const auto json = record.bytes(QStringLiteral("json"));
    if (!json) return false;
    const auto project = CadrionProject::fromJson(*json);
    if (!project) return false;

    const QString folder = projectFolder(*uuid);
    QDir().mkpath(folder);
    if (const auto thumb = record.asset(QStringLiteral("thumb"))) replaceThumbnail(thumb->filePath, folder);
    files::writeAtomically(folder + QStringLiteral("/project.json"), *json);
    rememberSystemFields(record);
    if (store_) {
        store_->addDownloading(*uuid);
        store_->applyRemote(*project);
    }
    return true;
}

void CloudSync::restoredProjectArrived(const QUuid& id) {
    if (!restoreIDs_.remove(id)) return;
    if (restore_.kind != CloudSyncRestore::Kind::restoring) return;
    if (!restoreIDs_.isEmpty())
        setRestore(CloudSyncRestore::restoring(restore_.done + 1, restore_.total));
    else
        setRestoreThenIdle(CloudSyncRestore::finished(restore_.total), kFinishedMs);
}

// The wait only clears the value it was started for; a newer progress stays.
void CloudSync::setRestoreThenIdle(const CloudSyncRestore& restore, int ms) {
    setRestore(restore);
    QPointer<CloudSync> self(this);
    const CloudSyncRestore::Kind kind = restore.kind;
    timer_(ms, [self, kind] {
        if (self && self->restore_.kind == kind) self->setRestore(CloudSyncRestore::idle());
    });
}

} // namespace brisma
