#pragma once

#include <QList>
#include <QtGlobal>
#include <functional>

namespace brisma {

// The clip edits the clip menu offers. The timeline never edits clips itself: it calls these, and sees the
// result as a change of the host's project. Every clip is named by its index in CadrionProject::clips().
// The owner of the project (the editor) fills them; a timeline without commands shows no clip menu.
// Called on the GUI thread only, from the menu's actions.
struct ClipCommands {
    // Whether "Split at Playhead" is enabled for the clip: the editor answers true only for the clip under
    // the playhead, with the playhead at least 0.2 s of source time inside both of its edges.
    std::function<bool(qsizetype index)> canSplit;
    // Cuts the clip under the playhead in two there; called only after canSplit said yes.
    std::function<void(qsizetype index)> split;
    // Inserts a copy with a new id right after the clip.
    std::function<void(qsizetype index)> duplicate;
    // Whether "Delete Clip" is enabled: false for the last remaining clip. Read when the menu opens.
    bool canDelete = false;
    // Removes the clip and moves the playhead to where it began.
    std::function<void(qsizetype index)> delete_;
    // Sets the clip's speed; 1.0 clears it.
    std::function<void(qsizetype index, double speed)> speed;

    // The menu's speed options, in its order.
    static QList<double> speedOptions() { return {0.5, 1.0, 1.5, 2.0}; }
};

} // namespace brisma
