#pragma once

// The layout tool's panel: the canvas aspect as a pill picker with a sentence on where each fits, and the
// device size slider from 0.55 to 1 between a small and a large phone. Shows the edited project, writes
// one commit per user action and nothing while following the model. GUI thread only.

#include "Cadrion/editor/PanelForm.h"
#include "Cadrion/model/Enumerations.h"

#include <QPointer>

namespace brisma {

class EditorModel;
class PillPicker;
class SliderRow;

// The footer under the aspect picker.
QString aspectHelp(CanvasAspect aspect);

class LayoutPanel : public PanelForm {
    Q_OBJECT
public:
    static constexpr double kSmallest = 0.55;
    static constexpr double kLargest = 1.0;

    explicit LayoutPanel(EditorModel* model, QWidget* parent = nullptr);

    PillPicker* aspectPicker() const { return aspects_; }
    SliderRow* sizeSlider() const { return size_; }
    PanelSection* aspectSection() const { return aspectSection_; }

private:
    void sync();

    QPointer<EditorModel> model_;
    PanelSection* aspectSection_;
    PillPicker* aspects_;
    SliderRow* size_;
};

} // namespace brisma
