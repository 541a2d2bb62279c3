/*
 * Drives a real sync engine against a server and keeps what it reports, so that a test can check
 * the outcome afterwards. A test queues a record with save, then waits in sendNow or fetchNow
 * while the engine calls back into the delegate. The delegate answers requests for changes from
 * its record map and appends events to one list, which the query methods filter afresh on each
 * call. The last state recorded there can be given to a new Client, which then starts as after a
 * restart.
 */
#pragma once

// One client of the test server: a container, an engine and a delegate that records every event and
// sends the records it was given.

#include "Cadrion/sync/SyncEngine.h"
#include "sync/PouchServer.h"

#include <QFile>
#include <QMap>
#include <QTemporaryDir>
#include <memory>

namespace brisma::sync::testing {

inline const QString kZone = QStringLiteral("Projects");

inline RecordID rid(const QString& name) { return {kZone, name}; }

class RecordingDelegate : public SyncEngineDelegate {
public:
    QList<SyncEvent> events;
    QMap<RecordID, Record> records; // what the provider gives

    // Runs after each event is recorded, as a delegate's own handling would.
    std::function<void(const SyncEvent&, SyncEngineApi&)> onEvent;

    // The event is stored before onEvent runs, so the callback already finds it at the end of
    // events.
    void handleEvent(const SyncEvent& event, SyncEngineApi& engine) override {
        events.append(event);
        if (onEvent) onEvent(event, engine);
    }
    // Offers the pending changes that the send's context covers, in the order the state lists
    // them. An id with no entry in records yields nullopt instead of a record, so a test can queue
    // a save whose record is gone.
    std::optional<RecordZoneChangeBatch> nextRecordZoneChangeBatch(const SendChangesContext& context,
                                                                   SyncEngineApi& engine) override {
        QList<PendingRecordZoneChange> changes;
        for (const auto& c : engine.state().pendingRecordZoneChanges())
            if (context.contains(c)) changes.append(c);
        return RecordZoneChangeBatch::make(changes, [this](const RecordID& id) -> std::optional<Record> {
            if (!records.contains(id)) return std::nullopt;
            return records.value(id);
        });
    }

    // Copies the events of one type, in order of arrival.
    template <class E> QList<E> all() const {
        QList<E> out;
        for (const auto& e : events)
            if (const E* x = std::get_if<E>(&e)) out.append(*x);
        return out;
    }
    QList<Record> fetched() const {
        QList<Record> out;
        for (const auto& e : all<FetchedRecordZoneChanges>()) out += e.modifications;
        return out;
    }
    QList<DeletedRecord> deletions() const {
        QList<DeletedRecord> out;
        for (const auto& e : all<FetchedRecordZoneChanges>()) out += e.deletions;
        return out;
    }
    // Joins the saves of all send events without removing duplicates: events that saved [x] and
    // then [x, y] give x, x, y.
    QList<Record> saved() const {
        QList<Record> out;
        for (const auto& e : all<SentRecordZoneChanges>()) out += e.savedRecords;
        return out;
    }
    QList<FailedRecordSave> failedSaves() const {
        QList<FailedRecordSave> out;
        for (const auto& e : all<SentRecordZoneChanges>()) out += e.failedRecordSaves;
        return out;
    }
    std::optional<StateSerialization> lastState() const {
        const auto updates = all<StateUpdate>();
        if (updates.isEmpty()) return std::nullopt;
        return updates.last().serialization;
    }
};

// Short delays, in milliseconds, keep sends and retries well within a test's waits.
inline SyncEngine::Timing fastTiming() {
    SyncEngine::Timing t;
    t.sendDelayMs = 20;
    t.retryBaseMs = 50;
    t.retryMaximumMs = 400;
    t.longPollMs = 2000;
    return t;
}

struct Client {
    explicit Client(const QString& server, std::optional<StateSerialization> state = std::nullopt,
                    const QString& container = QStringLiteral("iCloud.com.brisma.app"))
        : container(std::make_shared<SyncContainer>(container, SyncAccount::make(server, {}), nullptr)) {
        // The parameter hides the member of the same name here, hence this->container below.
        SyncEngine::Configuration config;
        config.container = this->container;
        config.state = std::move(state);
        config.delegate = &delegate;
        config.cacheFolder = cache.path();
        config.timing = fastTiming();
        engine = std::make_unique<SyncEngine>(config);
    }
    // Queues the record's save and gives it to the provider.
    void save(const Record& record) {
        // The record goes in before its change is queued, so the provider has it whenever the
        // engine asks.
        delegate.records.insert(record.id(), record);
        engine->addPendingRecordZoneChanges({PendingRecordZoneChange::save(record.id())});
    }
    // True means the send completed within the wait, not that it succeeded: the error is dropped,
    // and failures are read from the delegate's events.
    bool sendNow() {
        bool done = false;
        engine->sendChanges([&](SyncError) { done = true; });
        return waitUntil([&] { return done; });
    }
    bool fetchNow() {
        bool done = false;
        engine->fetchChanges([&](SyncError) { done = true; });
        return waitUntil([&] { return done; });
    }
    // Looks at queued changes only; a fetch may still be running.
    bool idle() const { return !engine->state().hasPendingChanges(); }

    QTemporaryDir cache;
    std::shared_ptr<SyncContainer> container;
    RecordingDelegate delegate;
    // Declared last, so it is destroyed first, while the delegate it points to and the cache
    // folder still exist.
    std::unique_ptr<SyncEngine> engine;
};

} // namespace brisma::sync::testing
