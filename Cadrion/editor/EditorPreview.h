#pragma once

// What the editor asks of its live preview. EditorModel speaks only to this, so the change handler's
// choice between a reload, a fold, a turn and an update can be tested against a recording fake;
// PlayerPreview puts the real PreviewPlayer behind it. GUI thread only.

#include "Cadrion/model/CadrionProject.h"

#include <QString>
#include <functional>

namespace brisma {

class EditorPreview {
public:
    virtual ~EditorPreview() = default;

    // The playhead on the edited timeline; setting it moves no player.
    virtual double time() const = 0;
    virtual void setTime(double seconds) = 0;
    // `changed` runs after every move of the playhead, for as long as this preview lives.
    virtual void observeTime(std::function<void()> changed) = 0;

    // Rebuilds the player for the project; the playhead stays where it is.
    virtual void load(const CadrionProject& project) = 0;
    // As load, then, once loaded, drops what a trim drag left: the pending scrub and its picture.
    virtual void reload(const CadrionProject& project) = 0;
    // The next frames show the project; `framingChanged` keeps the old frame while the new framing draws.
    virtual void update(const CadrionProject& project, bool framingChanged) = 0;
    virtual void playDuoMove(const CadrionProject& project, DuoPose from, DuoPose to) = 0;
    // `to` is 90 for landscape, 0 for portrait.
    virtual void playTurnMove(const CadrionProject& project, double to) = 0;

    // Pauses, clears the playing flag and ends a running move with a redraw, in that order.
    virtual void stop() = 0;
    virtual void togglePlay() = 0;
    virtual void play() = 0;
    virtual void seek(double seconds) = 0;
    // While a clip edge is dragged: the frame of `path` at `sourceTime`, drawn for the timeline at `time`.
    virtual void scrub(const QString& path, const CadrionProject& project, double sourceTime, double time) = 0;
};

} // namespace brisma
