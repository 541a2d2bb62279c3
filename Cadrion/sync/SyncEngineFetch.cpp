// Fetching: every known zone's change feed from its token, a page at a time, each page's documents
// turned into records with their assets downloaded and handed over before the token moves on.
#include "Cadrion/sync/CouchDocuments.h"
#include "Cadrion/sync/SyncEngine.h"

#include <QJsonArray>
#include <memory>

namespace brisma::sync {

namespace {

// Also the mark of a full page, which makes the fetch ask the same zone again.
constexpr int kChangesPage = 100;

QString sinceQuery(const QJsonValue& token) {
    // Cast to an integer because QString::number() on a double keeps six digits: 1234567 would go
    // out as 1.23457e+06.
    if (token.isDouble()) return QString::number(qint64(token.toDouble()));
    if (token.isString()) return CouchConnection::encode(token.toString());
    return QStringLiteral("0");
}

// Collects one page's records while their assets download.
struct PageFill {
    QList<std::optional<Record>> records;
    QList<DeletedRecord> deletions;
    QList<RecordID> echoes; // our own writes coming back
    int waiting = 0;
    SyncError failure;
};

} // namespace

void SyncEngine::runFetch() {
    const quint64 generation = generation_;
    deliver(WillFetchChanges{});
    if (!alive(generation)) return;
    fetchZone(0);
}

// Reads one page of the zone at `index` and goes on from the answer: the same index after a full
// page, the next one otherwise. An index past the end closes the fetch; failures jump there, so
// DidFetchChanges follows them too and the remaining zones wait for the next fetch.
void SyncEngine::fetchZone(int index) {
    const quint64 generation = generation_;
    if (index >= state_.zones().size()) {
        deliver(DidFetchChanges{});
        if (!alive(generation)) return;
        // Copied because finished() may start the next operation, which clears currentError_.
        const SyncError error = currentError_;
        finished(error);
        if (alive(generation) && !error) startLongPoll();
        return;
    }
    const QString zone = state_.zones()[index];
    const QString database = config_.container->databaseName(zone);
    const QString query = QStringLiteral("include_docs=true&limit=%1&since=%2")
                              .arg(kChangesPage)
                              .arg(sinceQuery(state_.changeToken(zone)));
    QPointer<SyncEngine> self(this);
    connection_->get(CouchConnection::encode(database) + QStringLiteral("/_changes"), query,
                      [self, generation, index, zone, database](const CouchAnswer& answer) {
        if (!self || !self->alive(generation)) return;
        if (answer.status == 404) {
            // The zone's database was deleted on the server.
            self->state_.forgetZone(zone);
            self->deliver(FetchedDatabaseChanges{{zone}});
            if (!self->alive(generation)) return;
            self->saveState();
            if (!self->alive(generation)) return;
            // With the zone out of the list, the next one has moved into its index: of A and B, B
            // is now at 0. If it is still listed, going on keeps the fetch from asking for the
            // missing database forever.
            return self->fetchZone(self->state_.zones().indexOf(zone) >= 0 ? index + 1 : index);
        }
        auto page = answer.ok() ? couch::parseChanges(answer.body) : std::nullopt;
        if (!page) {
            self->currentError_ = answer.ok() ? SyncError::of(SyncError::serverRejectedRequest) : answer.error(false);
            return self->fetchZone(int(self->state_.zones().size()));
        }
        auto fill = std::make_shared<PageFill>();
        // Counted on the raw answer, so entries the parser may leave out do not make a full page
        // look like the last.
        const bool full = int(answer.body.value("results").toArray().size()) >= kChangesPage;
        auto commit = [self, generation, index, zone, fill, page = *page, full] {
            if (!self || !self->alive(generation)) return;
            // Nothing is delivered and the token stays, so the next fetch reads this page again.
            if (fill->failure) {
                self->currentError_ = fill->failure;
                return self->fetchZone(int(self->state_.zones().size()));
            }
            FetchedRecordZoneChanges changes;
            for (const auto& record : fill->records)
                if (record) changes.modifications.append(*record);
            changes.deletions = fill->deletions;
            if (!changes.modifications.isEmpty() || !changes.deletions.isEmpty()) {
                self->deliver(changes);
                if (!self->alive(generation)) return;
            }
            for (const RecordID& id : fill->echoes) self->state_.clearOwnRevision(id);
            // Moves only after the delivery: if the delegate stops the engine while handling the
            // page, the page comes again after the next start. A page of nothing but echoes still
            // moves it.
            self->state_.setChangeToken(zone, page.lastSequence);
            self->saveState();
            if (!self->alive(generation)) return;
            self->fetchZone(full ? index : index + 1);
        };
        fill->waiting = 1; // released below, once every download has been asked for
        for (const couch::Change& change : page->changes) {
            const RecordID id{zone, change.id};
            // A noted revision means the engine wrote this record. If the feed shows the same one,
            // there is nothing to hand over; a different one goes through as a foreign change.
            // Both drop the note once the page is committed.
            const QString own = self->state_.ownRevision(id);
            if (!own.isEmpty()) {
                fill->echoes.append(id);
                if (own == change.revision) continue;
            }
            if (change.deleted) {
                fill->deletions.append({id, change.recordType});
                continue;
            }
            auto record = couch::recordFromDocument(zone, change.document);
            if (!record) continue;
            const int slot = int(fill->records.size());
            fill->records.append(std::nullopt);
            ++fill->waiting;
            self->downloads_.fill(self->connection_, database, *record, couch::attachmentNames(change.document),
                                   [fill, slot, commit](Record filled, SyncError error) {
                // An attachment gone since the feed was read belongs to a newer change, which comes later.
                if (error && error.code != SyncError::unknownItem && !fill->failure) fill->failure = error;
                fill->records[slot] = std::move(filled);
                if (--fill->waiting == 0) commit();
            });
        }
        // Takes back the 1 set before the loop, which kept a download that answered at once from
        // committing a half-read page. A page of only deletions and echoes commits here.
        if (--fill->waiting == 0) commit();
    });
}

void SyncEngine::startLongPoll() {
    // One poll at a time, on the first zone's feed; the fetch it sets off goes through all the
    // zones.
    if (!running_ || longPoll_ || state_.zones().isEmpty()) return;
    const QString zone = state_.zones().first();
    const QJsonValue token = state_.changeToken(zone);
    // stop() resets longPoll_ but not the counter, so a late answer from before a restart cannot
    // match a newer poll.
    const quint64 poll = ++longPollCounter_;
    longPoll_ = poll;
    const QString query = QStringLiteral("feed=longpoll&limit=1&timeout=%1&since=%2")
                              .arg(config_.timing.longPollMs)
                              .arg(sinceQuery(token));
    QPointer<SyncEngine> self(this);
    connection_->get(CouchConnection::encode(config_.container->databaseName(zone)) + QStringLiteral("/_changes"),
                      query, [self, poll](const CouchAnswer& answer) {
        if (!self || !self->running_ || self->longPoll_ != poll) return;
        self->longPoll_ = 0;
        // The zone's database is gone: a fetch finds that out and tells the delegate.
        if (answer.status == 404) return self->enqueue(Operation::fetch, {});
        const auto page = answer.ok() ? couch::parseChanges(answer.body) : std::nullopt;
        if (!page) {
            // Shares the failure count, and so the back-off, with fetches and sends.
            ++self->failures_;
            return self->longPollRetry_.start(self->retryDelay());
        }
        if (page->changes.isEmpty()) return self->startLongPoll();
        self->enqueue(Operation::fetch, {});
    }, config_.timing.longPollMs + 15000);
}

} // namespace brisma::sync
