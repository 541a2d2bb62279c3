#pragma once

// The editor's whole state for one project and every operation on it. The editor's window and panels
// only read it and call its methods; they hold no editor state of their own. Every change of the project
// goes through commit(): one user action is one commit, which takes the undo snapshot (coalesced over
// 0.4 seconds), tells the preview (reload, fold, turn or update), drops a selection whose zoom went and
// restarts the autosave that hands the project to `onDone` 0.7 seconds after the last change.
//
// It is also what the clip timeline and the zoom lane are given (TimelineHost). The preview, the clock
// and the file work are injected, so tests drive them. Asynchronous answers are
// guarded: one that comes back after the model went (or after finishEditing) removes the file it moved in.
// GUI thread only.

#include "Cadrion/actions/EditorTool.h"
#include "Cadrion/editor/EditorClock.h"
#include "Cadrion/editor/EditorMedia.h"
#include "Cadrion/editor/EditorPreview.h"
#include "Cadrion/model/CadrionProject.h"
#include "Cadrion/timeline/TimelineHost.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QSizeF>
#include <QUuid>
#include <functional>
#include <limits>
#include <memory>
#include <optional>

namespace brisma {

struct EditorCommands;
class PreviewPlayer;

class EditorModel : public TimelineHost {
    Q_OBJECT
public:
    using HandOver = std::function<void(const CadrionProject&)>;

    // The family of tiles the background panel shows; raw values are its segment titles.
    enum class BackgroundKind { photos, gradients, colors };

    // What the model is given; one left empty gets the standard one (the preview then has no player).
    struct Services {
        std::unique_ptr<EditorPreview> preview;
        std::unique_ptr<EditorClock> clock;
        std::shared_ptr<EditorMedia> media;
        // The desktop's reduce-motion preference, asked at each change; the kit's when not given.
        std::function<bool()> reduceMotion;
    };
    // The real ones: the application's preview player, a steady clock and the store's imports.
    static Services standardServices(PreviewPlayer* player);

    static constexpr double kCoalescing = 0.4;
    static constexpr int kHistoryLimit = 80;
    static constexpr double kAutosaveDelay = 0.7;
    static constexpr double kSplitMargin = 0.2;
    static constexpr int kThumbnailCount = 24;
    static constexpr double kSnapBand = 0.012;
    static constexpr double kDeviceReach = 0.6;
    static constexpr double kEndMargin = 0.05;
    static constexpr double kTrimEndLead = 0.6;
    static constexpr double kZoomLeadIn = 0.4;

    EditorModel(CadrionProject project, QString projectFolder, HandOver onDone, Services services,
                QObject* parent = nullptr);
    // Hands the project over once more unless finishEditing already did.
    ~EditorModel() override;

    // ---- state ------------------------------------------------------------------------------------------
    const CadrionProject& project() const override { return project_; }
    const QString& projectFolder() const { return projectFolder_; }
    EditorPreview& preview() const { return *preview_; }
    EditorTool tool() const { return tool_; }
    std::optional<QUuid> selectedZoom() const override { return selectedZoom_; }
    void setSelectedZoom(std::optional<QUuid> id) override;
    // The first zoom with the selected id; nothing without a selection or when no zoom has that id.
    std::optional<qsizetype> selectedZoomIndex() const;
    const QHash<QString, QList<QImage>>& clipThumbs() const { return clipThumbs_; }
    QList<QImage> thumbnails(const QString& file) const override { return clipThumbs_.value(file); }
    double playheadTime() const override { return preview_->time(); }
    bool trimming() const { return trimming_; }
    ClipEdge trimmedEdge() const { return trimmedEdge_; }
    const std::optional<QUuid>& trimmedClip() const { return trimmedClip_; }
    const std::optional<CadrionProject>& trimStartProject() const { return trimStartProject_; }
    bool addingClip() const { return addingClip_; }
    bool loadingCover() const { return loadingCover_; }
    int clipTicks() const { return clipTicks_; }
    const std::optional<QPointF>& dragOrigin() const { return dragOrigin_; }
    bool dragging() const { return dragging_; }
    bool snapX() const { return snapX_; }
    bool snapY() const { return snapY_; }
    const QList<CadrionProject>& history() const { return history_; }
    const QList<CadrionProject>& future() const { return future_; }
    double lastChange() const { return lastChange_; }
    bool restoring() const { return restoring_; }
    int undoTicks() const { return undoTicks_; }
    bool reduceMotion() const;
    bool showsInspector() const { return showsInspector_; }
    bool showExport() const { return showExport_; }
    BackgroundKind backgroundKind() const { return backgroundKind_; }
    void setBackgroundKind(BackgroundKind kind);
    bool isAutosavePending() const { return saving_.has_value(); }
    bool canUndo() const { return !history_.isEmpty(); }
    bool canRedo() const { return !future_.isEmpty(); }

    // ---- changing the project -------------------------------------------------------------------------
    // Makes `next` the project and runs the change handler once; an equal value changes nothing.
    void commit(CadrionProject next);
    void setProject(const CadrionProject& project) override { commit(project); }
    // Commits a copy of the project as `change` leaves it.
    void edit(const std::function<void(CadrionProject&)>& change);
    void undo();
    void redo();
    // Cancels the waiting autosave, stops the preview and hands the project over at once.
    void finishEditing();

    // ---- preview and thumbnails ---------------------------------------------------------------------
    void preparePreview();
    // The strips of clip files that have none yet, one file after another; `done` after the last.
    void loadClipThumbnails(std::function<void()> done = {});
    void reloadPreview();

    // ---- toolbar and menu ----------------------------------------------------------------------------
    void addZoom();
    // Another background of the random pool; `pick` chooses an index below its bound (random by default).
    void shuffleBackground(const std::function<qsizetype(qsizetype bound)>& pick = {});
    void toggleInspector();
    void showExportSheet();
    // The sheet closed; the preview stays as it was.
    void exportSheetClosed();
    void togglePlay();
    // The menu's commands for this editor, acting on it while it lives.
    EditorCommands commands();

    // ---- preview area ----------------------------------------------------------------------------------
    void show(EditorTool tool);
    void seekFromTimeline(double time);
    void seek(double time) override { seekFromTimeline(time); }
    // The scrub frame under the dragged edge; the project is not changed.
    void trimPreview(const Clip& clip, ClipEdge edge);
    void trim(const Clip& clip, ClipEdge edge) override { trimPreview(clip, edge); }
    // Set before the first write of a trim drag, cleared after its last: the snapshot of the project the
    // zooms go back onto is taken here.
    void setTrimming(bool value) override;
    void selectZoom(const QUuid& id) override;
    ClipCommands makeClipCommands();
    std::optional<ClipCommands> clipCommands() const override;

    // ---- device -------------------------------------------------------------------------------------
    void selectModel(const QString& model);
    void centerDevice();
    // A drag on the displayed canvas: its translation and its pointer location, in canvas points.
    void previewDragChanged(QPointF translation, QPointF location, QSizeF canvas);
    void previewDragEnded();

    // ---- foldable device ----------------------------------------------------------------------------
    // The pose the pose tiles show and set: with two or more clips the own pose of the clip under the
    // playhead (the project's pose while it has none), else the project's pose.
    DuoPose currentDuoPose() const;
    void setCurrentDuoPose(DuoPose pose);
    // The 1-based number of the clip whose pose the tiles edit; nothing with fewer than two clips.
    std::optional<qsizetype> poseClipNumber() const;
    // The pictures of the screen and pose tiles by key (DuoThumbnails.h); empty until the first set came.
    const QHash<QString, QImage>& duoThumbs() const { return duoThumbs_; }
    // Draws the whole set again for the project's colour and orientation, off the GUI thread, and replaces
    // the pictures with it at once. A set that comes back after a newer one was asked for is dropped, so
    // the last colour chosen is the one the tiles show.
    void renderDuoThumbnails(const QColor& accent);

    // ---- zooms --------------------------------------------------------------------------------------
    // Zooms by start, equal starts in stored order: the zoom panel's rows.
    QList<ZoomItem> sortedZooms() const;
    void selectZoomFromList(const QUuid& id);
    void deleteZoom(const QUuid& id);
    void deleteSelectedZoom();
    // Offsets into sortedZooms().
    void deleteZooms(const QList<qsizetype>& sortedOffsets);
    void playZoom(const QUuid& id);
    // Writes the selected zoom, found by its id at this moment; nothing when it is gone.
    void editSelectedZoom(const std::function<void(ZoomItem&)>& change);
    // A tap on the canvas aims the selected zoom while the zoom tool shows.
    void aimZoom(QPointF location, QSizeF canvas);
    bool isAiming() const;

    // ---- clips --------------------------------------------------------------------------------------
    // The clip under the playhead; nothing only when the stored clip list is empty.
    std::optional<SourceTime> clipUnderPlayhead() const;
    bool canSplit() const;
    bool canSplit(qsizetype index) const;
    void splitClip();
    void withClipUnderPlayhead(const std::function<void(qsizetype)>& operation);
    void duplicateClip(qsizetype index);
    void deleteClip(qsizetype index);
    double currentClipSpeed() const;
    void setCurrentClipSpeed(double speed);
    void setSpeed(double speed, qsizetype index);
    void moveClips(const QList<qsizetype>& offsets, qsizetype destination);
    void jumpToClip(qsizetype index);
    // Moves the movie into the project as a new clip at the end; `addingClip` while it runs.
    void addClip(TemporaryFile movie);

    // ---- picked media ---------------------------------------------------------------------------------
    // The movie becomes the cover video; `loadingCover` while it moves in. The replaced cover's file stays
    // in the folder: undo can bring it back. What no project names any more is removed once the editor
    // has gone (ProjectMedia::removeUnusedMediaFiles).
    void importCover(TemporaryFile movie);
    // A movie picked from the library: copied first (the user's file stays), then taken in as above, with
    // `loadingCover` from the choice to the end, whatever the outcome.
    void importPickedCover(const QString& path);
    // The project shows no cover video any more; its file stays for the same reason.
    void removeCoverVideo();
    // Whether the cover video the project names is in the folder.
    bool hasCoverVideoFile() const;
    void importBackgroundPhoto(QByteArray data);
    // A picked image file, read and written off the GUI thread like a photo and made the background; the
    // picker's temporary copy is removed once the photo is in. A library photo is the user's own file and
    // stays (`temporary` false).
    void importBackgroundFile(const QString& path, bool temporary = true);

signals:
    // projectChanged, selectedZoomChanged, thumbnailsChanged and playheadTimeChanged come from TimelineHost.
    void toolChanged();
    void historyChanged();
    void trimmingChanged();
    void addingClipChanged();
    void loadingCoverChanged();
    void dragChanged();
    void showsInspectorChanged();
    void showExportChanged();
    void backgroundKindChanged();
    void undoTicksChanged();
    void clipTicksChanged();
    void duoThumbsChanged();
    // The selected zoom was aimed from the preview (the aiming tip has done its job).
    void zoomAimed();

private:
    void apply(CadrionProject next, bool record);
    void recordSnapshot(const CadrionProject& old);
    void updatePreview(const CadrionProject& a, const CadrionProject& b);
    void dropVanishedSelection();
    void scheduleAutosave();
    void cancelAutosave();
    void restore(QList<CadrionProject>& from, QList<CadrionProject>& to);
    void setDrag(bool dragging, bool snapX, bool snapY);
    void setAddingClip(bool value);
    void setLoadingCover(bool value);
    void trimEnded();
    void aimSelectedZoom(double x, double y);
    void moveDevice(QPointF translation, QSizeF canvas);
    void removeZoomsWithIds(const QList<QUuid>& ids);
    void commitClipEdit(const std::function<void(QList<Clip>&)>& change);
    void applySpeed(double speed, qsizetype index, bool keepPlayhead);
    void clipImported(const std::optional<Clip>& clip);
    std::function<void(std::optional<QString>)> adoptBackground();
    void loadNextThumbnails(QStringList files, std::function<void()> done);
    bool isIndexOfClip(qsizetype index) const;

    CadrionProject project_;
    QString projectFolder_;
    HandOver onDone_;
    std::unique_ptr<EditorPreview> preview_;
    std::unique_ptr<EditorClock> clock_;
    std::shared_ptr<EditorMedia> media_;

    EditorTool tool_ = EditorTool::device;
    std::optional<QUuid> selectedZoom_;
    QHash<QString, QList<QImage>> clipThumbs_;
    bool trimming_ = false;
    ClipEdge trimmedEdge_ = ClipEdge::start;
    std::optional<QUuid> trimmedClip_;
    std::optional<CadrionProject> trimStartProject_;
    bool addingClip_ = false;
    bool loadingCover_ = false;
    int clipTicks_ = 0;
    std::optional<QPointF> dragOrigin_;
    bool dragging_ = false;
    bool snapX_ = false;
    bool snapY_ = false;
    QList<CadrionProject> history_;
    QList<CadrionProject> future_;
    double lastChange_ = -std::numeric_limits<double>::infinity();
    bool restoring_ = false;
    int undoTicks_ = 0;
    std::function<bool()> reduceMotion_;
    bool showsInspector_ = true;
    BackgroundKind backgroundKind_ = BackgroundKind::photos;
    bool showExport_ = false;
    QHash<QString, QImage> duoThumbs_;
    int duoGeneration_ = 0;
    std::optional<int> saving_;
    bool finished_ = false;
};

QString rawValue(EditorModel::BackgroundKind kind);
std::optional<EditorModel::BackgroundKind> backgroundKindFromRaw(const QString& raw);

} // namespace brisma
