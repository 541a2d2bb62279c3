#pragma once

// The context menu of a clip cell: Split at Playhead, Duplicate Clip, the Speed submenu with a check mark at
// the clip's speed, and Delete Clip, each calling the editor's ClipCommands. GUI thread only.

#include "Cadrion/model/CadrionProject.h"
#include "Cadrion/timeline/ClipCommands.h"

class QMenu;
class QWidget;

namespace brisma {

// A new menu for clip `index`; the caller owns it. The commands are copied into the actions, so the menu
// stays valid when the commands change while it is open.
QMenu* makeClipMenu(const ClipCommands& commands, qsizetype index, const Clip& clip, QWidget* parent = nullptr);

// The speed option carrying the check mark: the clip's speed, 1 for a clip without one.
bool isCurrentSpeed(const Clip& clip, double option);

} // namespace brisma
