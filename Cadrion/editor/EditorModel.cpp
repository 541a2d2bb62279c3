#include "Cadrion/editor/EditorModel.h"

#include "Cadrion/editor/PlayerPreview.h"
#include "Cadrion/editor/StoreMedia.h"
#include "Cadrion/kit/Motion.h"
#include "Cadrion/kit/Observable.h"
#include "Cadrion/model/BackgroundPresets.h"

#include <QRandomGenerator>
#include <algorithm>

namespace brisma {

EditorModel::EditorModel(CadrionProject project, QString projectFolder, HandOver onDone, Services services,
                         QObject* parent)
    : TimelineHost(parent), m_project(std::move(project)), m_projectFolder(std::move(projectFolder)),
      m_onDone(std::move(onDone)), m_preview(std::move(services.preview)), m_clock(std::move(services.clock)),
      m_media(std::move(services.media)), m_reduceMotion(std::move(services.reduceMotion)) {
    if (!m_preview) m_preview = std::make_unique<PlayerPreview>(nullptr);
    if (!m_clock) m_clock = std::make_unique<SteadyEditorClock>();
    if (!m_media) m_media = std::make_shared<StoreMedia>();
    m_preview->observeTime([this] { emit playheadTimeChanged(); });
}

EditorModel::Services EditorModel::standardServices(PreviewPlayer* player) {
    return {std::make_unique<PlayerPreview>(player), std::make_unique<SteadyEditorClock>(),
            std::make_shared<StoreMedia>(), {}};
}

EditorModel::~EditorModel() {
    if (!m_finished) finishEditing();
}

std::optional<qsizetype> EditorModel::selectedZoomIndex() const {
    if (!m_selectedZoom) return std::nullopt;
    for (qsizetype i = 0; i < m_project.zooms.size(); ++i)
        if (m_project.zooms[i].id == *m_selectedZoom) return i;
    return std::nullopt;
}

bool EditorModel::reduceMotion() const { return m_reduceMotion ? m_reduceMotion() : Motion::reduceMotion(); }

void EditorModel::setBackgroundKind(BackgroundKind kind) {
    if (setIfChanged(m_backgroundKind, kind)) emit backgroundKindChanged();
}

// ---- the change handler ----------------------------------------------------------------------------

void EditorModel::commit(CadrionProject next) { apply(std::move(next), true); }

void EditorModel::edit(const std::function<void(CadrionProject&)>& change) {
    CadrionProject next = m_project;
    change(next);
    commit(std::move(next));
}

void EditorModel::apply(CadrionProject next, bool record) {
    if (next == m_project) return;
    const CadrionProject old = std::exchange(m_project, std::move(next));
    if (record) recordSnapshot(old);
    updatePreview(old, m_project);
    dropVanishedSelection();
    scheduleAutosave();
    emit projectChanged();
}

void EditorModel::recordSnapshot(const CadrionProject& old) {
    const double now = m_clock->now();
    if (now - m_lastChange > kCoalescing) {
        m_history.append(old);
        if (m_history.size() > kHistoryLimit) m_history.removeFirst();
        m_future.clear();
        emit historyChanged();
    }
    m_lastChange = now;
}

void EditorModel::updatePreview(const CadrionProject& a, const CadrionProject& b) {
    const std::optional<SourceTime> under = b.sourceTime(m_preview->time());
    const qsizetype i = under ? under->index : 0;
    if (!m_trimming && (a.clipsWithoutPoses() != b.clipsWithoutPoses() ||
                        a.activeCoverVideo() != b.activeCoverVideo())) {
        m_preview->load(b);
        return;
    }
    const bool duoA = a.device == CadrionProject::kDuoDevice;
    const bool duoB = b.device == CadrionProject::kDuoDevice;
    if (duoA && duoB && a.duoStyle() == DuoStyle::ThreeD && b.duoStyle() == DuoStyle::ThreeD &&
        a.duoPose(i) != b.duoPose(i) && !reduceMotion()) {
        m_preview->playDuoMove(b, a.duoPose(i), b.duoPose(i));
        return;
    }
    const bool turned = a.isLandscape() != b.isLandscape();
    if (!duoA && !duoB && turned && !reduceMotion()) {
        m_preview->playTurnMove(b, b.isLandscape() ? 90 : 0);
        return;
    }
    m_preview->update(b, duoB ? a.duoLayoutKey() != b.duoLayoutKey() : turned);
}

void EditorModel::dropVanishedSelection() {
    if (m_selectedZoom && !selectedZoomIndex()) setSelectedZoom(std::nullopt);
}

void EditorModel::scheduleAutosave() {
    cancelAutosave();
    // The clock is ours: once we are gone it runs nothing more.
    m_saving = m_clock->after(kAutosaveDelay, [this, p = m_project] {
        m_saving.reset();
        if (m_onDone) m_onDone(p);
    });
}

void EditorModel::cancelAutosave() {
    if (m_saving) m_clock->cancel(*std::exchange(m_saving, std::nullopt));
}

// ---- undo, redo and leaving ----------------------------------------------------------------------------

void EditorModel::undo() { restore(m_history, m_future); }

void EditorModel::redo() { restore(m_future, m_history); }

// Moves the newest snapshot of `from` into the project and the project onto `to`. The change is applied
// without recording, so an equal snapshot leaves nothing half set for the next edit.
void EditorModel::restore(QList<CadrionProject>& from, QList<CadrionProject>& to) {
    if (from.isEmpty()) return;
    CadrionProject snapshot = from.takeLast();
    to.append(m_project);
    m_lastChange = -std::numeric_limits<double>::infinity();
    ++m_undoTicks;
    m_restoring = true;
    apply(std::move(snapshot), false);
    m_restoring = false;
    emit historyChanged();
    emit undoTicksChanged();
}

void EditorModel::finishEditing() {
    m_finished = true;
    cancelAutosave();
    m_preview->stop();
    if (m_onDone) m_onDone(m_project);
}

// ---- toolbar ------------------------------------------------------------------------------------------

void EditorModel::addZoom() {
    const double d = m_project.editedDuration();
    const double t = m_preview->time();
    ZoomItem zoom;
    zoom.id = QUuid::createUuid();
    zoom.start = std::min(std::max(t, 0.0), std::max(d - 1, 0.0));
    zoom.duration = std::min(std::max(d - zoom.start, 1.0), 3.0);
    zoom.scale = 1.8;
    zoom.x = 0.5;
    zoom.y = 0.4;
    edit([&](CadrionProject& p) { p.zooms.append(zoom); });
    setSelectedZoom(zoom.id);
    show(EditorTool::zoom);
}

void EditorModel::shuffleBackground(const std::function<qsizetype(qsizetype)>& pick) {
    QStringList candidates;
    for (const QString& background : randomBackgrounds())
        if (background != m_project.background) candidates.append(background);
    if (candidates.isEmpty()) return;
    const qsizetype bound = candidates.size();
    const qsizetype index = pick ? pick(bound) : qsizetype(QRandomGenerator::global()->bounded(int(bound)));
    edit([&](CadrionProject& p) { p.background = candidates.at(std::clamp<qsizetype>(index, 0, bound - 1)); });
}

void EditorModel::toggleInspector() {
    m_showsInspector = !m_showsInspector;
    emit showsInspectorChanged();
}

void EditorModel::showExportSheet() {
    m_preview->stop();
    if (setIfChanged(m_showExport, true)) emit showExportChanged();
}

void EditorModel::exportSheetClosed() {
    if (setIfChanged(m_showExport, false)) emit showExportChanged();
}

void EditorModel::togglePlay() { m_preview->togglePlay(); }

// ---- state setters ------------------------------------------------------------------------------------

void EditorModel::show(EditorTool tool) {
    if (setIfChanged(m_tool, tool)) emit toolChanged();
}

void EditorModel::setSelectedZoom(std::optional<QUuid> id) {
    if (setIfChanged(m_selectedZoom, id)) emit selectedZoomChanged();
}

void EditorModel::setDrag(bool dragging, bool snapX, bool snapY) {
    if (m_dragging == dragging && m_snapX == snapX && m_snapY == snapY) return;
    m_dragging = dragging;
    m_snapX = snapX;
    m_snapY = snapY;
    emit dragChanged();
}

void EditorModel::setAddingClip(bool value) {
    if (setIfChanged(m_addingClip, value)) emit addingClipChanged();
}

void EditorModel::setLoadingCover(bool value) {
    if (setIfChanged(m_loadingCover, value)) emit loadingCoverChanged();
}

// ---- background kinds -----------------------------------------------------------------------------------

QString rawValue(EditorModel::BackgroundKind kind) {
    switch (kind) {
    case EditorModel::BackgroundKind::photos:
        return QStringLiteral("Photos");
    case EditorModel::BackgroundKind::gradients:
        return QStringLiteral("Gradients");
    case EditorModel::BackgroundKind::colors:
        return QStringLiteral("Colors");
    }
    return {};
}

std::optional<EditorModel::BackgroundKind> backgroundKindFromRaw(const QString& raw) {
    using Kind = EditorModel::BackgroundKind;
    for (Kind kind : {Kind::photos, Kind::gradients, Kind::colors})
        if (rawValue(kind) == raw) return kind;
    return std::nullopt;
}

} // namespace brisma
