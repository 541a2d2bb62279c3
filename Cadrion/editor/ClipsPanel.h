#pragma once

// The clips tool's panel: Split, Duplicate and Delete for the clip under the playhead, that clip's speed,
// one row per clip (a click jumps to it, its handle drags it into another place) and "Add Video" at the
// end. Everything it shows comes from the model and follows its signals — the playhead too, so the
// current row, the speed header and the tiles' states move with the preview; every change goes through
// the model's clip operations, one per user action. GUI thread only.

#include "Cadrion/editor/PanelForm.h"

#include <QPointer>

class QUrl;

namespace brisma {

class ActivitySpinner;
class ClipActionTile;
class ClipList;
class EditorModel;
class MediaSourcePicker;
class PillPicker;

class ClipsPanel : public PanelForm {
    Q_OBJECT
public:
    explicit ClipsPanel(EditorModel* model, QWidget* parent = nullptr);

    ClipActionTile* splitTile() const { return split_; }
    ClipActionTile* duplicateTile() const { return duplicate_; }
    ClipActionTile* deleteTile() const { return delete_; }
    PanelSection* speedSection() const { return speedSection_; }
    PillPicker* speedPicker() const { return speed_; }
    ClipList* clipList() const { return list_; }
    MediaSourcePicker* addVideo() const { return addVideo_; }
    ActivitySpinner* addSpinner() const { return spinner_; }

    // What "From Photos…" hands over: the user's own file, copied before it is taken in.
    void addPickedMovie(const QUrl& item);

private:
    QWidget* makeTiles();
    QWidget* makeAddVideo();
    void syncClips();
    void syncPlayhead();
    void syncAdding();

    QPointer<EditorModel> model_;
    ClipActionTile* split_ = nullptr;
    ClipActionTile* duplicate_ = nullptr;
    ClipActionTile* delete_ = nullptr;
    PanelSection* speedSection_ = nullptr;
    PillPicker* speed_ = nullptr;
    ClipList* list_ = nullptr;
    MediaSourcePicker* addVideo_ = nullptr;
    ActivitySpinner* spinner_ = nullptr;
};

} // namespace brisma
