#pragma once

// The zoom tool's panel: the project's zooms in start order (a click selects one and moves the preview
// to it) and "Add Zoom"; with a zoom selected its Amount, Length and Transition sliders, "Delete Zoom",
// the easing style, whether the background zooms too, and "Play Zoom". It shows what the model holds and
// follows its signals; every control writes the selected zoom through the model, one commit per move.
// GUI thread only.

#include "Cadrion/editor/PanelForm.h"

#include <QList>
#include <QPointer>
#include <QUuid>

namespace brisma {

class EditorModel;
class PanelButton;
class PillPicker;
class SliderRow;
class ToggleSwitch;
class ZoomRow;

class ZoomPanel : public PanelForm {
    Q_OBJECT
public:
    explicit ZoomPanel(EditorModel* model, QWidget* parent = nullptr);

    const QList<ZoomRow*>& rows() const { return rows_; }
    PanelButton* addButton() const { return add_; }
    PanelSection* listSection() const { return list_; }
    PanelSection* selectedSection() const { return selected_; }
    PanelSection* styleSection() const { return style_; }
    PanelSection* backgroundSection() const { return background_; }
    SliderRow* amountSlider() const { return amount_; }
    SliderRow* lengthSlider() const { return length_; }
    SliderRow* transitionSlider() const { return transition_; }
    PanelButton* deleteButton() const { return delete_; }
    PillPicker* stylePicker() const { return stylePicker_; }
    ToggleSwitch* backgroundToggle() const { return backgroundToggle_; }
    PanelButton* playButton() const { return play_; }

private:
    void makeListSection();
    void makeSelectedSection();
    void makeStyleSection();
    void makeBackgroundSection();
    void syncRows();
    void syncSelection();

    QPointer<EditorModel> model_;
    PanelSection* list_ = nullptr;
    QWidget* rowsBox_ = nullptr;
    QWidget* rowsRow_ = nullptr;
    QWidget* addRow_ = nullptr;
    QList<ZoomRow*> rows_;
    PanelButton* add_ = nullptr;
    PanelSection* selected_ = nullptr;
    SliderRow* amount_ = nullptr;
    SliderRow* length_ = nullptr;
    SliderRow* transition_ = nullptr;
    PanelButton* delete_ = nullptr;
    PanelSection* style_ = nullptr;
    PillPicker* stylePicker_ = nullptr;
    PanelSection* background_ = nullptr;
    ToggleSwitch* backgroundToggle_ = nullptr;
    PanelButton* play_ = nullptr;
};

} // namespace brisma
