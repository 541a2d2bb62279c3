/*
 * Schedules fetches and sends and runs them one at a time. Timers and callers put operations into
 * queue_; runNext() starts the first once the account is known, and finished() takes it out, plans
 * a retry if needed, calls its handlers and starts the next. Events reach the delegate
 * synchronously, and it may stop the engine, or stop and restart it, inside one. Code that goes on
 * after a delegate call or an answer therefore compares generation_ through alive() first.
 */
#include "Cadrion/sync/SyncEngine.h"

#include <algorithm>

namespace brisma::sync {

SyncEngine::SyncEngine(Configuration configuration, QObject* parent)
    : QObject(parent), config_(std::move(configuration)), downloads_(config_.cacheFolder) {
    if (config_.state)
        if (auto restored = SyncEngineState::fromSerialization(*config_.state)) state_ = *restored;
    connection_ = new CouchConnection(config_.container->account(), this);
    for (QTimer* timer : {&sendTimer_, &fetchTimer_, &longPollRetry_, &stateTimer_}) timer->setSingleShot(true);
    connect(&sendTimer_, &QTimer::timeout, this, [this] { enqueue(Operation::send, {}); });
    connect(&fetchTimer_, &QTimer::timeout, this, [this] { enqueue(Operation::fetch, {}); });
    connect(&longPollRetry_, &QTimer::timeout, this, [this] { startLongPoll(); });
    connect(&stateTimer_, &QTimer::timeout, this, [this] { saveState(); });
}

SyncEngine::~SyncEngine() { stop(); }

void SyncEngine::start() {
    if (running_) return;
    running_ = true;
    ++generation_;
    enqueue(Operation::fetch, {});
    // Changes restored from the saved state or added while stopped have no timer yet, as
    // changedPending() does nothing then.
    if (state_.hasPendingChanges()) {
        scheduleSend(config_.timing.sendDelayMs);
        stateTimer_.start(0);
    }
}

void SyncEngine::stop() {
    running_ = false;
    // Raised before the abort, so an answer that still arrives finds alive() false. running_ alone
    // would not do: after a new start it is true again.
    ++generation_;
    connection_->abortAll();
    for (QTimer* timer : {&sendTimer_, &fetchTimer_, &longPollRetry_, &stateTimer_}) timer->stop();
    queue_.clear();
    busy_ = false;
    longPoll_ = 0;
    inFlight_.clear();
    addedInFlight_.clear();
    accountKnown_ = false;
}

int SyncEngine::pendingRequests() const { return connection_->pendingRequests(); }

// Added changes go out with the next send; the state with them is handed over for saving as soon as the
// caller's work is done, so a change the engine never sent still survives a restart.
void SyncEngine::changedPending() {
    if (!running_) return;
    scheduleSend(config_.timing.sendDelayMs);
    // A zero timer fires once back in the event loop, so many adds in a row give one StateUpdate.
    stateTimer_.start(0);
}

void SyncEngine::addPendingDatabaseChanges(const QList<PendingDatabaseChange>& changes) {
    if (state_.add(changes)) changedPending();
}

void SyncEngine::addPendingRecordZoneChanges(const QList<PendingRecordZoneChange>& changes) {
    // A change added again while it is being sent is noted here, so the second add leaves a trace
    // even if state_.add() reports nothing new.
    for (const auto& change : changes)
        if (inFlight_.contains(change) && !addedInFlight_.contains(change)) addedInFlight_.append(change);
    if (state_.add(changes)) changedPending();
}

void SyncEngine::removePendingRecordZoneChanges(const QList<PendingRecordZoneChange>& changes) {
    if (state_.remove(changes) && running_) stateTimer_.start(0);
}

void SyncEngine::fetchChanges(Done done) {
    if (running_) enqueue(Operation::fetch, std::move(done));
}

void SyncEngine::sendChanges(Done done) {
    if (running_) enqueue(Operation::send, std::move(done));
}

// ---- scheduling ------------------------------------------------------------------------------------------

void SyncEngine::enqueue(Operation operation, Done done) {
    if (!running_) return;
    // While busy, the first entry is the running one and is left out, as it may already be past
    // what this caller wants covered. Two fetchChanges() calls during a fetch therefore share one
    // further fetch.
    auto waiting = std::find_if(queue_.begin() + (busy_ ? 1 : 0), queue_.end(),
                                [&](const Queued& q) { return q.operation == operation; });
    if (waiting == queue_.end()) {
        queue_.append({operation, {}});
        waiting = queue_.end() - 1;
    }
    if (done) waiting->done.append(std::move(done));
    if (operation == Operation::send) sendTimer_.stop();
    if (operation == Operation::fetch) fetchTimer_.stop();
    if (!busy_) runNext();
}

void SyncEngine::runNext() {
    if (!running_ || busy_ || queue_.isEmpty()) return;
    busy_ = true;
    currentError_ = {};
    const quint64 generation = generation_;
    const Operation operation = queue_.first().operation;
    withAccount([this, generation, operation](SyncError error) {
        if (!alive(generation)) return;
        if (error) return finished(error);
        operation == Operation::fetch ? runFetch() : runSend();
    });
}

void SyncEngine::finished(SyncError error) {
    if (queue_.isEmpty()) return;
    const Queued done = queue_.takeFirst();
    busy_ = false;
    const quint64 generation = generation_;
    // Other errors plan no retry here. After a refused login accountKnown_ is cleared, so the
    // retry checks the session anew.
    if (error.isTransient() || error.code == SyncError::notAuthenticated) {
        ++failures_;
        if (error.code == SyncError::notAuthenticated) accountKnown_ = false;
        done.operation == Operation::fetch ? scheduleFetch(retryDelay()) : scheduleSend(retryDelay());
    } else if (!error) {
        failures_ = 0;
    }
    for (const Done& handler : done.done) {
        handler(error);
        if (!alive(generation)) return;
    }
    runNext();
}

int SyncEngine::backOff(int failures) const {
    // With the default timing, failures 1, 2 and 6 give 1000, 2000 and 32000 ms, and 7 gives
    // 64000, cut to 60000. The bounded shift and the 64-bit value keep a long run of failures from
    // overflowing.
    const qint64 delay = qint64(config_.timing.retryBaseMs) << std::clamp(failures - 1, 0, 16);
    return int(std::min<qint64>(delay, config_.timing.retryMaximumMs));
}

void SyncEngine::scheduleSend(int delayMs) {
    if (!running_) return;
    // A due time only moves closer. With 400 ms left, an add with the default delay leaves the
    // timer alone, so steady editing cannot put off the send; 30000 ms left of a retry pause are
    // cut to 1000.
    if (!sendTimer_.isActive() || sendTimer_.remainingTime() > delayMs) sendTimer_.start(delayMs);
}

void SyncEngine::scheduleFetch(int delayMs) {
    if (!running_) return;
    if (!fetchTimer_.isActive() || fetchTimer_.remainingTime() > delayMs) fetchTimer_.start(delayMs);
}

void SyncEngine::deliver(const SyncEvent& event) { config_.delegate->handleEvent(event, *this); }

void SyncEngine::saveState() { deliver(StateUpdate{state_.serialization()}); }

// ---- account -----------------------------------------------------------------------------------------------

void SyncEngine::withAccount(std::function<void(SyncError)> next) {
    if (accountKnown_) return next({});
    const quint64 generation = generation_;
    QPointer<SyncEngine> self(this);
    config_.container->accountStatus([self, generation, next](AccountStatus status, std::optional<QString> secret) {
        if (!self || !self->alive(generation)) return;
        // An unreachable server leaves the stored account as it is, so being offline is not taken
        // for a sign-out.
        if (status.kind == AccountStatus::Kind::couldNotDetermine) return next(SyncError::of(SyncError::networkFailure));
        self->connection_->setSecret(secret);
        self->applyAccount(status);
        if (!self->alive(generation)) return;
        next(status.available() ? SyncError{} : SyncError::of(SyncError::notAuthenticated));
    });
}

// Compares the account with the one the state belongs to and tells the delegate of a change.
void SyncEngine::applyAccount(const AccountStatus& status) {
    const QString previous = state_.account();
    const QString current = status.available() ? config_.container->account().identity() : QString();
    accountKnown_ = status.available();
    if (previous == current) return;
    state_.setAccount(current);
    const quint64 generation = generation_;
    // Handed over first, so the latest saved state already names the new account when the delegate
    // handles AccountChange.
    saveState();
    if (!alive(generation)) return;
    AccountChange change;
    change.kind = previous.isEmpty() ? AccountChange::Kind::signIn
        : current.isEmpty()           ? AccountChange::Kind::signOut
                                      : AccountChange::Kind::switchAccounts;
    deliver(change);
}

} // namespace brisma::sync
