#pragma once

// The texts the editor's toolbar and zoom panel show that follow its state. Pure functions; GUI thread
// (they use the application's translations).

#include "Cadrion/model/CadrionProject.h"

#include <QString>

namespace brisma {

// Toolbar help: "Nothing to Undo" / "Undo", "Nothing to Redo" / "Redo", "Hide Inspector" / "Show Inspector".
QString undoHelp(bool canUndo);
QString redoHelp(bool canRedo);
QString inspectorHelp(bool showsInspector);

// The zoom panel's row: "Zoom at 1:05" and "180%" (the whole-number part of the scale in percent).
QString zoomRowTitle(const ZoomItem& zoom);
QString zoomAmountText(double scale);
// "%.1fs": the length and the transition sliders' values.
QString zoomSecondsText(double seconds);
// The length slider's upper end: the time left to the end of the edited timeline, 1.1 to 15 seconds.
double zoomLengthLimit(const ZoomItem& zoom, double editedDuration);
// The footers under the style picker and the background toggle.
QString zoomStyleDescription(const ZoomItem& zoom);
QString zoomBackgroundDescription(const ZoomItem& zoom);
// The list's footer, with and without zooms.
QString zoomListFooter(bool hasZooms);

} // namespace brisma
