/*
 * Holds one project as a value and passes every change of it through a single path. A change is
 * made on a copy, and apply() swaps the copy in, records the old value for undo, lets the preview
 * react, and restarts the delayed hand-over to `onDone_`. Undo and redo move whole projects
 * between two lists and use the same path without recording. Leaving cancels the waiting hand-over
 * and makes a last one directly, once, whether finishEditing or the destructor comes first.
 */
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
    : TimelineHost(parent), project_(std::move(project)), projectFolder_(std::move(projectFolder)),
      onDone_(std::move(onDone)), preview_(std::move(services.preview)), clock_(std::move(services.clock)),
      media_(std::move(services.media)), reduceMotion_(std::move(services.reduceMotion)) {
    // The fallbacks come before observeTime, which needs a preview to exist. The observer may hold
    // `this` because the model owns the preview, and the preview runs it only while it lives.
    if (!preview_) preview_ = std::make_unique<PlayerPreview>(nullptr);
    if (!clock_) clock_ = std::make_unique<SteadyEditorClock>();
    if (!media_) media_ = std::make_shared<StoreMedia>();
    preview_->observeTime([this] { emit playheadTimeChanged(); });
}

EditorModel::Services EditorModel::standardServices(PreviewPlayer* player) {
    return {std::make_unique<PlayerPreview>(player), std::make_unique<SteadyEditorClock>(),
            std::make_shared<StoreMedia>(), {}};
}

EditorModel::~EditorModel() {
    // Without this test, an editor closed through finishEditing would hand its project over twice.
    if (!finished_) finishEditing();
}

std::optional<qsizetype> EditorModel::selectedZoomIndex() const {
    if (!selectedZoom_) return std::nullopt;
    for (qsizetype i = 0; i < project_.zooms.size(); ++i)
        if (project_.zooms[i].id == *selectedZoom_) return i;
    return std::nullopt;
}

bool EditorModel::reduceMotion() const { return reduceMotion_ ? reduceMotion_() : Motion::reduceMotion(); }

void EditorModel::setBackgroundKind(BackgroundKind kind) {
    if (setIfChanged(backgroundKind_, kind)) emit backgroundKindChanged();
}

// ---- the change handler ----------------------------------------------------------------------------

void EditorModel::commit(CadrionProject next) { apply(std::move(next), true); }

// The change works on a copy, so `project_` still holds the old value when apply() compares the
// two and takes the snapshot.
void EditorModel::edit(const std::function<void(CadrionProject&)>& change) {
    CadrionProject next = project_;
    change(next);
    commit(std::move(next));
}

void EditorModel::apply(CadrionProject next, bool record) {
    // An equal project leaves no undo step, no preview work and no autosave behind.
    if (next == project_) return;
    const CadrionProject old = std::exchange(project_, std::move(next));
    if (record) recordSnapshot(old);
    updatePreview(old, project_);
    // Runs once `project_` is the new value, since the selected id is looked up there, and before
    // projectChanged, so its listeners do not meet a selection whose zoom is gone.
    dropVanishedSelection();
    scheduleAutosave();
    emit projectChanged();
}

// Keeps the state from before a run of quick changes. The window moves with each change: edits at
// 0, 0.3 and 0.6 seconds make one snapshot, because each follows the last by less than 0.4,
// although the third is 0.6 after the first. The redo list is cleared only with a new snapshot,
// which is enough because restore() resets `lastChange_`, so the first edit after an undo always
// records.
void EditorModel::recordSnapshot(const CadrionProject& old) {
    const double now = clock_->now();
    if (now - lastChange_ > kCoalescing) {
        history_.append(old);
        if (history_.size() > kHistoryLimit) history_.removeFirst();
        future_.clear();
        emit historyChanged();
    }
    lastChange_ = now;
}

void EditorModel::updatePreview(const CadrionProject& a, const CadrionProject& b) {
    // The clip under the playhead in the new project decides whose pose is compared below; without
    // one, index 0 is used.
    const std::optional<SourceTime> under = b.sourceTime(preview_->time());
    const qsizetype i = under ? under->index : 0;
    // Other clips or another active cover need the player rebuilt. Poses are left out of the
    // comparison so that a pose change can reach the fold below. During a trim the clips change
    // with each step of the drag, so the rebuild is put off until trimEnded reloads.
    if (!trimming_ && (a.clipsWithoutPoses() != b.clipsWithoutPoses() ||
                        a.activeCoverVideo() != b.activeCoverVideo())) {
        preview_->load(b);
        return;
    }
    const bool duoA = a.device == CadrionProject::kDuoDevice;
    const bool duoB = b.device == CadrionProject::kDuoDevice;
    // The fold is played only when both states are 3D and the pose under the playhead differs. A
    // new pose on some other clip falls through to the plain update.
    if (duoA && duoB && a.duoStyle() == DuoStyle::ThreeD && b.duoStyle() == DuoStyle::ThreeD &&
        a.duoPose(i) != b.duoPose(i) && !reduceMotion()) {
        preview_->playDuoMove(b, a.duoPose(i), b.duoPose(i));
        return;
    }
    const bool turned = a.isLandscape() != b.isLandscape();
    if (!duoA && !duoB && turned && !reduceMotion()) {
        preview_->playTurnMove(b, b.isLandscape() ? 90 : 0);
        return;
    }
    // For a duo project the layout key tells whether the framing changed; for other devices the
    // orientation does.
    preview_->update(b, duoB ? a.duoLayoutKey() != b.duoLayoutKey() : turned);
}

void EditorModel::dropVanishedSelection() {
    if (selectedZoom_ && !selectedZoomIndex()) setSelectedZoom(std::nullopt);
}

void EditorModel::scheduleAutosave() {
    // Cancelling first makes a burst of changes end in one hand-over, 0.7 seconds after the last.
    cancelAutosave();
    // The clock is ours: once we are gone it runs nothing more.
    saving_ = clock_->after(kAutosaveDelay, [this, p = project_] {
        // Cleared before the call, so the autosave no longer counts as pending inside `onDone_`,
        // and a change made there does not cancel a timer that has already run.
        saving_.reset();
        if (onDone_) onDone_(p);
    });
}

void EditorModel::cancelAutosave() {
    if (saving_) clock_->cancel(*std::exchange(saving_, std::nullopt));
}

// ---- undo, redo and leaving ----------------------------------------------------------------------------

void EditorModel::undo() { restore(history_, future_); }

void EditorModel::redo() { restore(future_, history_); }

// Moves the newest snapshot of `from` into the project and the project onto `to`. The change is applied
// without recording, so an equal snapshot leaves nothing half set for the next edit.
void EditorModel::restore(QList<CadrionProject>& from, QList<CadrionProject>& to) {
    if (from.isEmpty()) return;
    CadrionProject snapshot = from.takeLast();
    // The current project has to be put on the other list before apply() replaces it, or redo
    // would have nothing to return to.
    to.append(project_);
    // Makes the next edit record a snapshot even when it comes within 0.4 seconds of the undo.
    lastChange_ = -std::numeric_limits<double>::infinity();
    ++undoTicks_;
    restoring_ = true;
    apply(std::move(snapshot), false);
    restoring_ = false;
    emit historyChanged();
    emit undoTicksChanged();
}

void EditorModel::finishEditing() {
    // Set first, so media answers arriving from now on remove their files, and the destructor does
    // not hand over again.
    finished_ = true;
    cancelAutosave();
    preview_->stop();
    if (onDone_) onDone_(project_);
}

// ---- toolbar ------------------------------------------------------------------------------------------

void EditorModel::addZoom() {
    const double d = project_.editedDuration();
    const double t = preview_->time();
    ZoomItem zoom;
    zoom.id = QUuid::createUuid();
    // Starts at the playhead, but at least one second before the end where the project is long
    // enough. With 10 seconds edited, a playhead at 5 gives start 5 and duration 3, and one at 9.6
    // gives start 9 and duration 1. A project of half a second gets start 0 and duration 1, longer
    // than itself.
    zoom.start = std::min(std::max(t, 0.0), std::max(d - 1, 0.0));
    zoom.duration = std::min(std::max(d - zoom.start, 1.0), 3.0);
    zoom.scale = 1.8;
    zoom.x = 0.5;
    zoom.y = 0.4;
    // The zoom is in the project before it is selected, so listeners to the selection change can
    // find it.
    edit([&](CadrionProject& p) { p.zooms.append(zoom); });
    setSelectedZoom(zoom.id);
    show(EditorTool::zoom);
}

void EditorModel::shuffleBackground(const std::function<qsizetype(qsizetype)>& pick) {
    QStringList candidates;
    for (const QString& background : randomBackgrounds())
        if (background != project_.background) candidates.append(background);
    if (candidates.isEmpty()) return;
    const qsizetype bound = candidates.size();
    const qsizetype index = pick ? pick(bound) : qsizetype(QRandomGenerator::global()->bounded(int(bound)));
    // The current background was left out above, so any pick is a real change. An index from
    // `pick` outside the list is brought to its nearest end.
    edit([&](CadrionProject& p) { p.background = candidates.at(std::clamp<qsizetype>(index, 0, bound - 1)); });
}

void EditorModel::toggleInspector() {
    showsInspector_ = !showsInspector_;
    emit showsInspectorChanged();
}

void EditorModel::showExportSheet() {
    preview_->stop();
    if (setIfChanged(showExport_, true)) emit showExportChanged();
}

void EditorModel::exportSheetClosed() {
    if (setIfChanged(showExport_, false)) emit showExportChanged();
}

void EditorModel::togglePlay() { preview_->togglePlay(); }

// ---- state setters ------------------------------------------------------------------------------------

void EditorModel::show(EditorTool tool) {
    if (setIfChanged(tool_, tool)) emit toolChanged();
}

void EditorModel::setSelectedZoom(std::optional<QUuid> id) {
    if (setIfChanged(selectedZoom_, id)) emit selectedZoomChanged();
}

void EditorModel::setDrag(bool dragging, bool snapX, bool snapY) {
    if (dragging_ == dragging && snapX_ == snapX && snapY_ == snapY) return;
    dragging_ = dragging;
    snapX_ = snapX;
    snapY_ = snapY;
    emit dragChanged();
}

void EditorModel::setAddingClip(bool value) {
    if (setIfChanged(addingClip_, value)) emit addingClipChanged();
}

void EditorModel::setLoadingCover(bool value) {
    if (setIfChanged(loadingCover_, value)) emit loadingCoverChanged();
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
    // Reached only by a value that is none of the enumerators, such as a cast integer.
    return {};
}

std::optional<EditorModel::BackgroundKind> backgroundKindFromRaw(const QString& raw) {
    using Kind = EditorModel::BackgroundKind;
    // Compares with rawValue so the titles are written in one place. The match is exact: "photos"
    // finds nothing.
    for (Kind kind : {Kind::photos, Kind::gradients, Kind::colors})
        if (rawValue(kind) == raw) return kind;
    return std::nullopt;
}

} // namespace brisma
