#pragma once

// The device tool's panel: the model menu and the colour swatches, then the Orientation picker (or, for
// the "iPhone Duo", the foldable's sections), Clean Status Bar and Center iPhone. It follows the model
// (a sync writes nothing) and every choice is one edit through it. GUI thread only.

#include "Cadrion/editor/PanelForm.h"

#include <QList>
#include <QPointer>

class QLabel;

namespace brisma {

class ColorSwatch;
class EditorModel;
class FoldableSection;
class ModelMenuButton;
class PillPicker;
class PanelButton;
class ToggleSwitch;

class DevicePanel : public PanelForm {
    Q_OBJECT
public:
    explicit DevicePanel(EditorModel* model, QWidget* parent = nullptr);

    ModelMenuButton* modelMenu() const { return modelMenu_; }
    QLabel* colorName() const { return colorName_; }
    const QList<ColorSwatch*>& swatches() const { return swatches_; }
    PanelSection* orientationSection() const { return orientation_; }
    PillPicker* orientationPicker() const { return orientationPicker_; }
    FoldableSection* foldable() const { return foldable_; }
    ToggleSwitch* cleanStatusBarSwitch() const { return cleanStatusBar_; }
    PanelButton* centerButton() const { return center_; }

private:
    void sync();
    void syncSwatches();

    QPointer<EditorModel> model_;
    ModelMenuButton* modelMenu_;
    QLabel* colorName_;
    QWidget* swatchRow_;
    QList<ColorSwatch*> swatches_;
    QString swatchModel_; // the model whose colours the swatches are
    PanelSection* orientation_;
    PillPicker* orientationPicker_;
    FoldableSection* foldable_;
    ToggleSwitch* cleanStatusBar_;
    PanelButton* center_;
};

QWidget* makeDevicePanel(EditorModel* model);

} // namespace brisma
