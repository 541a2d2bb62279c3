#include "Cadrion/shell/StandInEditor.h"

#include "Cadrion/actions/EditorCommands.h"
#include "Cadrion/actions/UIDriver.h"
#include "Cadrion/editor/EditorFocus.h"
#include "Cadrion/editor/EditorModel.h"
#include "Cadrion/shell/ProjectPreview.h"

namespace brisma {

QWidget* makeStandInEditor(const CadrionProject& project, const QString& folder, const QImage&,
                           DetailColumn::HandOver onDone, QWidget* parent) {
    auto* preview = new ProjectPreview(project, parent);
    // Children of the preview: the model goes with it and hands the project over as it goes.
    auto* model = new EditorModel(project, folder, std::move(onDone),
                                  EditorModel::standardServices(preview->player()), preview);
    new EditorFocus(*model, FocusedEditor::shared(), UIDriver::shared(), model);
    return preview;
}

} // namespace brisma
