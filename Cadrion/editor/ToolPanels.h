#pragma once

// The panel the inspector shows for each tool, built afresh at every change of tool. Each panel reads
// and writes the edited project through the model, one commit per user action. GUI thread only.

#include "Cadrion/actions/EditorTool.h"

class QWidget;

namespace brisma {

class EditorModel;

QWidget* makeToolPanel(EditorTool tool, EditorModel* model);

} // namespace brisma
