#include "Cadrion/editor/EditorFocus.h"

#include "Cadrion/actions/EditorCommands.h"
#include "Cadrion/actions/UIDriver.h"
#include "Cadrion/editor/EditorModel.h"

namespace brisma {

EditorFocus::EditorFocus(EditorModel& model, FocusedEditor& focused, UIDriver& driver, QObject* parent)
    : QObject(parent), m_model(&model), m_focused(focused), m_driver(driver) {
    connect(&model, &EditorModel::historyChanged, this, &EditorFocus::publish);
    connect(&model, &EditorModel::selectedZoomChanged, this, &EditorFocus::publish);
    connect(&driver, &UIDriver::commandChanged, this, &EditorFocus::followDriver);
    publish();
}

EditorFocus::~EditorFocus() {
    if (m_model) m_focused.withdraw(m_model);
}

void EditorFocus::publish() {
    if (m_model) m_focused.publish(m_model, m_model->commands());
}

void EditorFocus::followDriver() {
    const std::optional<DriverCommand>& command = m_driver.command();
    if (m_model && command && command->which() == DriverCommand::Case::tool) m_model->show(command->editorTool());
}

} // namespace brisma
