// The menu's commands for this editor.

#include "Cadrion/actions/EditorCommands.h"
#include "Cadrion/editor/EditorModel.h"

#include <QPointer>

namespace brisma {

// The flags are values taken at this moment, so the set has to be made again when history or the
// zoom selection changes. The actions call the live model instead.
EditorCommands EditorModel::commands() {
    // The weak pointer lets a menu keep these actions longer than the model; they then do nothing.
    QPointer<EditorModel> self(this);
    const auto run = [self](void (EditorModel::*operation)()) {
        return [self, operation] {
            if (self) (self.data()->*operation)();
        };
    };
    EditorCommands commands;
    commands.canUndo = canUndo();
    commands.canRedo = canRedo();
    commands.undo = run(&EditorModel::undo);
    commands.redo = run(&EditorModel::redo);
    commands.togglePlay = run(&EditorModel::togglePlay);
    commands.addZoom = run(&EditorModel::addZoom);
    commands.canDelete = selectedZoom_.has_value();
    commands.deleteZoom = run(&EditorModel::deleteSelectedZoom);
    commands.toggleInspector = run(&EditorModel::toggleInspector);
    commands.exportVideo = run(&EditorModel::showExportSheet);
    return commands;
}

} // namespace brisma
