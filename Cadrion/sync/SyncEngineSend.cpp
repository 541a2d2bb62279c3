// Sending: zone saves and deletions first, then batches of record changes that the delegate builds,
// each batch's saves and deletions in flight together, reported in one event.
#include "Cadrion/sync/RecordWrites.h"
#include "Cadrion/sync/SyncEngine.h"

#include <memory>

namespace brisma::sync {

namespace {

struct BatchProgress {
    SentRecordZoneChanges sent;
    QList<PendingRecordZoneChange> settled; // leave the pending list: sent, or failed for good
    int waiting = 0;
    SyncError firstTransient;
};

} // namespace

void SyncEngine::runSend() {
    const quint64 generation = generation_;
    if (!state_.hasPendingChanges()) return finished({});
    deliver(WillSendChanges{});
    if (!alive(generation)) return;
    sendZoneChanges();
}

void SyncEngine::sendZoneChanges() {
    const QList<PendingDatabaseChange> changes = state_.pendingDatabaseChanges();
    if (changes.isEmpty()) return sendNextBatch({}, false);
    auto sent = std::make_shared<SentDatabaseChanges>();
    auto waiting = std::make_shared<int>(int(changes.size()));
    const quint64 generation = generation_;
    QPointer<SyncEngine> self(this);
    for (const PendingDatabaseChange& change : changes) {
        const QString path = CouchConnection::encode(config_.container->databaseName(change.zoneName));
        auto answered = [self, generation, change, sent, waiting](const CouchAnswer& a) {
            if (!self || !self->alive(generation)) return;
            const bool save = change.kind == PendingDatabaseChange::Kind::saveZone;
            // An existing database is a saved zone (412); a missing one a deleted zone (404).
            const bool ok = a.ok() || (save ? a.status == 412 : a.status == 404);
            if (ok) {
                self->state_.remove(QList{change});
                if (save) {
                    self->state_.addZone(change.zoneName);
                    sent->savedZones.append(change.zoneName);
                } else {
                    self->state_.forgetZone(change.zoneName);
                    sent->deletedZones.append(change.zoneName);
                }
            } else {
                const SyncError error = a.error(false);
                if (save) sent->failedZoneSaves.append({change.zoneName, error});
                if (!self->currentError_) self->currentError_ = error;
            }
            if (--*waiting > 0) return;
            self->deliver(*sent);
            if (!self->alive(generation)) return;
            self->saveState();
            if (!self->alive(generation)) return;
            // Records wait for their zone.
            if (self->currentError_) return self->finished(self->currentError_);
            self->sendNextBatch({}, true);
        };
        if (change.kind == PendingDatabaseChange::Kind::saveZone) {
            // Only server admins may create databases; a member's zone is saved when it exists already.
            QPointer<CouchConnection> link(connection_);
            connection_->put(path, {}, QJsonObject{}, [link, path, answered](const CouchAnswer& a) {
                if (!link) return;
                if (a.status != 401 && a.status != 403) return answered(a);
                link->get(path, {}, [answered, a](const CouchAnswer& existing) { answered(existing.ok() ? existing : a); });
            });
        } else
            connection_->remove(path, answered);
    }
}

void SyncEngine::sendNextBatch(QList<PendingRecordZoneChange> tried, bool sentAny) {
    const quint64 generation = generation_;
    auto finish = [this, generation, sentAny] {
        deliver(DidSendChanges{});
        if (!alive(generation)) return;
        const SyncError error = currentError_;
        finished(error);
        if (!alive(generation)) return;
        if (sentAny) scheduleFetch(0);
        // Changes the delegate put back (after a conflict, say) go out with the next send; when sends keep
        // changing nothing, each waits longer than the one before.
        fruitlessSends_ = (sentAny || !state_.hasPendingChanges()) ? 0 : fruitlessSends_ + 1;
        if (error || !state_.hasPendingChanges()) return;
        if (fruitlessSends_ > 0 && failures_ == 0)
            sendTimer_.start(backOff(fruitlessSends_)); // also later than a send asked for meanwhile
        else
            scheduleSend(failures_ > 0 ? retryDelay() : config_.timing.sendDelayMs);
    };
    const auto batch = config_.delegate->nextRecordZoneChangeBatch(SendChangesContext{tried}, *this);
    if (!alive(generation)) return;
    if (!batch || (batch->recordsToSave.isEmpty() && batch->recordIDsToDelete.isEmpty())) return finish();

    auto progress = std::make_shared<BatchProgress>();
    progress->waiting = int(batch->recordsToSave.size() + batch->recordIDsToDelete.size());
    QList<PendingRecordZoneChange> batchChanges;
    for (const Record& r : batch->recordsToSave) batchChanges.append(PendingRecordZoneChange::save(r.id()));
    for (const RecordID& id : batch->recordIDsToDelete) batchChanges.append(PendingRecordZoneChange::remove(id));
    tried += batchChanges;
    inFlight_ = batchChanges;
    addedInFlight_.clear();

    QPointer<SyncEngine> self(this);
    auto oneDone = [self, generation, progress, tried, sentAny] {
        if (!self || !self->alive(generation) || --progress->waiting > 0) return;
        if (progress->firstTransient && !self->currentError_) self->currentError_ = progress->firstTransient;
        self->sentBatch(tried, progress->sent, progress->settled, sentAny);
    };
    for (const Record& record : batch->recordsToSave) {
        const QString database = config_.container->databaseName(record.id().zoneName);
        saveRecord(connection_, database, record, [self, generation, record, progress, oneDone](SaveOutcome outcome) {
            if (!self || !self->alive(generation)) return;
            const auto change = PendingRecordZoneChange::save(record.id());
            if (outcome.saved) {
                self->state_.setOwnRevision(record.id(), outcome.saved->changeTag());
                progress->sent.savedRecords.append(*outcome.saved);
                progress->settled.append(change);
            } else {
                progress->sent.failedRecordSaves.append({record, outcome.error, outcome.serverRecord});
                // The zone is gone or new: its token counts another database's changes. Like a fetch that
                // finds it gone, the engine forgets it until it is saved again, then reads it from its start.
                if (outcome.error.code == SyncError::zoneNotFound) self->state_.forgetZone(record.id().zoneName);
                if (outcome.error.isTransient()) {
                    if (!progress->firstTransient) progress->firstTransient = outcome.error;
                } else {
                    progress->settled.append(change);
                }
            }
            oneDone();
        });
    }
    for (const RecordID& id : batch->recordIDsToDelete) {
        const QString database = config_.container->databaseName(id.zoneName);
        deleteRecord(connection_, database, id, [self, generation, id, progress, oneDone](DeleteOutcome outcome) {
            if (!self || !self->alive(generation)) return;
            const auto change = PendingRecordZoneChange::remove(id);
            if (!outcome.error) {
                if (!outcome.tombstoneRevision.isEmpty()) self->state_.setOwnRevision(id, outcome.tombstoneRevision);
                progress->sent.deletedRecordIDs.append(id);
                progress->settled.append(change);
            } else {
                progress->sent.failedRecordDeletes.append({id, outcome.error});
                if (outcome.error.isTransient()) {
                    if (!progress->firstTransient) progress->firstTransient = outcome.error;
                } else {
                    progress->settled.append(change);
                }
            }
            oneDone();
        });
    }
}

void SyncEngine::sentBatch(const QList<PendingRecordZoneChange>& tried, const SentRecordZoneChanges& sent,
                           const QList<PendingRecordZoneChange>& settled, bool sentAny) {
    const quint64 generation = generation_;
    // A change added again while its request ran is newer than what went out, so it stays pending.
    QList<PendingRecordZoneChange> leaving;
    for (const auto& change : settled)
        if (!addedInFlight_.contains(change)) leaving.append(change);
    state_.remove(leaving);
    inFlight_.clear();
    addedInFlight_.clear();
    deliver(sent);
    if (!alive(generation)) return;
    saveState();
    if (!alive(generation)) return;
    const bool progressed = !sent.savedRecords.isEmpty() || !sent.deletedRecordIDs.isEmpty();
    if (currentError_.isTransient() && !progressed) {
        // The server is not answering: leave the rest for the retry.
        deliver(DidSendChanges{});
        if (!alive(generation)) return;
        return finished(currentError_);
    }
    // Only a send that changed something on the server is followed by a fetch.
    sendNextBatch(tried, sentAny || progressed);
}

} // namespace brisma::sync
