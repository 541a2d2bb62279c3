#pragma once

#include "Cadrion/model/CadrionProject.h"
#include "Cadrion/store/ProjectStore.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QUuid>
#include <optional>

namespace brisma {

class DarwinNotifications;
class ProjectStore;

// Follows a screen broadcast made outside the application: its start time (the user default
// "broadcastStartedAt", seconds since 1970) and, after each of its two notifications, the recordings it
// left in the temporary folder's "Recordings" folder (the user default "pendingRecordings"), imported
// into the store one after the other. The list is read afresh from the defaults file at each
// notification, since the producer writes it from another process. GUI thread only.
class RecordingMonitor : public QObject {
    Q_OBJECT
public:
    static inline const QString kStarted = QStringLiteral("com.brisma.app.broadcast.started");
    static inline const QString kFinished = QStringLiteral("com.brisma.app.broadcast.finished");
    static inline const QString kStartedAtKey = QStringLiteral("broadcastStartedAt");
    static inline const QString kPendingKey = QStringLiteral("pendingRecordings");
    static inline const QString kFolder = QStringLiteral("Recordings");

    // Observes the two notifications on `notifications` (the shared table when none is given).
    explicit RecordingMonitor(DarwinNotifications* notifications = nullptr, QObject* parent = nullptr);

    const std::optional<QDateTime>& startedAt() const { return startedAt_; }
    bool isSaving() const { return saving_; }
    const std::optional<QUuid>& openProject() const { return openProject_; }
    qint64 savedCount() const { return savedCount_; }
    ProjectStore* store() const { return store_; }
    void setStore(ProjectStore* store) { store_ = store; }

    // Reads the start time again and imports what is pending.
    void refresh();
    // The notification handlers; any thread.
    void broadcastStarted();
    void broadcastFinished();

    // The temporary folder the producer leaves its recordings in (tests point it elsewhere).
    void setTemporaryFolder(const QString& folder) { temporaryFolder_ = folder; }

signals:
    void startedAtChanged();
    void isSavingChanged(bool saving);
    void openProjectChanged();
    void savedCountChanged(qint64 count);
    // One refresh's imports have all run; a sentence for each recording that could not be imported (it
    // stays in the folder and listed).
    void importsFinished(const QStringList& failures);

private:
    void readStartedAt();
    void setSaving(bool saving);
    void finishImports(const PendingImportResult& result);

    std::optional<QDateTime> startedAt_;
    bool saving_ = false;
    std::optional<QUuid> openProject_;
    qint64 savedCount_ = 0;
    QPointer<ProjectStore> store_;
    QString temporaryFolder_;
    bool importing_ = false;
    bool again_ = false;
};

} // namespace brisma
