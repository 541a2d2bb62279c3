/*
 * Builds the inspector's widget for a tool, handing the shared model to the panel so that it works
 * on the edited project. It keeps no record of the panels it has made.
 */
#include "Cadrion/editor/ToolPanels.h"

#include "Cadrion/editor/BackgroundPanel.h"
#include "Cadrion/editor/ClipsPanel.h"
#include "Cadrion/editor/DevicePanel.h"
#include "Cadrion/editor/EditorModel.h"
#include "Cadrion/editor/LayoutPanel.h"
#include "Cadrion/editor/PanelForm.h"
#include "Cadrion/editor/ToolRail.h"
#include "Cadrion/editor/ZoomPanel.h"

namespace brisma {

namespace {

// A tool whose panel is not built yet: its title over an empty form.
QWidget* placeholderPanel(EditorTool tool) {
    auto* form = new PanelForm;
    form->addSection(toolTitle(tool));
    form->finish();
    return form;
}

} // namespace

QWidget* makeToolPanel(EditorTool tool, EditorModel* model) {
    Q_UNUSED(model);
    switch (tool) {
    case EditorTool::device: return makeDevicePanel(model);
    case EditorTool::background: return new BackgroundPanel(model);
    case EditorTool::layout: return new LayoutPanel(model);
    case EditorTool::zoom: return new ZoomPanel(model);
    case EditorTool::clips: return new ClipsPanel(model);
    }
    // Reached only by a value without a case above. The switch has no default, so compilers that
    // check enumerators can report a tool left out.
    return placeholderPanel(tool);
}

} // namespace brisma
