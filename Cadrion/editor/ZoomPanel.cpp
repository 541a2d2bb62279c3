/*
 * Builds the zoom tool's form once, then keeps it equal to what the model holds. Handlers call the
 * model, whose projectChanged and selectedZoomChanged signals lead back to syncRows and
 * syncSelection, and these rewrite the list and the selected zoom's values. The constructor makes
 * the sections first, because both sync methods use the widgets without checking them. Showing a
 * value must not count as user input, so the style picker is silenced while it is set. The model
 * is held weakly, and handlers do nothing once it is gone.
 */
#include "Cadrion/editor/ZoomPanel.h"

#include "Cadrion/editor/EditorModel.h"
#include "Cadrion/editor/EditorTexts.h"
#include "Cadrion/editor/PanelButton.h"
#include "Cadrion/editor/SliderRow.h"
#include "Cadrion/editor/ZoomPanelRow.h"
#include "Cadrion/kit/PillPicker.h"
#include "Cadrion/kit/ToggleSwitch.h"

#include <QCoreApplication>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

namespace brisma {

namespace {

QString editorTr(const char* text) { return QCoreApplication::translate("Editor", text); }

// Ends of the sliders only: amounts are magnification factors, the rest seconds. The composer
// limits a ramp further by the zoom's length, so a one-second zoom ramps for at most 1 / 2.2,
// about 0.45 seconds, even with the transition at 1.5.
constexpr double kAmountMinimum = 1.2;
constexpr double kAmountMaximum = 3.0;
constexpr double kLengthMinimum = 1.0;
constexpr double kTransitionMinimum = 0.2;
constexpr double kTransitionMaximum = 1.5;

QString styleTitle(ZoomStyle style) {
    switch (style) {
    case ZoomStyle::Smooth: return QStringLiteral("Smooth");
    case ZoomStyle::Quick: return QStringLiteral("Quick");
    case ZoomStyle::Linear: return QStringLiteral("Linear");
    case ZoomStyle::Bouncy: return QStringLiteral("Bouncy");
    }
    return {};
}

// Each option carries the style's number as an int. The picker's start value, syncSelection and
// the selectionChanged handler use the same form, so all of them must change together.
QList<PillPicker::Option> styleOptions() {
    QList<PillPicker::Option> options;
    for (ZoomStyle style : EnumCases<ZoomStyle>::values) options.append({QVariant(int(style)), styleTitle(style)});
    return options;
}

} // namespace

ZoomPanel::ZoomPanel(EditorModel* model, QWidget* parent) : PanelForm(parent), model_(model) {
    makeListSection();
    makeSelectedSection();
    makeStyleSection();
    makeBackgroundSection();
    finish();
    connect(model, &EditorModel::projectChanged, this, [this] {
        syncRows();
        syncSelection();
    });
    // The rows are refreshed too, since their check marks are set in syncRows.
    connect(model, &EditorModel::selectedZoomChanged, this, [this] {
        syncRows();
        syncSelection();
    });
    syncRows();
    syncSelection();
}

void ZoomPanel::makeListSection() {
    list_ = addSection();
    rowsBox_ = new QWidget;
    rowsBox_->setObjectName(QStringLiteral("zoomRows"));
    auto* column = new QVBoxLayout(rowsBox_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // The rows carry their own insets and hairlines.
    rowsRow_ = list_->addRow(rowsBox_);
    list_->setRowInsets(rowsRow_, {});
    add_ = new PanelButton(QStringLiteral("Add Zoom"), AppIcon::add);
    addRow_ = list_->addRow(add_);
    connect(add_, &QAbstractButton::clicked, this, [this] {
        if (model_) model_->addZoom();
    });
}

void ZoomPanel::makeSelectedSection() {
    selected_ = addSection(editorTr("Selected Zoom"), editorTr("Drag the circle, or tap the video, to choose where it zooms in."));
    amount_ = new SliderRow(kAmountMinimum, kAmountMaximum, zoomAmountText);
    // A starting span of 1.0 to 1.1 seconds; syncSelection sets the real upper end, which depends
    // on the zoom and the edited duration.
    length_ = new SliderRow(kLengthMinimum, kLengthMinimum + 0.1, zoomSecondsText);
    transition_ = new SliderRow(kTransitionMinimum, kTransitionMaximum, zoomSecondsText);
    amount_->setAccessibleName(QStringLiteral("Amount"));
    length_->setAccessibleName(QStringLiteral("Length"));
    transition_->setAccessibleName(QStringLiteral("Transition"));
    QList<QLabel*> titles;
    for (auto [title, slider] : {std::pair{"Amount", amount_}, {"Length", length_}, {"Transition", transition_}}) {
        QWidget* row = labeledContent(QString::fromLatin1(title), slider);
        // The width pass below uses each label without a check, so labeledContent must keep naming
        // it rowTitle.
        titles.append(row->findChild<QLabel*>(QStringLiteral("rowTitle")));
        selected_->addRow(row);
    }
    // One column of titles, so the three tracks start and end together.
    int widest = 0;
    for (QLabel* title : titles) widest = std::max(widest, title->sizeHint().width());
    for (QLabel* title : titles) title->setMinimumWidth(widest);
    delete_ = new PanelButton(QStringLiteral("Delete Zoom"), AppIcon::delete_, PanelButton::Role::destructive);
    selected_->addRow(delete_);
    // Joins a slider to one property of the zoom. The setter is a plain function pointer, copied
    // into the slot, so the setters passed in must capture nothing. The inner lambda borrows the
    // setter and the value by reference, which requires editSelectedZoom to run it before
    // returning.
    const auto write = [this](SliderRow* slider, void (*set)(ZoomItem&, double)) {
        connect(slider, &SliderRow::moved, this, [this, set](double value) {
            if (model_) model_->editSelectedZoom([&](ZoomItem& zoom) { set(zoom, value); });
        });
    };
    write(amount_, [](ZoomItem& zoom, double v) { zoom.scale = v; });
    write(length_, [](ZoomItem& zoom, double v) { zoom.duration = v; });
    write(transition_, [](ZoomItem& zoom, double v) { zoom.setTransition(v); });
    connect(delete_, &QAbstractButton::clicked, this, [this] {
        if (model_) model_->deleteSelectedZoom();
    });
}

void ZoomPanel::makeStyleSection() {
    style_ = addSection(editorTr("Style"));
    stylePicker_ = new PillPicker(QVariant(int(ZoomStyle::Smooth)), styleOptions());
    stylePicker_->setAccessibleName(editorTr("Zoom style"));
    style_->addRow(stylePicker_, RowLook::clear);
    connect(stylePicker_, &PillPicker::selectionChanged, this, [this](const QVariant& value) {
        if (model_) model_->editSelectedZoom([&](ZoomItem& zoom) { zoom.setStyle(ZoomStyle(value.toInt())); });
    });
}

void ZoomPanel::makeBackgroundSection() {
    background_ = addSection();
    backgroundToggle_ = new ToggleSwitch(editorTr("Zoom Background"));
    background_->addRow(labeledContent(editorTr("Zoom Background"), backgroundToggle_));
    play_ = new PanelButton(QStringLiteral("Play Zoom"), AppIcon::play);
    background_->addRow(play_);
    // clicked comes from the user only; showing the stored value uses setChecked.
    connect(backgroundToggle_, &QAbstractButton::clicked, this, [this](bool on) {
        if (model_) model_->editSelectedZoom([&](ZoomItem& zoom) { zoom.setIncludesBackground(on); });
    });
    connect(play_, &QAbstractButton::clicked, this, [this] {
        if (model_ && model_->selectedZoom()) model_->playZoom(*model_->selectedZoom());
    });
}

// Compares the ids on show with the model's, position by position, and rebuilds the row widgets
// only when they differ. Changing an amount keeps the ids A, B and only refreshes the two rows; a
// start moved so that the order becomes B, A replaces both. Reusing the widgets preserves the
// keyboard focus.
void ZoomPanel::syncRows() {
    if (!model_) return;
    const QList<ZoomItem> sorted = model_->sortedZooms();
    bool same = sorted.size() == rows_.size();
    for (qsizetype i = 0; same && i < sorted.size(); ++i) same = rows_[i]->zoom().id == sorted[i].id;
    if (!same) {
        // Later, not now: the row whose key or menu asked for the delete is still in its handler.
        for (ZoomRow* row : std::as_const(rows_)) {
            // Deletion waits for the event loop, so the old row is hidden at once to leave the
            // layout to the new ones.
            row->hide();
            row->deleteLater();
        }
        rows_.clear();
        for (qsizetype i = 0; i < sorted.size(); ++i) {
            auto* row = new ZoomRow;
            const QUuid id = sorted[i].id;
            connect(row, &QAbstractButton::clicked, this, [this, id] {
                if (model_) model_->selectZoomFromList(id);
                syncRows(); // a click on the selected row selects nothing new, and the row toggled itself
            });
            connect(row, &ZoomRow::deleteFromMenu, this, [this, id] {
                if (model_) model_->deleteZoom(id);
            });
            // The position is looked up when the key is pressed; it is the zoom's place in start
            // order, as rows_ mirrors sortedZooms.
            connect(row, &ZoomRow::deleteKey, this, [this, row] {
                if (model_) model_->deleteZooms({rows_.indexOf(row)});
            });
            rowsBox_->layout()->addWidget(row);
            rows_.append(row);
        }
    }
    const std::optional<QUuid> selection = model_->selectedZoom();
    for (qsizetype i = 0; i < rows_.size(); ++i) {
        // Both lists have the same length and order here, whether or not the rows were rebuilt.
        // With nothing selected the comparison is false for each row.
        rows_[i]->setZoom(sorted[i], selection == sorted[i].id);
        rows_[i]->setSeparatorAbove(i > 0);
    }
    rowsRow_->setVisible(!rows_.isEmpty());
    list_->setRowLook(addRow_, rows_.isEmpty() ? RowLook::framed : RowLook::plain);
    list_->setFooter(zoomListFooter(!rows_.isEmpty()));
}

void ZoomPanel::syncSelection() {
    if (!model_) return;
    const std::optional<qsizetype> index = model_->selectedZoomIndex();
    for (PanelSection* section : {selected_, style_, background_}) section->setVisible(index.has_value());
    if (!index) return;
    const ZoomItem& zoom = model_->project().zooms.at(*index);
    amount_->setValue(zoom.scale);
    // The range goes first, so that the new length meets this zoom's limit and not that of the
    // zoom selected before.
    length_->setRange(kLengthMinimum, zoomLengthLimit(zoom, model_->project().editedDuration()));
    length_->setValue(zoom.duration);
    transition_->setValue(zoom.transition());
    {
        // Without the blocker, showing the stored style could emit selectionChanged and write it
        // back as an edit.
        const QSignalBlocker quiet(stylePicker_);
        stylePicker_->setSelection(QVariant(int(zoom.style())));
    }
    style_->setFooter(zoomStyleDescription(zoom));
    backgroundToggle_->setChecked(zoom.includesBackground());
    background_->setFooter(zoomBackgroundDescription(zoom));
}

} // namespace brisma
