#pragma once

// The detail column's editor until the editor window takes its place: the recording on the preview stage
// (ProjectPreview) with an editor model behind it, whose commands the menus run on the focused editor.
// Registered by main with DetailColumn::setEditorFactory. GUI thread only.

#include "Cadrion/shell/DetailColumn.h"

namespace brisma {

QWidget* makeStandInEditor(const CadrionProject& project, const QString& folder, const QImage& thumbnail,
                           DetailColumn::HandOver onDone, QWidget* parent);

} // namespace brisma
