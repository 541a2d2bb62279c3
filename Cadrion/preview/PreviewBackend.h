#pragma once

// What the preview player needs of the world: a player for the built composition, the composition builder,
// renders off the GUI thread and a clock with timers. PreviewPlayer speaks only to this, so its state
// machine runs the same on the real media layer (MediaPreviewBackend) and on a scripted one in tests.
// Everything is called on the GUI thread; every callback comes later on the GUI thread, never from inside
// the call that asked for it.

#include "Cadrion/engine/CompositionBuilder.h"
#include "Cadrion/engine/EngineResult.h"
#include "Cadrion/engine/PreviewMove.h"
#include "Cadrion/engine/RenderBox.h"

#include <QImage>
#include <QSize>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace brisma {

class Player;
struct CadrionProject;

class PreviewBackend {
public:
    virtual ~PreviewBackend() = default;

    // ---- building ---------------------------------------------------------------------------------------
    using Built = EngineResult<BuiltComposition>;
    virtual void build(const CadrionProject& project, const RenderBoxPtr& box, int fps, QSize size,
                       std::function<void(Built)> done) = 0;

    // ---- the player -------------------------------------------------------------------------------------
    // The real player, for the surface that shows it; null when there is none to show.
    virtual Player* player() const { return nullptr; }
    // Makes a player item of the composition (with a frame output) the current one; returns its number.
    virtual int replaceItem(BuiltComposition built) = 0;
    virtual int currentItem() const = 0; // 0: none
    virtual bool itemFailed(int item) const = 0;
    virtual void play() = 0;
    virtual void pause() = 0;
    // The player's time in seconds; NaN when it has none.
    virtual double currentTime() const = 0;
    // An exact seek; `done` once it completed or was replaced by a later one.
    virtual void seek(double seconds, std::function<void()> done = {}) = 0;
    // Draws the paused frame again from what its box holds now.
    virtual void redraw() = 0;
    // While playing: composes the frames after the one on show again from what the box holds now, without
    // a seek's stop; paused, a redraw.
    virtual void recompose() = 0;
    // The frame on show; null when none.
    virtual QImage currentFrame() const = 0;

    // Observers, replaced per item for status and end; tokens for time observers.
    virtual int addPeriodicObserver(double interval, std::function<void(double seconds)> handler) = 0;
    virtual int addBoundaryObserver(double seconds, std::function<void()> handler) = 0;
    virtual void removeObserver(int token) = 0;
    // The handler runs for the present status and every later change.
    virtual void observeStatus(int item, std::function<void(bool failed)> handler) = 0;
    virtual void observeEnd(int item, std::function<void()> handler) = 0;

    // ---- renders off the GUI thread; a null image when nothing came out --------------------------------
    virtual void renderPoster(const CadrionProject& project, std::function<void(QImage)> done) = 0;
    // A picture source of one movie file, reused while the file stays the same.
    class ScrubSource {
    public:
        virtual ~ScrubSource() = default;
    };
    virtual std::shared_ptr<ScrubSource> makeScrubSource(const QString& path) = 0;
    virtual void renderScrub(const std::shared_ptr<ScrubSource>& source, double sourceTime, double time,
                             const CadrionProject& project, std::function<void(QImage)> done) = 0;
    virtual void renderStill(const SourcePictures& sources, double time, QSize size,
                             const CadrionProject& project, const std::optional<PreviewMove>& move,
                             std::function<void(QImage)> done) = 0;
    // Builds off the GUI thread what a turn of the project's phone draws at `size`, so that a turn started
    // later costs no more on its first frames than on the rest; nothing comes back.
    virtual void prepareTurn(const CadrionProject& project, QSize size) = 0;

    // ---- clock ------------------------------------------------------------------------------------------
    // Host time in seconds (a steady clock).
    virtual double hostTime() const = 0;
    // Runs `call` after `seconds` on the same clock.
    virtual void after(double seconds, std::function<void()> call) = 0;
};

} // namespace brisma
