// What the controller does with the engine's events.
#include "Cadrion/store/FileTools.h"
#include "Cadrion/model/LinuxWording.h"
#include "Cadrion/sync/CloudSync.h"

#include <QFile>
#include <QJsonDocument>

namespace brisma {

using namespace sync;

namespace {
// Joins one lambda per event type into a single visitor; an event type without a handler does not
// compile.
template <class... F> struct Overloaded : F... { using F::operator()...; };
template <class... F> Overloaded(F...) -> Overloaded<F...>;

PendingDatabaseChange zoneSave() { return {PendingDatabaseChange::Kind::saveZone, CloudSync::zoneName()}; }
} // namespace

void CloudSync::handleEvent(const SyncEvent& event, SyncEngineApi& engine) {
    if (!isCurrent(engine)) return; // a stopped or replaced engine speaks no more
    // A missing account outlasts the start of a fetch or send, while a failure shown earlier gives
    // way to syncing.
    const auto begins = [this] {
        if (!(status_ == CloudSyncStatus::noAccount())) setStatus(CloudSyncStatus::syncing());
    };
    // Only syncing turns into up to date, so a failure that handleSent() set during a send is
    // still shown after its DidSendChanges.
    const auto ends = [this] {
        if (status_ == CloudSyncStatus::syncing()) setStatus(CloudSyncStatus::upToDate());
    };
    std::visit(Overloaded{
        [&](const StateUpdate& update) {
            files::writeAtomically(stateFilePath(), QJsonDocument(update.serialization.data).toJson(QJsonDocument::Compact));
        },
        [&](const AccountChange& change) {
            switch (change.kind) {
            case AccountChange::Kind::signIn:
                // The zone is queued before the records that live in it; enqueueAllProjects() adds
                // project records only, no media.
                engine.addPendingDatabaseChanges({zoneSave()});
                enqueueAllProjects();
                setStatus(CloudSyncStatus::syncing());
                break;
            case AccountChange::Kind::signOut: setStatus(CloudSyncStatus::noAccount()); break;
            case AccountChange::Kind::switchAccounts:
                // The saved state belongs to the former account, so it goes before start() runs.
                // `engine` is not used after dropEngine().
                QFile::remove(stateFilePath());
                dropEngine();
                start();
                break;
            }
        },
        [&](const FetchedDatabaseChanges& changes) {
            if (changes.deletedZones.contains(zoneName())) refillZone(engine);
        },
        [&](const FetchedRecordZoneChanges& fetched) { handleFetched(fetched); },
        [&](const SentRecordZoneChanges& sent) { handleSent(sent, engine); },
        [&](const SentDatabaseChanges&) {},
        [&](const WillFetchChanges&) { begins(); },
        [&](const DidFetchChanges&) { ends(); },
        [&](const WillSendChanges&) { begins(); },
        [&](const DidSendChanges&) { ends(); },
    }, event);
}

// Changed records first, in the engine's order, then deletions.
void CloudSync::handleFetched(const FetchedRecordZoneChanges& fetched) {
    for (const Record& record : fetched.modifications) {
        if (record.recordType() == RecordNames::kProject)
            applyFetchedProject(record);
        else if (record.recordType() == RecordNames::kMedia)
            applyFetchedMedia(record);
    }
    for (const DeletedRecord& deleted : fetched.deletions) {
        // The name alone decides here: one that is no project ID is tried as a media name, and
        // applyDeletedMedia() ignores it when it does not parse.
        if (const auto uuid = RecordNames::projectID(deleted.recordID.recordName)) {
            if (store_) store_->applyRemoteDeletion(*uuid);
        } else {
            applyDeletedMedia(deleted.recordID);
        }
    }
}

void CloudSync::handleSent(const SentRecordZoneChanges& sent, SyncEngineApi& engine) {
    // A confirmed project save leaves its system fields and background name in the sidecar, where
    // the next buildRecord() finds them; media names are passed over.
    for (const Record& record : sent.savedRecords) rememberSystemFields(record);
    QList<PendingRecordZoneChange> requeue;
    bool zoneMissing = false;
    for (const FailedRecordSave& failure : sent.failedRecordSaves) {
        const RecordID& id = failure.record.id();
        const bool media = parseMediaRecordName(id).has_value();
        if (media && failure.error.code == SyncError::serverRecordChanged) continue; // a media file is never updated
        if (failure.error.isTransient()) continue; // the engine keeps it
        switch (failure.error.code) {
        // The server has no such record. Without the remembered system fields buildRecord() makes
        // a new one, with the recording and background again if their files exist. Media keep no
        // system fields and are just queued.
        case SyncError::unknownItem:
            if (const auto uuid = RecordNames::projectID(id.recordName)) {
                Sidecar sidecar = loadSidecar(*uuid);
                sidecar.systemFields.reset();
                writeSidecar(sidecar, *uuid);
            }
            requeue.append(PendingRecordZoneChange::save(id));
            break;
        // With the server's system fields remembered, the retry builds on the server's revision
        // and sets this device's JSON on top, so the local project wins.
        case SyncError::serverRecordChanged:
            if (failure.serverRecord) rememberSystemFields(*failure.serverRecord);
            requeue.append(PendingRecordZoneChange::save(id));
            break;
        case SyncError::quotaExceeded: setStatus(CloudSyncStatus::failed(LinuxWording::syncStorageFull())); break;
        case SyncError::zoneNotFound:
            requeue.append(PendingRecordZoneChange::save(id));
            zoneMissing = true;
            break;
        default: setStatus(CloudSyncStatus::failed(failure.error.message)); break;
        }
    }
    if (!requeue.isEmpty()) engine.addPendingRecordZoneChanges(requeue);
    // Done once after the loop, however many saves failed: it empties the sidecars, which the
    // cases above may still write.
    if (zoneMissing) refillZone(engine);
}

// The zone is gone on the server, or was made anew there (by another device that found it gone): it holds
// nothing of ours, so it is saved and everything goes again, this device's other projects too.
void CloudSync::refillZone(SyncEngineApi& engine) {
    engine.addPendingDatabaseChanges({zoneSave()});
    // Empties the sidecars before queueing, so projects are built as new records and their media
    // count as unsent.
    enqueueEverythingAgain();
}

} // namespace brisma
