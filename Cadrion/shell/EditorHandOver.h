#pragma once

#include "Cadrion/model/CadrionProject.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QUuid>

class QTimer;

namespace brisma {

class ProjectStore;

// What the window does with the project the editor hands back: saves it when it differs from the stored
// copy and redraws its thumbnail once its saves have been quiet for `thumbnailDelay` milliseconds. A
// project deleted from this window is let go: its late hand-over and pending thumbnail are dropped.
// GUI thread only.
class EditorHandOver : public QObject {
    Q_OBJECT
public:
    EditorHandOver(ProjectStore& store, QObject* parent);

    void handOver(CadrionProject project);
    void setThumbnailDelay(int ms) { thumbnailDelay_ = ms; }
    // Marks the project deleted; call before the store removes it.
    void letGo(const QUuid& id);
    // A deletion that failed: the project's hand-overs are saved again.
    void takeBack(const QUuid& id) { deleted_.remove(id); }
    // Removes the clip and cover files the project no longer names, once its editor (and with it the undo
    // history that could name them again) has gone.
    void cleanUp(const QUuid& id);

signals:
    // The project could not be saved: the sentence says which and why. The store keeps what is on the
    // disk, so the editor's next hand-over tries again.
    void saveFailed(const QString& sentence);

private:
    void scheduleThumbnail(const CadrionProject& project);
    void drawThumbnail(const QUuid& id);

    ProjectStore& store_;
    // One pending thumbnail refresh per project, with the value last saved.
    QHash<QUuid, QTimer*> thumbnailTimers_;
    QHash<QUuid, CadrionProject> thumbnailValues_;
    int thumbnailDelay_ = 1500;
    QSet<QUuid> deleted_;
};

} // namespace brisma
