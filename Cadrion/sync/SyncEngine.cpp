#include "Cadrion/sync/SyncEngine.h"

#include <algorithm>

namespace brisma::sync {

SyncEngine::SyncEngine(Configuration configuration, QObject* parent)
    : QObject(parent), m_config(std::move(configuration)), m_downloads(m_config.cacheFolder) {
    if (m_config.state)
        if (auto restored = SyncEngineState::fromSerialization(*m_config.state)) m_state = *restored;
    m_connection = new CouchConnection(m_config.container->account(), this);
    for (QTimer* timer : {&m_sendTimer, &m_fetchTimer, &m_longPollRetry, &m_stateTimer}) timer->setSingleShot(true);
    connect(&m_sendTimer, &QTimer::timeout, this, [this] { enqueue(Operation::send, {}); });
    connect(&m_fetchTimer, &QTimer::timeout, this, [this] { enqueue(Operation::fetch, {}); });
    connect(&m_longPollRetry, &QTimer::timeout, this, [this] { startLongPoll(); });
    connect(&m_stateTimer, &QTimer::timeout, this, [this] { saveState(); });
}

SyncEngine::~SyncEngine() { stop(); }

void SyncEngine::start() {
    if (m_running) return;
    m_running = true;
    ++m_generation;
    enqueue(Operation::fetch, {});
    if (m_state.hasPendingChanges()) {
        scheduleSend(m_config.timing.sendDelayMs);
        m_stateTimer.start(0);
    }
}

void SyncEngine::stop() {
    m_running = false;
    ++m_generation;
    m_connection->abortAll();
    for (QTimer* timer : {&m_sendTimer, &m_fetchTimer, &m_longPollRetry, &m_stateTimer}) timer->stop();
    m_queue.clear();
    m_busy = false;
    m_longPoll = 0;
    m_inFlight.clear();
    m_addedInFlight.clear();
    m_accountKnown = false;
}

int SyncEngine::pendingRequests() const { return m_connection->pendingRequests(); }

// Added changes go out with the next send; the state with them is handed over for saving as soon as the
// caller's work is done, so a change the engine never sent still survives a restart.
void SyncEngine::changedPending() {
    if (!m_running) return;
    scheduleSend(m_config.timing.sendDelayMs);
    m_stateTimer.start(0);
}

void SyncEngine::addPendingDatabaseChanges(const QList<PendingDatabaseChange>& changes) {
    if (m_state.add(changes)) changedPending();
}

void SyncEngine::addPendingRecordZoneChanges(const QList<PendingRecordZoneChange>& changes) {
    for (const auto& change : changes)
        if (m_inFlight.contains(change) && !m_addedInFlight.contains(change)) m_addedInFlight.append(change);
    if (m_state.add(changes)) changedPending();
}

void SyncEngine::removePendingRecordZoneChanges(const QList<PendingRecordZoneChange>& changes) {
    if (m_state.remove(changes) && m_running) m_stateTimer.start(0);
}

void SyncEngine::fetchChanges(Done done) {
    if (m_running) enqueue(Operation::fetch, std::move(done));
}

void SyncEngine::sendChanges(Done done) {
    if (m_running) enqueue(Operation::send, std::move(done));
}

// ---- scheduling ------------------------------------------------------------------------------------------

void SyncEngine::enqueue(Operation operation, Done done) {
    if (!m_running) return;
    auto waiting = std::find_if(m_queue.begin() + (m_busy ? 1 : 0), m_queue.end(),
                                [&](const Queued& q) { return q.operation == operation; });
    if (waiting == m_queue.end()) {
        m_queue.append({operation, {}});
        waiting = m_queue.end() - 1;
    }
    if (done) waiting->done.append(std::move(done));
    if (operation == Operation::send) m_sendTimer.stop();
    if (operation == Operation::fetch) m_fetchTimer.stop();
    if (!m_busy) runNext();
}

void SyncEngine::runNext() {
    if (!m_running || m_busy || m_queue.isEmpty()) return;
    m_busy = true;
    m_currentError = {};
    const quint64 generation = m_generation;
    const Operation operation = m_queue.first().operation;
    withAccount([this, generation, operation](SyncError error) {
        if (!alive(generation)) return;
        if (error) return finished(error);
        operation == Operation::fetch ? runFetch() : runSend();
    });
}

void SyncEngine::finished(SyncError error) {
    if (m_queue.isEmpty()) return;
    const Queued done = m_queue.takeFirst();
    m_busy = false;
    const quint64 generation = m_generation;
    if (error.isTransient() || error.code == SyncError::notAuthenticated) {
        ++m_failures;
        if (error.code == SyncError::notAuthenticated) m_accountKnown = false;
        done.operation == Operation::fetch ? scheduleFetch(retryDelay()) : scheduleSend(retryDelay());
    } else if (!error) {
        m_failures = 0;
    }
    for (const Done& handler : done.done) {
        handler(error);
        if (!alive(generation)) return;
    }
    runNext();
}

int SyncEngine::backOff(int failures) const {
    const qint64 delay = qint64(m_config.timing.retryBaseMs) << std::clamp(failures - 1, 0, 16);
    return int(std::min<qint64>(delay, m_config.timing.retryMaximumMs));
}

void SyncEngine::scheduleSend(int delayMs) {
    if (!m_running) return;
    if (!m_sendTimer.isActive() || m_sendTimer.remainingTime() > delayMs) m_sendTimer.start(delayMs);
}

void SyncEngine::scheduleFetch(int delayMs) {
    if (!m_running) return;
    if (!m_fetchTimer.isActive() || m_fetchTimer.remainingTime() > delayMs) m_fetchTimer.start(delayMs);
}

void SyncEngine::deliver(const SyncEvent& event) { m_config.delegate->handleEvent(event, *this); }

void SyncEngine::saveState() { deliver(StateUpdate{m_state.serialization()}); }

// ---- account -----------------------------------------------------------------------------------------------

void SyncEngine::withAccount(std::function<void(SyncError)> next) {
    if (m_accountKnown) return next({});
    const quint64 generation = m_generation;
    QPointer<SyncEngine> self(this);
    m_config.container->accountStatus([self, generation, next](AccountStatus status, std::optional<QString> secret) {
        if (!self || !self->alive(generation)) return;
        if (status.kind == AccountStatus::Kind::couldNotDetermine) return next(SyncError::of(SyncError::networkFailure));
        self->m_connection->setSecret(secret);
        self->applyAccount(status);
        if (!self->alive(generation)) return;
        next(status.available() ? SyncError{} : SyncError::of(SyncError::notAuthenticated));
    });
}

// Compares the account with the one the state belongs to and tells the delegate of a change.
void SyncEngine::applyAccount(const AccountStatus& status) {
    const QString previous = m_state.account();
    const QString current = status.available() ? m_config.container->account().identity() : QString();
    m_accountKnown = status.available();
    if (previous == current) return;
    m_state.setAccount(current);
    const quint64 generation = m_generation;
    saveState();
    if (!alive(generation)) return;
    AccountChange change;
    change.kind = previous.isEmpty() ? AccountChange::Kind::signIn
        : current.isEmpty()           ? AccountChange::Kind::signOut
                                      : AccountChange::Kind::switchAccounts;
    deliver(change);
}

} // namespace brisma::sync
