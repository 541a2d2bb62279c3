#pragma once

// The export sheet's backend on the real engine: renders with Exporter on threads of their own (one per
// render, stopped through its stop token), the copy into the Videos folder, the poster drawn on the
// shared pool. A discarded render's folder in the temporary folder is removed once the render has
// stopped, by whichever side sees the end last. Destroying the backend stops every render and waits for
// them; the shared one does so as the application object goes. GUI thread, except where said.

#include "Cadrion/timeline/ExportBackend.h"

#include <QObject>
#include <list>
#include <thread>

namespace brisma {

class EngineExportBackend final : public QObject, public ExportBackend {
    Q_OBJECT
public:
    static EngineExportBackend& shared();

    explicit EngineExportBackend(QObject* parent = nullptr);
    ~EngineExportBackend() override;

    std::shared_ptr<ExportRender> render(const CadrionProject& project, Exporter::Quality quality, int fps,
                                         std::function<void(double)> progress, Done done) override;
    EngineResult<QString> saveToMovies(const QString& renderPath) override;
    void poster(const CadrionProject& project, std::function<void(QImage)> done) override;
    double now() const override;

    // Removes a render's folder: only an "Export-" folder directly in the temporary folder. Any thread.
    static void removeRenderFolder(const QString& folder);

private:
    struct Worker {
        std::jthread thread;
        std::shared_ptr<std::atomic<bool>> finished;
    };
    std::list<Worker> workers_;
};

} // namespace brisma
