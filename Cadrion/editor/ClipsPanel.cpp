/*
 * Lays out the clip tools and ties them to the editor model in both directions. Clicks, speed
 * choices and drags call model operations, and the model's signals call the sync methods, which
 * set the controls from the model again. syncClips covers the list and ends in syncPlayhead, which
 * alone handles what depends on the current clip; syncAdding handles the state of a running
 * import. Most controls are created in the constructor or its two make methods, and all must exist
 * before the first sync.
 */
#include "Cadrion/editor/ClipsPanel.h"

#include "Cadrion/editor/ClipsPanelList.h"
#include "Cadrion/editor/ClipsPanelTile.h"
#include "Cadrion/editor/EditorModel.h"
#include "Cadrion/kit/ActivitySpinner.h"
#include "Cadrion/kit/AppSettings.h"
#include "Cadrion/kit/Icon.h"
#include "Cadrion/kit/MediaSourcePicker.h"
#include "Cadrion/kit/PillPicker.h"
#include "Cadrion/kit/PlainText.h"
#include "Cadrion/model/Formatting.h"
#include "Cadrion/store/ProjectMedia.h"
#include "Cadrion/timeline/ClipCommands.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QSignalBlocker>
#include <QUrl>

namespace brisma {

namespace {

QString editorTr(const char* text) { return QCoreApplication::translate("Editor", text); }

// Each value is stored as a double in a QVariant, the same form syncPlayhead passes to
// setSelection and the selection handler reads back.
QList<PillPicker::Option> speedOptions() {
    QList<PillPicker::Option> options;
    for (double speed : ClipCommands::speedOptions()) options.append({QVariant(speed), speedLabel(speed)});
    return options;
}

} // namespace

// Connects to the model only after the controls are built, then calls syncClips and syncAdding by
// hand, since no signal announces the state the model is already in.
ClipsPanel::ClipsPanel(EditorModel* model, QWidget* parent) : PanelForm(parent), model_(model) {
    PanelSection* actions =
        addSection({}, editorTr("Split cuts the clip at the playhead. Duplicate and Delete change the clip under the "
                          "playhead."));
    actions->addRow(makeTiles(), RowLook::clear);

    speedSection_ = addSection(editorTr("Speed"), editorTr("Plays the clip slower or faster. Voices keep their natural pitch."));
    // 1.0 is just a starting selection; the syncClips call below replaces it with the current
    // clip's speed.
    speed_ = new PillPicker(QVariant(1.0), speedOptions());
    speed_->setAccessibleName(editorTr("Speed"));
    speedSection_->addRow(speed_, RowLook::clear);
    connect(speed_, &PillPicker::selectionChanged, this, [this](const QVariant& value) {
        if (model_) model_->setCurrentClipSpeed(value.toDouble());
    });

    PanelSection* clips = addSection(editorTr("Clips"), editorTr("Drag to change the order. Added videos play at the end."));
    list_ = new ClipList;
    // The rows carry their own insets and hairlines.
    clips->setRowInsets(clips->addRow(list_), {});
    clips->addRow(makeAddVideo());
    connect(list_, &ClipList::rowClicked, this, [this](int index) {
        if (model_) model_->jumpToClip(index);
        syncPlayhead(); // a click on the current row changes no time, and the row toggled itself
    });
    connect(list_, &ClipList::moveRequested, this, [this](int offset, int destination) {
        if (model_) model_->moveClips({offset}, destination);
        syncClips(); // the list shows the model's order, whether the move was taken or not
    });
    finish();

    connect(model, &EditorModel::projectChanged, this, &ClipsPanel::syncClips);
    connect(model, &EditorModel::playheadTimeChanged, this, &ClipsPanel::syncPlayhead);
    // Thumbnails can change without the project changing, so they have their own path that leaves
    // the rows and the playhead state alone.
    connect(model, &EditorModel::thumbnailsChanged, this, [this] {
        if (model_) list_->setThumbnails(model_->clipThumbs());
    });
    connect(model, &EditorModel::addingClipChanged, this, &ClipsPanel::syncAdding);
    syncClips();
    syncAdding();
}

QWidget* ClipsPanel::makeTiles() {
    auto* row = new QWidget;
    auto* box = new QHBoxLayout(row);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(8);
    split_ = new ClipActionTile(QStringLiteral("Split"), AppIcon::trim);
    duplicate_ = new ClipActionTile(QStringLiteral("Duplicate"), AppIcon::duplicate);
    delete_ = new ClipActionTile(QStringLiteral("Delete"), AppIcon::delete_);
    // The equal stretch factors share the row's width evenly among the tiles.
    for (ClipActionTile* tile : {split_, duplicate_, delete_}) box->addWidget(tile, 1);
    connect(split_, &QAbstractButton::clicked, this, [this] {
        // The model works out the clip and the cut itself, whereas duplicating and deleting are
        // given an index through withClipUnderPlayhead.
        if (model_) model_->splitClip();
    });
    connect(duplicate_, &QAbstractButton::clicked, this, [this] {
        // The index is looked up at the click, not remembered from the last sync, so it matches
        // the playhead at that moment.
        if (model_) model_->withClipUnderPlayhead([this](qsizetype i) { model_->duplicateClip(i); });
    });
    connect(delete_, &QAbstractButton::clicked, this, [this] {
        if (model_) model_->withClipUnderPlayhead([this](qsizetype i) { model_->deleteClip(i); });
    });
    return row;
}

QWidget* ClipsPanel::makeAddVideo() {
    auto* label = new QWidget;
    auto* box = new QHBoxLayout(label);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(8);
    auto* icon = new Icon(AppIcon::add, 20);
    // Runs once now and again on each accent change. The icon is the connection's context object,
    // so the connection ends when the icon is destroyed and the captured pointer is not used after
    // that.
    const auto tint = [icon] { icon->setColor(AppSettings::shared().accentColor()); };
    tint();
    connect(&AppSettings::shared(), &AppSettings::accentChanged, icon, tint);
    box->addWidget(icon);
    box->addWidget(plainLabel(QStringLiteral("Add Video")));
    box->addStretch(1);
    // Hidden until syncAdding finds an import running.
    spinner_ = new ActivitySpinner(16);
    spinner_->hide();
    box->addWidget(spinner_);
    addVideo_ = new MediaSourcePicker(
        MediaSourcePicker::Kind::video,
        [self = QPointer<ClipsPanel>(this)](const QUrl& copy) {
            if (self && self->model_) self->model_->addClip(TemporaryFile{copy.toLocalFile()});
        },
        label);
    addVideo_->setObjectName(QStringLiteral("addVideo"));
    addVideo_->setAccessibleName(QStringLiteral("Add Video"));
    addVideo_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // A pick from the photos arrives as a signal and not through the callback above;
    // addPickedMovie receives the file first, and both ways end in addClip.
    connect(addVideo_, &MediaSourcePicker::photosItemChanged, this, &ClipsPanel::addPickedMovie);
    return addVideo_;
}

void ClipsPanel::addPickedMovie(const QUrl& item) {
    if (!model_) return;
    // A movie that cannot be received is dropped without a word, like any failed pick.
    if (const std::optional<PickedMovie> movie = PickedMovie::receive(item.toLocalFile()))
        model_->addClip(movie->file);
}

void ClipsPanel::syncClips() {
    if (!model_) return;
    list_->setClips(model_->project().clips());
    list_->setThumbnails(model_->clipThumbs());
    // A change to the clips can alter the count, the clip under the playhead and its speed, so the
    // state that depends on the playhead is refreshed too.
    syncPlayhead();
}

void ClipsPanel::syncPlayhead() {
    if (!model_) return;
    const qsizetype count = model_->project().clips().size();
    const std::optional<SourceTime> under = model_->clipUnderPlayhead();
    // -1 stands for no clip under the playhead and is passed on to the list as no current row.
    const qsizetype current = under ? under->index : -1;
    // The clip number appears only from two clips up and counts from 1: index 1 of three clips
    // gives "Speed · Clip 2".
    speedSection_->setHeader(count < 2 ? editorTr("Speed") : editorTr("Speed · Clip %1").arg(current + 1));
    {
        // Without the blocker, showing a speed could emit selectionChanged, whose handler would
        // set that speed on the clip as if the user had chosen it.
        const QSignalBlocker quiet(speed_);
        speed_->setSelection(QVariant(model_->currentClipSpeed()));
    }
    split_->setEnabled(model_->canSplit());
    // Delete needs at least two clips, so this tile cannot remove the last one.
    delete_->setEnabled(count >= 2);
    list_->setCurrent(current);
}

void ClipsPanel::syncAdding() {
    if (!model_) return;
    const bool adding = model_->addingClip();
    // The button is off while a clip is being added, so a second import cannot be started from it
    // until the first has ended.
    addVideo_->setEnabled(!adding);
    spinner_->setVisible(adding);
}

} // namespace brisma
