#pragma once

// The sync engine: keeps a state of pending zone and record changes and mirrors them to the server of a
// container, and brings the server's changes back. It schedules itself like the platform engine it stands
// in for: a send shortly after changes are added, a fetch when it starts, after a send and when the
// server's change feed reports something; transient failures keep their changes pending and are retried
// with exponential back-off. A save that finds its zone gone or made anew (zoneNotFound) makes the engine
// forget the zone, as a fetch that finds it gone does: once saved again, it is read from its start.
// Nothing happens before start() or after stop().
//
// Lifecycle: made stopped; start() begins; stop() aborts every request and timer: no delegate call and no
// completion handler runs after stop() returns, also not after the engine is destroyed. GUI thread only;
// every delegate call is made on it and runs to its end before the next.

#include "Cadrion/sync/AssetDownloads.h"
#include "Cadrion/sync/SyncContainer.h"
#include "Cadrion/sync/SyncEngineApi.h"
#include "Cadrion/sync/SyncEngineDelegate.h"
#include "Cadrion/sync/SyncEngineState.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <optional>

namespace brisma::sync {

class SyncEngine : public QObject, public SyncEngineApi {
    Q_OBJECT
public:
    struct Timing {
        int sendDelayMs = 1000;    // after changes are added
        int retryBaseMs = 1000;    // first pause after a transient failure, doubled each time
        int retryMaximumMs = 60000;
        int longPollMs = 25000;    // how long the change feed may wait for news
    };
    struct Configuration {
        std::shared_ptr<SyncContainer> container;
        std::optional<StateSerialization> state; // none: a new state
        SyncEngineDelegate* delegate = nullptr; // outlives the engine
        QString cacheFolder;                    // downloads live here until their records go
        Timing timing;
    };

    explicit SyncEngine(Configuration configuration, QObject* parent = nullptr);
    ~SyncEngine() override;

    void start() override;
    void stop() override;
    bool isRunning() const { return running_; }

    const SyncEngineState& state() const override { return state_; }
    void addPendingDatabaseChanges(const QList<PendingDatabaseChange>& changes) override;
    void addPendingRecordZoneChanges(const QList<PendingRecordZoneChange>& changes) override;
    void removePendingRecordZoneChanges(const QList<PendingRecordZoneChange>& changes) override;

    // One fetch or send now (after those already under way); `done` gets the first failure, or none.
    // While stopped they do nothing; a stop drops their handlers.
    void fetchChanges(Done done = {}) override;
    void sendChanges(Done done = {}) override;

    // Requests awaiting an answer, the change feed's included; for tests.
    int pendingRequests() const;
    // The pause set before the next send, or -1 when none is due; for tests.
    int scheduledSendMs() const { return sendTimer_.isActive() ? sendTimer_.interval() : -1; }

private:
    enum class Operation { fetch, send };
    struct Queued {
        Operation operation;
        QList<Done> done;
    };

    // scheduling (SyncEngine.cpp)
    void enqueue(Operation operation, Done done);
    void runNext();
    void finished(SyncError error);
    void scheduleSend(int delayMs);
    void scheduleFetch(int delayMs);
    int retryDelay() const { return backOff(failures_); }
    int backOff(int failures) const;
    void startLongPoll();
    void withAccount(std::function<void(SyncError)> next);
    void applyAccount(const AccountStatus& status);
    void deliver(const SyncEvent& event);
    void saveState();
    void changedPending();
    bool alive(quint64 generation) const { return running_ && generation_ == generation; }

    // fetching (SyncEngineFetch.cpp)
    void runFetch();
    void fetchZone(int index);

    // sending (SyncEngineSend.cpp)
    void runSend();
    void sendZoneChanges();
    void sendNextBatch(QList<PendingRecordZoneChange> tried, bool sentAny);
    void sentBatch(const QList<PendingRecordZoneChange>& tried, const SentRecordZoneChanges& sent,
                   const QList<PendingRecordZoneChange>& settled, bool sentAny);

    Configuration config_;
    SyncEngineState state_;
    CouchConnection* connection_ = nullptr;
    AssetDownloads downloads_;
    bool running_ = false;
    quint64 generation_ = 0;
    bool accountKnown_ = false;
    QList<Queued> queue_;
    bool busy_ = false;
    SyncError currentError_;
    int failures_ = 0;
    int fruitlessSends_ = 0; // sends in a row that changed nothing while changes stayed pending
    QTimer sendTimer_;
    QTimer fetchTimer_;
    QTimer longPollRetry_;
    QTimer stateTimer_; // hands the state over once after changes were added or removed
    quint64 longPoll_ = 0; // number of the running change feed request; 0 when none runs
    quint64 longPollCounter_ = 0;
    QList<PendingRecordZoneChange> inFlight_;
    QList<PendingRecordZoneChange> addedInFlight_;
};

} // namespace brisma::sync
