#pragma once

// What the clip timeline and the zoom lane need of the editor that places them: the project being edited,
// the preview's playhead, the clip thumbnails, the selected zoom, and the editor's actions. The timeline
// library stands below the editor and never includes it; the editor implements this interface (its model
// itself, or an adapter over its model and preview player) and hands it to the widgets.
//
// Contract:
// - GUI thread only. The widgets call the readers whenever they paint or handle input and keep no copy
//   beyond one gesture, so the readers must be cheap (return stored values).
// - Every write is synchronous: when setProject() or setSelectedZoom() returns, the readers already give
//   the new value. The change signals may be emitted from inside the write; the widgets expect that.
// - Each setProject() call is one edit of the project, handled like any other edit of the editor (undo
//   snapshot, autosave). During a trim drag the timeline calls setTrimming(true) before its first write and
//   setTrimming(false) after its last, and writes once per pointer step.
// - The host emits projectChanged() after every change of project() (its own edits included),
//   playheadTimeChanged() when playheadTime() moves, thumbnailsChanged() when thumbnails arrive, and
//   selectedZoomChanged() after every change of selectedZoom(), whoever made it.
// - The widgets hold the host by pointer and drop it when it is destroyed (QPointer), so the host may go
//   away before them.

#include "Cadrion/model/CadrionProject.h"
#include "Cadrion/timeline/ClipCommands.h"
#include "Cadrion/timeline/ClipEdge.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>
#include <optional>

namespace brisma {

class TimelineHost : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;
    ~TimelineHost() override = default;

    // ---- what the widgets read -----------------------------------------------------------------------
    virtual const CadrionProject& project() const = 0;
    // The preview's current time, in seconds of the edited timeline: where the playhead stands.
    virtual double playheadTime() const = 0;
    // Frames of a clip's source file in time order, sampled evenly over the whole file; empty while there
    // are none (yet) for that file.
    virtual QList<QImage> thumbnails(const QString& file) const = 0;
    // The clip menu's actions; none outside the editor (then clips have no menu). Read when a menu opens.
    virtual std::optional<ClipCommands> clipCommands() const = 0;
    // The id of the zoom selected for editing; none when no zoom is selected.
    virtual std::optional<QUuid> selectedZoom() const = 0;

    // ---- what the widgets write ----------------------------------------------------------------------
    // Replaces the project being edited: one edit (trim steps, zoom moves, zoom duplicates and deletes).
    virtual void setProject(const CadrionProject& project) = 0;
    // True while a trim drag is in progress.
    virtual void setTrimming(bool trimming) = 0;
    // Changes the selected zoom without any other effect (a drag selects the zoom it moves; a deleted
    // selected zoom clears the selection).
    virtual void setSelectedZoom(std::optional<QUuid> zoom) = 0;

    // ---- the editor's actions ------------------------------------------------------------------------
    // Pauses playback, ends a running preview move and seeks the preview exactly to `time` (seconds on the
    // edited timeline, already within 0 … edited duration − 0.05).
    virtual void seek(double time) = 0;
    // A trim step of `clip` (as just written into the project) at `edge`: the editor shows the source
    // frame at that edge in its preview.
    virtual void trim(const Clip& clip, ClipEdge edge) = 0;
    // Brings a zoom up for editing: selects it, moves the preview to its start, shows the zoom tool.
    virtual void selectZoom(const QUuid& zoom) = 0;

signals:
    void projectChanged();
    void playheadTimeChanged();
    void thumbnailsChanged();
    void selectedZoomChanged();
};

} // namespace brisma
