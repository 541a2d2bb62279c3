// The clip operations: split, duplicate, delete, speed, reorder and jump. Each clip edit is one commit of
// the whole list with every zoom put back on its clip and source moment.

#include "Cadrion/editor/EditorModel.h"

#include <QSet>
#include <algorithm>
#include <cmath>

namespace brisma {

std::optional<SourceTime> EditorModel::clipUnderPlayhead() const {
    return project_.sourceTime(preview_->time());
}

bool EditorModel::isIndexOfClip(qsizetype index) const {
    return index >= 0 && index < project_.clips().size();
}

// The anchors are taken from the project before the change, because they tie each zoom to its clip
// and source moment; restoring them afterwards places the zooms on the new timeline. An edit that
// leaves the project equal makes no commit and no tick.
void EditorModel::commitClipEdit(const std::function<void(QList<Clip>&)>& change) {
    const ZoomAnchors anchors = project_.zoomAnchors();
    CadrionProject next = project_;
    QList<Clip> clips = next.clips();
    change(clips);
    next.clipList = clips;
    next.restoreZooms(anchors);
    if (next == project_) return;
    commit(std::move(next));
    ++clipTicks_;
    emit clipTicksChanged();
}

bool EditorModel::canSplit() const {
    // Both margins are measured in the source's own time, so the clip's speed does not alter how
    // close to an end a split may come.
    const std::optional<SourceTime> under = clipUnderPlayhead();
    return under && under->time - under->clip.start >= kSplitMargin &&
           under->clip.end - under->time >= kSplitMargin;
}

bool EditorModel::canSplit(qsizetype index) const {
    const std::optional<SourceTime> under = clipUnderPlayhead();
    return under && under->index == index && canSplit();
}

void EditorModel::splitClip() {
    if (!canSplit()) return;
    const SourceTime under = *clipUnderPlayhead();
    preview_->stop();
    commitClipEdit([&](QList<Clip>& clips) {
        // The second half is copied before the first is shortened, so it keeps the old end. A clip
        // of 2 to 10 split at 5 becomes 2 to 5, under the old id, and 5 to 10, under a new one.
        Clip second = clips[under.index];
        second.id = QUuid::createUuid();
        second.start = under.time;
        clips[under.index].end = under.time;
        clips.insert(under.index + 1, second);
    });
}

void EditorModel::withClipUnderPlayhead(const std::function<void(qsizetype)>& operation) {
    if (const std::optional<SourceTime> under = clipUnderPlayhead()) operation(under->index);
}

void EditorModel::duplicateClip(qsizetype index) {
    if (!isIndexOfClip(index)) return;
    preview_->stop();
    commitClipEdit([&](QList<Clip>& clips) {
        Clip copy = clips[index];
        copy.id = QUuid::createUuid();
        clips.insert(index + 1, copy);
    });
}

void EditorModel::deleteClip(qsizetype index) {
    // The last remaining clip cannot be deleted, so this never empties the list.
    if (project_.clips().size() < 2 || !isIndexOfClip(index)) return;
    const double start = project_.clipStarts().at(index);
    preview_->stop();
    commitClipEdit([&](QList<Clip>& clips) { clips.removeAt(index); });
    // The playhead goes to where the deleted clip began, which is now the start of the clip that
    // followed it. If the last clip went, that point is the new end of the video, so the time is
    // held kEndMargin before it and never below 0.
    const double time = std::min(start, std::max(project_.editedDuration() - kEndMargin, 0.0));
    if (preview_->time() != time) preview_->setTime(time);
}

double EditorModel::currentClipSpeed() const {
    const std::optional<SourceTime> under = clipUnderPlayhead();
    return under ? under->clip.speed.value_or(1) : 1;
}

void EditorModel::setCurrentClipSpeed(double speed) {
    if (const std::optional<SourceTime> under = clipUnderPlayhead()) applySpeed(speed, under->index, true);
}

void EditorModel::setSpeed(double speed, qsizetype index) {
    if (!isIndexOfClip(index)) return;
    const std::optional<SourceTime> under = clipUnderPlayhead();
    applySpeed(speed, index, under && under->index == index);
}

// The index must already be valid. With keepPlayhead the playhead stays on the same picture: 2
// seconds into an 8-second clip is a fraction of 0.25, so at double speed, where the clip lasts 4
// seconds, it moves to 1 second after the clip's start.
void EditorModel::applySpeed(double speed, qsizetype index, bool keepPlayhead) {
    if (!(speed > 0) || !std::isfinite(speed)) return; // no clip plays backwards or forever
    const double t = preview_->time();
    const double c0 = project_.clipStarts().at(index);
    const Clip clip = project_.clips().at(index);
    const double d0 = (clip.end - clip.start) / clip.speed.value_or(1);
    commitClipEdit([&](QList<Clip>& clips) {
        // Normal speed is stored as no value, so choosing 1 for a clip that has none changes
        // nothing and commits nothing.
        clips[index].speed = speed == 1 ? std::nullopt : std::optional<double>(speed);
    });
    if (!keepPlayhead) return;
    // The cap of 0.999 keeps the playhead inside this clip instead of on the first moment of the
    // next.
    const double f = std::clamp((t - c0) / std::max(d0, Clip::kMinimumLength), 0.0, 0.999);
    const double d1 = std::max((clip.end - clip.start) / speed, Clip::kMinimumLength);
    const double time = project_.clipStarts().at(index) + f * d1;
    if (preview_->time() != time) preview_->setTime(time);
}

// The destination is a gap in the list as it stands before the move, from 0 to the count. Moving
// offset 0 of A, B, C, D to 3 takes one clip from before the gap, so A goes in at 2 and the result
// is B, C, A, D. Moved clips keep their list order, whatever the order of the offsets.
void EditorModel::moveClips(const QList<qsizetype>& offsets, qsizetype destination) {
    const qsizetype count = project_.clips().size();
    QSet<qsizetype> moving;
    for (qsizetype offset : offsets)
        if (offset >= 0 && offset < count) moving.insert(offset);
    if (moving.isEmpty() || destination < 0 || destination > count) return;
    commitClipEdit([&](QList<Clip>& clips) {
        QList<Clip> taken, kept;
        qsizetype insertAt = destination;
        for (qsizetype i = 0; i < clips.size(); ++i) {
            if (!moving.contains(i)) {
                kept.append(clips[i]);
                continue;
            }
            taken.append(clips[i]);
            if (i < destination) --insertAt;
        }
        for (qsizetype i = 0; i < taken.size(); ++i) kept.insert(insertAt + i, taken[i]);
        clips = kept;
    });
}

void EditorModel::jumpToClip(qsizetype index) {
    if (!isIndexOfClip(index)) return;
    preview_->stop();
    preview_->seek(project_.clipStarts().at(index));
}

} // namespace brisma
