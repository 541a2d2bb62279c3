#include "Cadrion/shell/RecordingMonitor.h"

#include "Cadrion/model/Defaults.h"
#include "Cadrion/shell/DarwinNotifications.h"
#include "Cadrion/store/ProjectStore.h"

#include <QDir>
#include <QFileInfo>
#include <QMetaObject>
#include <QTimeZone>

namespace brisma {

namespace {

bool isPlainName(const QString& name) {
    return !name.isEmpty() && name != u"." && name != u".." && !name.contains(u'/') &&
           !name.contains(u'\\') && !name.contains(QChar(0));
}

} // namespace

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

QString RecordingMonitor::folder() const {
    return QDir(temporaryFolder_.isEmpty() ? QDir::tempPath() : temporaryFolder_).filePath(kFolder);
}

void RecordingMonitor::readStartedAt() {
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
            self->setSaving(false);
            self->refresh();
        },
        Qt::QueuedConnection);
}

void RecordingMonitor::refresh() {
    readStartedAt();
    if (!startedAt_) setSaving(false);
    if (!store_) return;
    if (importing_) {
        again_ = true;
        return;
    }
    const QStringList names = Defaults::standard().stringListValue(kPendingKey).value_or(QStringList());
    if (names.isEmpty()) return;
    importing_ = true;
    QDir().mkpath(folder());
    importNext(names, {}, std::nullopt);
}

void RecordingMonitor::importNext(QStringList names, QStringList done, std::optional<CadrionProject> last) {
    if (names.isEmpty() || !store_) {
        // Only now is the list brought up to date: names that imported, or whose files are gone, leave it;
        // a recording that failed to import stays listed, and names the producer added meanwhile stay too.
        Defaults& defaults = Defaults::standard();
        QStringList rest = defaults.stringListValue(kPendingKey).value_or(QStringList());
        for (const QString& name : std::as_const(done))
            rest.removeOne(name);
        if (rest.isEmpty())
            defaults.remove(kPendingKey);
        else
            defaults.set(kPendingKey, rest);
        if (last) {
            ++savedCount_;
            emit savedCountChanged(savedCount_);
            if (openProject_ != last->id) {
                openProject_ = last->id;
                emit openProjectChanged();
            }
        }
        importing_ = false;
        emit importsFinished();
        if (again_) {
            again_ = false;
            refresh();
        }
        return;
    }
    const QString name = names.takeFirst();
    const QString path = QDir(folder()).filePath(name);
    if (!isPlainName(name) || !QFileInfo::exists(path)) {
        done.append(name);
        importNext(names, done, last);
        return;
    }
    QPointer<RecordingMonitor> self(this);
    store_->importRecording(TemporaryFile{path}, std::nullopt, false)
        .then(this,
              [self, names, done, last, name, path](const std::optional<CadrionProject>& project) mutable {
                  if (!self) return;
                  if (project) {
                      last = project;
                      done.append(name);
                  } else if (!QFileInfo::exists(path)) {
                      done.append(name);
                  }
                  self->importNext(names, done, last);
              });
}

} // namespace brisma
