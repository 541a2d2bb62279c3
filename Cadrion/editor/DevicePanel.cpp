/*
 * Builds the form for the device settings and keeps its controls matched to the model's project. A
 * control's handler only calls the model; the controls take their values from the project in sync,
 * which runs once at the end of construction and again on each projectChanged. The colour swatches
 * are the one part rebuilt later, when the device changes.
 */
#include "Cadrion/editor/DevicePanel.h"

#include "Cadrion/editor/DevicePanelControls.h"
#include "Cadrion/editor/EditorModel.h"
#include "Cadrion/editor/FoldableSection.h"
#include "Cadrion/editor/PanelButton.h"
#include "Cadrion/kit/PillPicker.h"
#include "Cadrion/kit/PlainText.h"
#include "Cadrion/kit/ToggleSwitch.h"
#include "Cadrion/model/BezelInfo.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace brisma {

namespace {

bool isCentred(const CadrionProject& p) {
    // An offset that was never set counts as 0, so an untouched project is centred and the Center
    // button is disabled for it.
    return p.deviceX.value_or(0) == 0 && p.deviceY.value_or(0) == 0;
}

} // namespace

DevicePanel::DevicePanel(EditorModel* model, QWidget* parent) : PanelForm(parent), model_(model) {
    PanelSection* models = addSection();
    modelMenu_ = new ModelMenuButton;
    models->addRow(labeledContent(tr("Model"), modelMenu_));
    connect(modelMenu_, &ModelMenuButton::modelChosen, this, [this](const QString& name) {
        // model_ is a QPointer and turns null when the model is destroyed, so a control used after
        // that does nothing.
        if (model_) model_->selectModel(name);
    });

    auto* colors = new QWidget;
    auto* column = new QVBoxLayout(colors);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    colorName_ = plainLabel(QString());
    setTextTone(colorName_, TextTone::secondary);
    column->addWidget(labeledContent(tr("Color"), colorName_));
    swatchRow_ = new QWidget;
    auto* swatchBox = new QHBoxLayout(swatchRow_);
    swatchBox->setContentsMargins(0, 0, 0, 0);
    swatchBox->setSpacing(12);
    // This stretch must stay the last item, as syncSwatches inserts the swatches in front of it to
    // keep them on the left.
    swatchBox->addStretch(1);
    column->addWidget(swatchRow_);
    models->addRow(colors);

    orientation_ = addSection(tr("Orientation"),
                              tr("On its side, a landscape recording fills the screen; a portrait one turns with the iPhone."));
    orientationPicker_ = makeOrientationPicker();
    orientation_->addRow(orientationPicker_, RowLook::clear);
    connect(orientationPicker_, &PillPicker::selectionChanged, this, [this](const QVariant& value) {
        // The value is read as a bool and sync selects with isLandscape(), so the picker's options
        // have to carry true for landscape and false for portrait.
        if (model_) model_->edit([&](CadrionProject& p) { p.setLandscape(value.toBool()); });
    });

    foldable_ = new FoldableSection(model, this);

    PanelSection* statusBar =
        addSection({}, tr("Replaces the time and the red recording indicator with a clean 9:41 status bar."));
    cleanStatusBar_ = new ToggleSwitch(tr("Clean Status Bar"));
    statusBar->addRow(labeledContent(tr("Clean Status Bar"), cleanStatusBar_), RowLook::framed);
    // clicked comes from the user and not from setChecked, so a sync cannot set off an edit here;
    // toggled would fire for both.
    connect(cleanStatusBar_, &QAbstractButton::clicked, this, [this](bool on) {
        if (model_) model_->edit([&](CadrionProject& p) { p.cleanStatusBar = on; });
    });

    PanelSection* position = addSection({}, tr("Drag the iPhone in the preview to move it."));
    center_ = new PanelButton(tr("Center iPhone"), std::nullopt);
    position->addRow(center_, RowLook::framed);
    connect(center_, &QAbstractButton::clicked, this, [this] {
        if (model_) model_->centerDevice();
    });
    finish();

    // sync touches the controls built above, so neither this connection nor the first call may
    // come before them.
    connect(model, &EditorModel::projectChanged, this, &DevicePanel::sync);
    sync();
}

void DevicePanel::sync() {
    if (!model_) return;
    const CadrionProject& p = model_->project();
    modelMenu_->setModel(p.device, BezelInfo::models());
    if (colorName_->text() != p.color) colorName_->setText(p.color);
    syncSwatches();
    const bool duo = p.device == CadrionProject::kDuoDevice;
    orientation_->setVisible(!duo);
    {
        // A selectionChanged sent during the refresh would run the edit handler and write to the
        // project from a mere sync.
        const QSignalBlocker quiet(orientationPicker_);
        orientationPicker_->setSelection(p.isLandscape());
    }
    foldable_->sync(duo);
    {
        const QSignalBlocker quiet(cleanStatusBar_);
        cleanStatusBar_->setChecked(p.cleanStatusBar);
    }
    center_->setEnabled(!isCentred(p));
}

void DevicePanel::syncSwatches() {
    const CadrionProject& p = model_->project();
    // The empty check makes the first sync build the swatches even if the device name equals the
    // initial empty swatchModel_. A swatch click edits only the colour, so it does not lead to
    // that swatch being deleted inside its own click.
    if (swatchModel_ != p.device || swatches_.isEmpty()) {
        swatchModel_ = p.device;
        // Deleting a widget also takes it out of its layout, which leaves only the stretch in the
        // row.
        qDeleteAll(swatches_);
        swatches_.clear();
        auto* box = static_cast<QHBoxLayout*>(swatchRow_->layout());
        for (const QString& name : BezelInfo::colors(p.device)) {
            auto* swatch = new ColorSwatch(name);
            // With the stretch alone the count is 1, so the first swatch goes in at 0 and the next
            // at 1, in the order of the colour list.
            box->insertWidget(box->count() - 1, swatch);
            swatches_.append(swatch);
            connect(swatch, &QAbstractButton::clicked, this, [this, name] {
                if (model_) model_->edit([&](CadrionProject& project) { project.color = name; });
            });
        }
        swatchRow_->setVisible(!swatches_.isEmpty());
    }
    // A project colour that is not among the device's colours leaves no swatch selected.
    for (ColorSwatch* swatch : swatches_) swatch->setSelected(swatch->name() == p.color);
}

QWidget* makeDevicePanel(EditorModel* model) {
    return new DevicePanel(model);
}

} // namespace brisma
