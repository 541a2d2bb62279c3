/*
 * Turns plain values and a ZoomItem into display strings, plus one limit for a slider. The
 * functions work from their arguments and keep nothing between calls, so a caller has to ask again
 * when the state behind a text changes.
 */
#include "Cadrion/editor/EditorTexts.h"

#include "Cadrion/model/Formatting.h"

#include <QCoreApplication>
#include <algorithm>
#include <cmath>

namespace brisma {

namespace {

// A text with no entry in the "Editor" context comes back as it is written here.
QString tr(const char* text) { return QCoreApplication::translate("Editor", text); }

} // namespace

QString undoHelp(bool canUndo) { return canUndo ? tr("Undo") : tr("Nothing to Undo"); }

QString redoHelp(bool canRedo) { return canRedo ? tr("Redo") : tr("Nothing to Redo"); }

QString inspectorHelp(bool showsInspector) { return showsInspector ? tr("Hide Inspector") : tr("Show Inspector"); }

QString zoomRowTitle(const ZoomItem& zoom) { return QStringLiteral("Zoom at ") + clockText(zoom.start); }

QString zoomAmountText(double scale) {
    // Cuts off the fraction instead of rounding: a scale of 1.259 gives 125, not 126.
    const double percent = std::trunc(scale * 100);
    // A scale no slider can give (a hand-edited file) still reads as a number.
    if (!std::isfinite(percent) || std::abs(percent) > 1e15) return tr("%1%").arg(0);
    // The range check has to come first, since converting a double that does not fit into qint64
    // is undefined behaviour.
    return tr("%1%").arg(qint64(percent));
}

QString zoomSecondsText(double seconds) { return QString::asprintf("%.1fs", seconds); }

double zoomLengthLimit(const ZoomItem& zoom, double editedDuration) {
    // The lower bound is applied last, so it wins even when less time is left. With 60 seconds
    // edited, a start at 10 gives 15, a start at 50 gives 10 and a start at 59.5 gives 1.1.
    return std::max(std::min(editedDuration - zoom.start, 15.0), 1.1);
}

QString zoomStyleDescription(const ZoomItem& zoom) {
    switch (zoom.style()) {
    case ZoomStyle::Quick:
        return QStringLiteral("Moves in fast, then settles softly.");
    case ZoomStyle::Linear:
        return QStringLiteral("Moves at one steady speed.");
    case ZoomStyle::Bouncy:
        return QStringLiteral("Overshoots a little and springs back.");
    case ZoomStyle::Smooth:
        // Smooth shares the closing return with any value the switch does not list.
        break;
    }
    return QStringLiteral("Eases in and out evenly.");
}

QString zoomBackgroundDescription(const ZoomItem& zoom) {
    return zoom.includesBackground() ? tr("The whole canvas moves closer.")
                                     : tr("The background stays still; only the iPhone moves closer.");
}

QString zoomListFooter(bool hasZooms) {
    return hasZooms ? QStringLiteral("Right-click a zoom in the timeline to duplicate or delete it, or select it "
                                     "and press Delete.")
                    : QStringLiteral("Drag across the timeline to a moment, then add a zoom. It eases in and out "
                                     "smoothly.");
}

} // namespace brisma
