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
    const quint64 generation = m_generation;
    if (!m_state.hasPendingChanges()) return finished({});
    deliver(WillSendChanges{});
    if (!alive(generation)) return;
    sendZoneChanges();
}

void SyncEngine::sendZoneChanges() {
    const QList<PendingDatabaseChange> changes = m_state.pendingDatabaseChanges();
    if (changes.isEmpty()) return sendNextBatch({}, false);
    auto sent = std::make_shared<SentDatabaseChanges>();
    auto waiting = std::make_shared<int>(int(changes.size()));
    const quint64 generation = m_generation;
    QPointer<SyncEngine> self(this);
    for (const PendingDatabaseChange& change : changes) {
        const QString path = CouchConnection::encode(m_config.container->databaseName(change.zoneName));
        auto answered = [self, generation, change, sent, waiting](const CouchAnswer& a) {
            if (!self || !self->alive(generation)) return;
            const bool save = change.kind == PendingDatabaseChange::Kind::saveZone;
            // An existing database is a saved zone (412); a missing one a deleted zone (404).
            const bool ok = a.ok() || (save ? a.status == 412 : a.status == 404);
            if (ok) {
                self->m_state.remove(QList{change});
                if (save) {
                    self->m_state.addZone(change.zoneName);
                    sent->savedZones.append(change.zoneName);
                } else {
                    self->m_state.forgetZone(change.zoneName);
                    sent->deletedZones.append(change.zoneName);
                }
            } else {
                const SyncError error = a.error(false);
                if (save) sent->failedZoneSaves.append({change.zoneName, error});
                if (!self->m_currentError) self->m_currentError = error;
            }
            if (--*waiting > 0) return;
            self->deliver(*sent);
            if (!self->alive(generation)) return;
            self->saveState();
            if (!self->alive(generation)) return;
            // Records wait for their zone.
            if (self->m_currentError) return self->finished(self->m_currentError);
            self->sendNextBatch({}, true);
        };
        if (change.kind == PendingDatabaseChange::Kind::saveZone) {
            // Only server admins may create databases; a member's zone is saved when it exists already.
            QPointer<CouchConnection> link(m_connection);
            m_connection->put(path, {}, QJsonObject{}, [link, path, answered](const CouchAnswer& a) {
                if (!link) return;
                if (a.status != 401 && a.status != 403) return answered(a);
                link->get(path, {}, [answered, a](const CouchAnswer& existing) { answered(existing.ok() ? existing : a); });
            });
        } else
            m_connection->remove(path, answered);
    }
}

void SyncEngine::sendNextBatch(QList<PendingRecordZoneChange> tried, bool sentAny) {
    const quint64 generation = m_generation;
    auto finish = [this, generation, sentAny] {
        deliver(DidSendChanges{});
        if (!alive(generation)) return;
        const SyncError error = m_currentError;
        finished(error);
        if (!alive(generation)) return;
        if (sentAny) scheduleFetch(0);
        // Changes the delegate put back (after a conflict, say) go out with the next send; when sends keep
        // changing nothing, each waits longer than the one before.
        m_fruitlessSends = (sentAny || !m_state.hasPendingChanges()) ? 0 : m_fruitlessSends + 1;
        if (error || !m_state.hasPendingChanges()) return;
        if (m_fruitlessSends > 0 && m_failures == 0)
            m_sendTimer.start(backOff(m_fruitlessSends)); // also later than a send asked for meanwhile
        else
            scheduleSend(m_failures > 0 ? retryDelay() : m_config.timing.sendDelayMs);
    };
    const auto batch = m_config.delegate->nextRecordZoneChangeBatch(SendChangesContext{tried}, *this);
    if (!alive(generation)) return;
    if (!batch || (batch->recordsToSave.isEmpty() && batch->recordIDsToDelete.isEmpty())) return finish();

    auto progress = std::make_shared<BatchProgress>();
    progress->waiting = int(batch->recordsToSave.size() + batch->recordIDsToDelete.size());
    QList<PendingRecordZoneChange> batchChanges;
    for (const Record& r : batch->recordsToSave) batchChanges.append(PendingRecordZoneChange::save(r.id()));
    for (const RecordID& id : batch->recordIDsToDelete) batchChanges.append(PendingRecordZoneChange::remove(id));
    tried += batchChanges;
    m_inFlight = batchChanges;
    m_addedInFlight.clear();

    QPointer<SyncEngine> self(this);
    auto oneDone = [self, generation, progress, tried, sentAny] {
        if (!self || !self->alive(generation) || --progress->waiting > 0) return;
        if (progress->firstTransient && !self->m_currentError) self->m_currentError = progress->firstTransient;
        self->sentBatch(tried, progress->sent, progress->settled, sentAny);
    };
    for (const Record& record : batch->recordsToSave) {
        const QString database = m_config.container->databaseName(record.id().zoneName);
        saveRecord(m_connection, database, record, [self, generation, record, progress, oneDone](SaveOutcome outcome) {
            if (!self || !self->alive(generation)) return;
            const auto change = PendingRecordZoneChange::save(record.id());
            if (outcome.saved) {
                self->m_state.setOwnRevision(record.id(), outcome.saved->changeTag());
                progress->sent.savedRecords.append(*outcome.saved);
                progress->settled.append(change);
            } else {
                progress->sent.failedRecordSaves.append({record, outcome.error, outcome.serverRecord});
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
        const QString database = m_config.container->databaseName(id.zoneName);
        deleteRecord(m_connection, database, id, [self, generation, id, progress, oneDone](DeleteOutcome outcome) {
            if (!self || !self->alive(generation)) return;
            const auto change = PendingRecordZoneChange::remove(id);
            if (!outcome.error) {
                if (!outcome.tombstoneRevision.isEmpty()) self->m_state.setOwnRevision(id, outcome.tombstoneRevision);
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
    const quint64 generation = m_generation;
    // A change added again while its request ran is newer than what went out, so it stays pending.
    QList<PendingRecordZoneChange> leaving;
    for (const auto& change : settled)
        if (!m_addedInFlight.contains(change)) leaving.append(change);
    m_state.remove(leaving);
    m_inFlight.clear();
    m_addedInFlight.clear();
    deliver(sent);
    if (!alive(generation)) return;
    saveState();
    if (!alive(generation)) return;
    const bool progressed = !sent.savedRecords.isEmpty() || !sent.deletedRecordIDs.isEmpty();
    if (m_currentError.isTransient() && !progressed) {
        // The server is not answering: leave the rest for the retry.
        deliver(DidSendChanges{});
        if (!alive(generation)) return;
        return finished(m_currentError);
    }
    // Only a send that changed something on the server is followed by a fetch.
    sendNextBatch(tried, sentAny || progressed);
}

} // namespace brisma::sync
