#pragma once

// A scripted export backend: renders wait in a list until the test reports progress or finishes them;
// copies succeed under numbered names unless told to fail; the clock moves only when the test says.

#include "Cadrion/model/CadrionProject.h"
#include "Cadrion/timeline/ExportBackend.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <vector>

namespace brisma::test {

class FakeExportBackend final : public ExportBackend {
public:
    struct Render final : ExportRender {
        CadrionProject project;
        Exporter::Quality quality = Exporter::Quality::Hd;
        int fps = 0;
        std::function<void(double)> progress;
        Done done;
        bool cancelled = false;
        bool discarded = false;
        bool finished = false;

        void cancel() override { cancelled = true; }
        void discard() override {
            cancelled = true;
            discarded = true;
        }
        // Progress and results come later on the GUI thread, as from the real one.
        void report(double p) {
            progress(p);
            QCoreApplication::processEvents();
        }
        void finish(EngineResult<QString> result) {
            finished = true;
            done(std::move(result));
            QCoreApplication::processEvents();
        }
        void succeed() { finish(QStringLiteral("/tmp/Export-fake/") + project.name + QStringLiteral(".mp4")); }
        // What a real render does once asked to stop.
        void endCancelled() { finish(EngineFailure::cancellation()); }
    };

    std::vector<std::shared_ptr<Render>> renders;
    std::vector<QString> copies;
    std::optional<QString> copyFailure;
    std::vector<std::function<void(QImage)>> posters;
    double clock = 1000;

    std::shared_ptr<ExportRender> render(const CadrionProject& project, Exporter::Quality quality, int fps,
                                         std::function<void(double)> progress, Done done) override {
        auto r = std::make_shared<Render>();
        r->project = project;
        r->quality = quality;
        r->fps = fps;
        r->progress = std::move(progress);
        r->done = std::move(done);
        renders.push_back(r);
        return r;
    }
    EngineResult<QString> saveToMovies(const QString& renderPath) override {
        if (copyFailure) return EngineFailure::media(*copyFailure);
        copies.push_back(renderPath);
        return QStringLiteral("/home/u/Videos/Brisma/copy-%1.mp4").arg(copies.size());
    }
    void poster(const CadrionProject&, std::function<void(QImage)> done) override {
        posters.push_back(std::move(done));
    }
    double now() const override { return clock; }

    Render& last() { return *renders.back(); }
    int running() const {
        int n = 0;
        for (const auto& r : renders)
            n += !r->cancelled && !r->finished;
        return n;
    }
};

// Lets queued work (the save job's start) run.
inline void settle() {
    for (int i = 0; i < 3; ++i)
        QCoreApplication::processEvents();
}

} // namespace brisma::test
