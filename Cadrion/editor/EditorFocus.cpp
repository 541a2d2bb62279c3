/*
 * Publishes a fresh command set at construction and at each change of history or zoom selection,
 * since a set's enabled flags are fixed when it is made. Tool commands from the driver go straight
 * to the model.
 */
#include "Cadrion/editor/EditorFocus.h"

#include "Cadrion/actions/EditorCommands.h"
#include "Cadrion/actions/UIDriver.h"
#include "Cadrion/editor/EditorModel.h"

namespace brisma {

EditorFocus::EditorFocus(EditorModel& model, FocusedEditor& focused, UIDriver& driver, QObject* parent)
    : QObject(parent), model_(&model), focused_(focused), driver_(driver) {
    connect(&model, &EditorModel::historyChanged, this, &EditorFocus::publish);
    connect(&model, &EditorModel::selectedZoomChanged, this, &EditorFocus::publish);
    connect(&driver, &UIDriver::commandChanged, this, &EditorFocus::followDriver);
    publish();
}

EditorFocus::~EditorFocus() {
    // The model may be destroyed first; the weak pointer is then null and nothing is withdrawn.
    if (model_) focused_.withdraw(model_);
}

void EditorFocus::publish() {
    if (model_) focused_.publish(model_, model_->commands());
}

void EditorFocus::followDriver() {
    const std::optional<DriverCommand>& command = driver_.command();
    if (model_ && command && command->which() == DriverCommand::Case::tool) model_->show(command->editorTool());
}

} // namespace brisma
