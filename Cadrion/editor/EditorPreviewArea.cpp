// The preview area's operations: seeking from the timeline, trimming a clip edge, choosing a zoom on the
// lane, and the clip commands handed to the timeline.

#include "Cadrion/editor/EditorModel.h"
#include "Cadrion/kit/Observable.h"
#include "Cadrion/store/FileTools.h"

#include <QPointer>
#include <algorithm>

namespace brisma {

namespace {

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
    m_preview->stop();
    m_preview->seek(time);
}

void EditorModel::trimPreview(const Clip& clip, ClipEdge edge) {
    m_trimmedClip = clip.id;
    m_trimmedEdge = edge;
    const std::optional<qsizetype> i = indexOfClip(m_project.clips(), clip.id);
    if (!i) return;
    const double base = m_project.clipStarts().at(*i);
    const QString path = files::childPath(m_projectFolder, clip.file);
    if (path.isEmpty()) return;
    if (edge == ClipEdge::start)
        m_preview->scrub(path, m_project, clip.start, base);
    else
        m_preview->scrub(path, m_project, std::max(clip.end - kEndMargin, clip.start),
                         base + editedLength(clip) - kEndMargin);
}

void EditorModel::setTrimming(bool value) {
    if (!setIfChanged(m_trimming, value)) return;
    if (value)
        m_trimStartProject = m_project;
    else
        trimEnded();
    emit trimmingChanged();
}

void EditorModel::trimEnded() {
    if (m_trimStartProject) {
        const ZoomAnchors anchors = m_trimStartProject->zoomAnchors();
        m_trimStartProject.reset();
        edit([&](CadrionProject& p) { p.restoreZooms(anchors); });
    }
    const QList<Clip> clips = m_project.clips();
    if (m_trimmedClip)
        if (const std::optional<qsizetype> i = indexOfClip(clips, *m_trimmedClip)) {
            const double start = m_project.clipStarts().at(*i);
            const double time = m_trimmedEdge == ClipEdge::start
                                    ? start
                                    : std::max(start, start + editedLength(clips[*i]) - kTrimEndLead);
            if (m_preview->time() != time) m_preview->setTime(time);
        }
    reloadPreview();
}

void EditorModel::selectZoom(const QUuid& id) {
    setSelectedZoom(id);
    for (const ZoomItem& zoom : m_project.zooms)
        if (zoom.id == id) {
            m_preview->seek(zoom.start);
            break;
        }
    show(EditorTool::zoom);
}

std::optional<ClipCommands> EditorModel::clipCommands() const {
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
    commands.canDelete = m_project.clips().size() > 1;
    commands.delete_ = [self](qsizetype i) {
        if (self) self->deleteClip(i);
    };
    commands.speed = [self](qsizetype i, double speed) {
        if (self) self->setSpeed(speed, i);
    };
    return commands;
}

} // namespace brisma
