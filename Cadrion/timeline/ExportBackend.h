#pragma once

// What the export sheet needs of the engine: renders of a project into a temporary file, the copy of a
// finished render into the Videos folder, the poster, and a clock. ExportSheet speaks only to this, so its
// state machine runs the same on the real exporter (EngineExportBackend) and on a scripted one in tests.
// Everything is called on the GUI thread; every callback comes later on the GUI thread, never from inside
// the call that asked for it.

#include "Cadrion/engine/EngineResult.h"
#include "Cadrion/engine/Exporter.h"

#include <QImage>
#include <QString>
#include <functional>
#include <memory>

namespace brisma {

struct CadrionProject;

// One running or finished render.
class ExportRender {
public:
    virtual ~ExportRender() = default;
    // Asks the render to stop: a running one then finishes with a cancelled failure; a finished one
    // keeps its result.
    virtual void cancel() = 0;
    // Cancels it and removes everything it wrote, now or as soon as it has stopped. The files a render
    // leaves are its own: a copy saved from it elsewhere is never touched.
    virtual void discard() = 0;
};

class ExportBackend {
public:
    virtual ~ExportBackend() = default;

    using Done = std::function<void(EngineResult<QString>)>;
    // Starts rendering `project`. `progress` hears the fraction done (0 to 1) repeatedly while it runs and
    // 1 once it is complete; `done` hears the rendered file's path or the failure, exactly once, unless
    // the render is discarded first.
    virtual std::shared_ptr<ExportRender> render(const CadrionProject& project, Exporter::Quality quality,
                                                 int fps, std::function<void(double)> progress, Done done) = 0;
    // Copies a finished render into the Videos folder's "Brisma" folder; the saved file's path.
    virtual EngineResult<QString> saveToMovies(const QString& renderPath) = 0;
    // The still picture of the finished video; a null image when none can be drawn.
    virtual void poster(const CadrionProject& project, std::function<void(QImage)> done) = 0;
    // Seconds on a steady clock.
    virtual double now() const = 0;
};

} // namespace brisma
