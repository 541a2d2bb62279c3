// The preview area's operations: seeking from the timeline, trimming a clip edge, choosing a zoom on the
// lane, and the clip commands handed to the timeline.

#include "Cadrion/editor/EditorModel.h"
#include "Cadrion/kit/Observable.h"
#include "Cadrion/store/FileTools.h"

#include <QPointer>
#include <algorithm>

namespace brisma {

namespace {

// The clip's length on the edited timeline: seconds 2 to 8 at speed 2 last 3 seconds. A clip
// without a speed counts as 1, and the result does not fall below the minimum length.
double editedLength(const Clip& clip) {
    return std::max((clip.end - clip.start) / clip.speed.value_or(1), Clip::kMinimumLength);
}

std::optional<qsizetype> indexOfClip(const QList<Clip>& clips, const QUuid& id) {
    for (qsizetype i = 0; i < clips.size(); ++i)
        if (clips[i].id == id) return i;
    return std::nullopt;
}

} // namespace

void EditorModel::seekFromTimeline(double time) {
    preview_->stop();
    preview_->seek(time);
}

void EditorModel::trimPreview(const Clip& clip, ClipEdge edge) {
    // Noted before the early returns below, because trimEnded uses both to place the playhead.
    trimmedClip_ = clip.id;
    trimmedEdge_ = edge;
    const std::optional<qsizetype> i = indexOfClip(project_.clips(), clip.id);
    if (!i) return;
    const double base = project_.clipStarts().at(*i);
    const QString path = files::childPath(projectFolder_, clip.file);
    if (path.isEmpty()) return;
    // The end edge shows a frame 0.05 seconds before the end, still inside the clip. For seconds 2
    // to 8 at normal speed, starting at 10 on the timeline, that is source time 7.95 drawn at
    // 15.95.
    if (edge == ClipEdge::start)
        preview_->scrub(path, project_, clip.start, base);
    else
        preview_->scrub(path, project_, std::max(clip.end - kEndMargin, clip.start),
                         base + editedLength(clip) - kEndMargin);
}

void EditorModel::setTrimming(bool value) {
    // A repeated `true` stops here, so it cannot replace the snapshot from the start of the drag
    // with a half-trimmed project.
    if (!setIfChanged(trimming_, value)) return;
    if (value)
        trimStartProject_ = project_;
    else
        trimEnded();
    emit trimmingChanged();
}

void EditorModel::trimEnded() {
    if (trimStartProject_) {
        const ZoomAnchors anchors = trimStartProject_->zoomAnchors();
        trimStartProject_.reset();
        // The zooms go back by the anchors they had before the drag. This is a normal edit, so it
        // joins the drag's undo step when it follows the last change within 0.4 seconds.
        edit([&](CadrionProject& p) { p.restoreZooms(anchors); });
    }
    const QList<Clip> clips = project_.clips();
    if (trimmedClip_)
        if (const std::optional<qsizetype> i = indexOfClip(clips, *trimmedClip_)) {
            // After a start trim the playhead goes to the clip's start, after an end trim to 0.6
            // seconds before its end. A clip at 10 lasting 6 seconds gives 15.4; one shorter than
            // 0.6 gives its start.
            const double start = project_.clipStarts().at(*i);
            const double time = trimmedEdge_ == ClipEdge::start
                                    ? start
                                    : std::max(start, start + editedLength(clips[*i]) - kTrimEndLead);
            if (preview_->time() != time) preview_->setTime(time);
        }
    // updatePreview skipped the rebuild while the trim ran, so the player still has to take in the
    // new clips.
    reloadPreview();
}

void EditorModel::selectZoom(const QUuid& id) {
    // An id that no zoom has is still selected here, but the playhead stays; the next project
    // change drops it.
    setSelectedZoom(id);
    for (const ZoomItem& zoom : project_.zooms)
        if (zoom.id == id) {
            preview_->seek(zoom.start);
            break;
        }
    show(EditorTool::zoom);
}

std::optional<ClipCommands> EditorModel::clipCommands() const {
    // The host's method is const, while the commands it returns change the editor.
    return const_cast<EditorModel*>(this)->makeClipCommands();
}

// Each member acts on the editor while it lives; a menu that outlives it does nothing.
ClipCommands EditorModel::makeClipCommands() {
    QPointer<EditorModel> self(this);
    ClipCommands commands;
    commands.canSplit = [self](qsizetype i) { return self && self->canSplit(i); };
    commands.split = [self](qsizetype) {
        if (self) self->splitClip();
    };
    commands.duplicate = [self](qsizetype i) {
        if (self) self->duplicateClip(i);
    };
    // A value fixed now, unlike canSplit, which asks the editor at each call. Commands made before
    // the number of clips changed keep the old answer. A project's only clip cannot be deleted.
    commands.canDelete = project_.clips().size() > 1;
    commands.delete_ = [self](qsizetype i) {
        if (self) self->deleteClip(i);
    };
    commands.speed = [self](qsizetype i, double speed) {
        if (self) self->setSpeed(speed, i);
    };
    return commands;
}

} // namespace brisma
