#pragma once

#include "Cadrion/model/CadrionProject.h"
#include "Cadrion/store/MovieIntake.h"
#include "Cadrion/store/PendingRecordings.h"
#include "Cadrion/store/ProjectMedia.h"
#include "Cadrion/store/ProjectLoading.h"
#include "Cadrion/store/StoreOutcome.h"
#include "Cadrion/store/ThumbnailCache.h"

#include <QFuture>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSet>
#include <QSize>
#include <QString>
#include <QUuid>
#include <functional>
#include <optional>

namespace brisma {

class SyncQueue;
class ThumbnailQueue;

// What a thumbnail drawing gets: the project as it is to be drawn (device centred, no zooms), the moment
// of the edited timeline, the canvas size and the project's folder.
struct ThumbnailRequest {
    CadrionProject project;
    double time = 0;
    QSize size;
    QString projectFolder;
};
// Draws one thumbnail; a null image when none can be made (for example the movie is missing). Runs on a
// worker thread, so it must be safe to call from several threads at once. The rendering engine installs
// it at start-up.
using ThumbnailRenderer = std::function<QImage(const ThumbnailRequest&)>;

// Every project of the user, each in a folder of its own ("<root>/Projects/<UUID>/" with "project.json",
// "recording.mp4", "thumb.jpg" and its media). Used on the GUI thread only; its file work is done there,
// except the loading of the documents in the background, the thumbnails (read on demand into a bounded
// cache, drawn one at a time per project) and the measuring of movies. Files inside a project folder are reached
// through the folder's descriptor and never through a link (files::Folder); a project folder that is a
// link is nobody's. Save, rename, duplicate and delete say when they fail; the list then shows what is on
// the disk.
class ProjectStore : public QObject {
    Q_OBJECT
public:
    // Where the store keeps its files. The defaults are the user's data folder and Documents.
    struct Locations {
        QString root;           // "…/Brisma": holds "Projects" and the sync's state
        QString legacyProjects; // "Documents/Projects", emptied into the projects folder once
        static Locations standard();
    };

    // Makes the folders, moves older projects over and loads every project.
    explicit ProjectStore(QObject* parent = nullptr);
    // How the documents are read when the store is made: at once, or on worker threads while the GUI
    // thread goes on (the application, which may hold thousands); then the list fills when loaded() comes.
    enum class Loading { now, inBackground };
    explicit ProjectStore(const Locations& locations, Loading loading = Loading::now,
                          QObject* parent = nullptr);
    ~ProjectStore() override;

    const QString& rootFolder() const { return root_; }
    const QString& projectsFolder() const { return projectsFolder_; }
    // The folder of a project: "Projects/<UUID>", unless the project was loaded from a folder of another
    // name; then that one.
    QString folder(const QUuid& id) const;

    // ---- observable state; each change signal fires only when the value changed ---------------------
    const QList<CadrionProject>& projects() const { return projects_; }
    // The pictures of the projects, read when asked for (ThumbnailCache).
    ThumbnailCache& thumbnails() const { return *thumbnails_; }
    const QSet<QUuid>& downloading() const { return downloading_; }
    const QHash<QUuid, int>& mediaArrivals() const { return mediaArrivals_; }
    // Written by the sync while it restores projects.
    void setDownloading(const QSet<QUuid>& ids);
    void addDownloading(const QUuid& id);
    void removeDownloading(const QUuid& id);

    // ---- projects ---------------------------------------------------------------------------------------
    // Values and ids are taken by value: a caller may pass an entry of projects() itself, which these
    // operations replace.
    std::optional<CadrionProject> project(const QUuid& id) const;
    // Reads every project folder again, at once (done by the constructor unless it loads in the
    // background). A document that is no regular file, is larger than kMaximumDocumentSize or does not
    // decode is skipped like a damaged one.
    void loadAll();
    // False while the documents are read in the background. Until then the list is empty, and imports and
    // the thumbnail pass wait; saves and removals made meanwhile stand over what the loading finds.
    bool isLoaded() const { return loaded_; }
    // Runs `then` on the GUI thread once the projects are loaded: now when they are; never when `context`
    // is gone by then.
    void whenLoaded(QObject* context, std::function<void()> then);
    // Writes the value's document atomically, puts it into the list (in place, or first when new) and asks
    // the sync to upload it. When the document cannot be written, nothing changes and the sentence says why.
    StoreOutcome save(CadrionProject project);
    // Trims the name and keeps at most its first 60 characters as the user sees them. An empty name or an
    // id that is not listed changes nothing and is no failure.
    StoreOutcome rename(QUuid id, const QString& name);
    // Asks the sync to delete the records first, then forgets the project and removes its folder. When
    // the folder cannot be removed, the sync is not asked and the project stays listed.
    StoreOutcome remove(QUuid id);
    // Whether remove() can take the project's folders now: the sentence it would give when not.
    StoreOutcome removable(const QUuid& id) const;
    // A copy with a new id, " Copy" after the name and the current date, in a copy of the folder (without
    // the sync's sidecar, so the copy uploads its own media). The copy is made under a staging name and
    // given its own document before it takes its folder name, so no listed folder carries the source's id.
    ProjectResult duplicate(CadrionProject project);
    // Called by the sync after it wrote a project's files, or when a project was deleted elsewhere.
    void applyRemote(CadrionProject project);
    void applyRemoteDeletion(QUuid id);

    // ---- importing a recording ---------------------------------------------------------------------------
    // Turns a movie into a new project: probes it off the GUI thread, brings it into a new folder as
    // "recording.mp4" (moved when handed over, copied when the user's own), picks the device, colour,
    // background and name, draws the thumbnail and saves. The future holds the new project, or the
    // sentence saying why the movie could not become one; then the movie is where it was and no folder is
    // left behind. Without a name the next free "Screen Recording" name is used; a given name is used as
    // it is.
    QFuture<ImportResult> importRecording(const MovieSource& movie,
                                          const std::optional<QString>& name = std::nullopt,
                                          bool fromRecorder = false);
    // Imports the recordings a screen broadcast left waiting (PendingRecordings), one after the other:
    // the last project that imported and the sentences of those that could not.
    QFuture<PendingImportResult> importPendingRecordings(const QString& temporaryFolder = QString());
    QString nextRecordingName() const;

    // ---- thumbnails ---------------------------------------------------------------------------------------
    // Draws the given project value into "thumb.jpg" (the canvas at a long side of 720) with the installed
    // renderer, then updates thumbnails and asks for an upload. Without a renderer, or when it draws
    // nothing, nothing changes. The future finishes once the picture is in place.
    QFuture<void> refreshThumbnail(const CadrionProject& project);
    // Redraws every project's thumbnail once per installation ("thumbnailsKeepShape"), newest first. A pass
    // cut short by the end of the application resumes after the last project it drew.
    QFuture<void> regenerateThumbnailsIfNeeded();
    // Called by the sync each time one media file of a project arrived.
    void mediaArrived(QUuid id);

    // The drawing behind refreshThumbnail, installed at start-up (EngineThumbnails); without one no
    // thumbnail is drawn.
    void setThumbnailRenderer(ThumbnailRenderer renderer) { renderer_ = std::move(renderer); }
    const ThumbnailRenderer& thumbnailRenderer() const { return renderer_; }
    // The sync of this store registers itself here when it attaches; nullptr until then (saves then queue
    // nothing). The queue must unregister before it goes.
    void setSyncQueue(SyncQueue* queue) { syncQueue_ = queue; }
    SyncQueue* syncQueue() const { return syncQueue_; }

    // "Screen Recording", then "Screen Recording 2", …
    static inline const QString kRecordingName = QStringLiteral("Screen Recording");
    // Names are cut to this many characters as the user sees them, wherever they come from.
    static constexpr int kMaximumNameLength = 60;
    // Far above any real project's document (a thousand clips and zooms take some hundred kilobytes).
    static constexpr qint64 kMaximumDocumentSize = qint64(4) << 20;

    static inline const QString kKeepShapeKey = QStringLiteral("thumbnailsKeepShape");
    static inline const QString kKeepShapeResumeKey = QStringLiteral("thumbnailsKeepShapeResume");

signals:
    void projectsChanged();
    // The documents have been read (background loading only).
    void loaded();
    void downloadingChanged();
    void mediaArrivalsChanged();

private:
    void setProjects(QList<CadrionProject> projects);
    void finishLoading(LoadedProjects found);
    void noteEdit(const QUuid& id, const std::optional<CadrionProject>& value);
    // Inserts or replaces the value in the list; writes its document (false when that fails).
    void putInList(const CadrionProject& project);
    // Empty when the document was written, else why not.
    QString writeDocument(const CadrionProject& project) const;
    // Writes and lists the value; on failure: "“<shownName>” could not be <done>: <why>."
    StoreOutcome store(const CadrionProject& project, const QString& shownName, const QString& done);
    // Draws the thumbnail and puts it into thumbnails; true when a picture came.
    QFuture<bool> drawThumbnail(const CadrionProject& project);
    static void fillImportedProject(CadrionProject& project, const MovieIntake& intake, bool fromRecorder);
    void removeThumbnail(const QUuid& id);
    void requestUpload(const QUuid& id);
    StoreOutcome forget(QUuid id, const QString& name);
    // The folders a removal of the id takes.
    QStringList foldersOf(const QUuid& id) const;
    // The listed name, or the id where none is listed.
    QString shownName(const QUuid& id) const;
    void moveLegacyProjects(const QString& legacyFolder);

    QString root_;
    QString projectsFolder_;
    QList<CadrionProject> projects_;
    ThumbnailCache* thumbnails_;
    ThumbnailQueue* drawing_;
    bool loaded_ = true;
    // The clean-up of what interrupted operations left; every write in the projects folder waits for it,
    // since it removes staging folders and half-written files.
    mutable QFuture<void> leftovers_;
    // Saves (a value) and removals (none) made while loading, in order, applied over what it finds.
    QList<QPair<QUuid, std::optional<CadrionProject>>> editsWhileLoading_;
    QSet<QUuid> downloading_;
    QHash<QUuid, int> mediaArrivals_;
    // The folders each listed id was loaded from (more than one when copies of a folder carry one id).
    QHash<QUuid, QStringList> loadedFrom_;
    SyncQueue* syncQueue_ = nullptr;
    ThumbnailRenderer renderer_;
};

} // namespace brisma
