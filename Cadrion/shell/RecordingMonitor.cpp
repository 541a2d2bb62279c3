/*
 * Turns two notifications from another process into signals about a broadcast and into import runs
 * on the store. Each notification handler queues its work onto this object's thread, where
 * refresh() rereads the start time and, if a store is set, asks it to import what is pending.
 * finishImports() takes the result of a run, raises the signals and starts the one further run
 * requested in the meantime.
 */
#include "Cadrion/shell/RecordingMonitor.h"

#include "Cadrion/model/Defaults.h"
#include "Cadrion/shell/DarwinNotifications.h"
#include "Cadrion/store/ProjectStore.h"

#include <QMetaObject>
#include <QTimeZone>

namespace brisma {

RecordingMonitor::RecordingMonitor(DarwinNotifications* notifications, QObject* parent) : QObject(parent) {
    DarwinNotifications& table = notifications ? *notifications : DarwinNotifications::shared();
    QPointer<RecordingMonitor> self(this);
    table.observe(kStarted, [self] {
        if (self) self->broadcastStarted();
    });
    table.observe(kFinished, [self] {
        if (self) self->broadcastFinished();
    });
    readStartedAt();
}

void RecordingMonitor::readStartedAt() {
    Defaults::standard().sync(); // the producer writes it from another process
    // A missing, zero or negative value leaves no start time; 1700000000.5 becomes 1700000000500
    // milliseconds.
    const double seconds = Defaults::standard().doubleValue(kStartedAtKey).value_or(0);
    std::optional<QDateTime> value;
    if (seconds > 0)
        value = QDateTime::fromMSecsSinceEpoch(static_cast<qint64>(seconds * 1000), QTimeZone::utc());
    if (value == startedAt_) return;
    startedAt_ = value;
    emit startedAtChanged();
}

void RecordingMonitor::setSaving(bool saving) {
    if (saving_ == saving) return;
    saving_ = saving;
    emit isSavingChanged(saving);
}

void RecordingMonitor::broadcastStarted() {
    QPointer<RecordingMonitor> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self) self->refresh();
        },
        Qt::QueuedConnection);
}

void RecordingMonitor::broadcastFinished() {
    QPointer<RecordingMonitor> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (!self) return;
            // Cleared here too, because refresh() clears it only when no start time is stored.
            self->setSaving(false);
            self->refresh();
        },
        Qt::QueuedConnection);
}

void RecordingMonitor::refresh() {
    readStartedAt();
    if (!startedAt_) setSaving(false);
    if (!store_) return;
    // One run at a time; a notification during a run starts one more after it, which reads the list again.
    if (importing_) {
        again_ = true;
        return;
    }
    importing_ = true;
    QPointer<RecordingMonitor> self(this);
    store_->importPendingRecordings(temporaryFolder_).then(this, [self](const PendingImportResult& result) {
        if (self) self->finishImports(result);
    });
}

void RecordingMonitor::finishImports(const PendingImportResult& result) {
    // A run raises the count by one, and openProjectChanged fires only when the last recording's
    // id differs from the previous one.
    if (result.last) {
        ++savedCount_;
        emit savedCountChanged(savedCount_);
        if (openProject_ != result.last->id) {
            openProject_ = result.last->id;
            emit openProjectChanged();
        }
    }
    // Cleared before the signal, so a slot that calls refresh() starts a run at once instead of
    // only setting again_.
    importing_ = false;
    emit importsFinished(result.failures);
    if (again_) {
        again_ = false;
        refresh();
    }
}

} // namespace brisma
