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
    m_backend->queryRecords(zoneName(), RecordNames::kProject, {QStringLiteral("json"), QStringLiteral("thumb")},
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
    m_restoreIDs = restored;
    if (records.isEmpty())
        setRestoreThenIdle(CloudSyncRestore::nothingFound(), kNothingFoundMs);
    else if (restored.isEmpty())
        setRestore(CloudSyncRestore::idle());
    else
        setRestore(CloudSyncRestore::restoring(0, int(restored.size())));
}

bool CloudSync::restoreProject(const Record& record) {
    const auto uuid = RecordNames::projectID(record.id().recordName);
    if (!uuid || m_projectsFolder.isEmpty()) return false;
    const auto json = record.bytes(QStringLiteral("json"));
    if (!json) return false;
    const auto project = CadrionProject::fromJson(*json);
    if (!project) return false;

    const QString folder = projectFolder(*uuid);
    QDir().mkpath(folder);
    if (const auto thumb = record.asset(QStringLiteral("thumb"))) replaceThumbnail(thumb->filePath, folder);
    files::writeAtomically(folder + QStringLiteral("/project.json"), *json);
    rememberSystemFields(record);
    if (m_store) {
        m_store->addDownloading(*uuid);
        m_store->applyRemote(*project);
    }
    return true;
}

void CloudSync::restoredProjectArrived(const QUuid& id) {
    if (!m_restoreIDs.remove(id)) return;
    if (m_restore.kind != CloudSyncRestore::Kind::restoring) return;
    if (!m_restoreIDs.isEmpty())
        setRestore(CloudSyncRestore::restoring(m_restore.done + 1, m_restore.total));
    else
        setRestoreThenIdle(CloudSyncRestore::finished(m_restore.total), kFinishedMs);
}

// The wait only clears the value it was started for; a newer progress stays.
void CloudSync::setRestoreThenIdle(const CloudSyncRestore& restore, int ms) {
    setRestore(restore);
    QPointer<CloudSync> self(this);
    const CloudSyncRestore::Kind kind = restore.kind;
    m_timer(ms, [self, kind] {
        if (self && self->m_restore.kind == kind) self->setRestore(CloudSyncRestore::idle());
    });
}

} // namespace brisma
