/*
 * Runs each export on its own jthread and carries progress and result back to the backend's thread
 * as queued calls. The thread and the returned handle share one EngineRender, whose mutex settles
 * which of them deletes the output folder when a discard and the render's end race. Each queued
 * call checks for a discard again when it runs, so nothing is reported after one. Workers stay
 * listed until a later render() prunes them or the destructor joins them.
 */
#include "Cadrion/timeline/EngineExportBackend.h"

#include "Cadrion/model/CadrionProject.h"
#include "Cadrion/timeline/ExportPoster.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>
#include <chrono>
#include <mutex>

namespace brisma {
namespace {

// Shared by the sheet's handle and the render's thread.
class EngineRender final : public ExportRender {
public:
    void cancel() override { stop.request_stop(); }
    void discard() override {
        QString folder;
        {
            // The flag is set and ended is read under one lock, so one side always deletes: if
            // end() came first the folder is known and goes here, otherwise end() returns true and
            // the thread removes it.
            std::lock_guard lock(mutex);
            discarded = true;
            if (ended) folder = this->folder;
        }
        stop.request_stop();
        if (!folder.isEmpty()) EngineExportBackend::removeRenderFolder(folder);
    }
    bool isDiscarded() {
        std::lock_guard lock(mutex);
        return discarded;
    }
    // Called once by the thread at its end: whether the folder is to go now.
    bool end(const QString& renderFolder) {
        std::lock_guard lock(mutex);
        folder = renderFolder;
        ended = true;
        return discarded;
    }

    std::stop_source stop;

private:
    std::mutex mutex;
    QString folder;
    bool ended = false;
    bool discarded = false;
};

EngineExportBackend* sharedInstance = nullptr;

} // namespace

EngineExportBackend& EngineExportBackend::shared() {
    if (!sharedInstance) {
        sharedInstance = new EngineExportBackend;
        // Renders still running stop before the application's objects go.
        qAddPostRoutine([] {
            delete sharedInstance;
            sharedInstance = nullptr;
        });
    }
    return *sharedInstance;
}

EngineExportBackend::EngineExportBackend(QObject* parent) : QObject(parent) {}

EngineExportBackend::~EngineExportBackend() {
    // All are asked to stop before the first join, so the renders wind down together. The joins
    // happen while this object still exists, because the threads post calls to it.
    for (Worker& worker : workers_)
        worker.thread.request_stop();
    workers_.clear(); // joins
}

std::shared_ptr<ExportRender> EngineExportBackend::render(const CadrionProject& project,
                                                          Exporter::Quality quality, int fps,
                                                          std::function<void(double)> progress, Done done) {
    // The flag is set as the thread's last step, so the join in an erased jthread's destructor is
    // brief.
    workers_.remove_if([](const Worker& w) { return w.finished->load(); });
    auto state = std::make_shared<EngineRender>();
    auto finished = std::make_shared<std::atomic<bool>>(false);
    std::jthread thread([this, state, finished, project, quality, fps, progress = std::move(progress),
                         done = std::move(done)](std::stop_token stop) {
        const Exporter::Progress report = [this, state, progress](double p) {
            QMetaObject::invokeMethod(this, [state, progress, p] {
                if (!state->isDiscarded()) progress(p);
            }, Qt::QueuedConnection);
        };
        QString folder;
        EngineResult<QString> result =
            Exporter::exportProject(project, quality, fps, false, report, stop, &folder);
        if (state->end(folder)) {
            removeRenderFolder(folder);
        } else {
            QMetaObject::invokeMethod(this, [state, done, result = std::move(result)] {
                if (!state->isDiscarded()) done(result);
            }, Qt::QueuedConnection);
        }
        *finished = true;
    });
    // Set before the handle is returned, so cancel() reaches this thread; the render itself
    // watches the token passed to the lambda.
    state->stop = thread.get_stop_source();
    workers_.push_back({std::move(thread), finished});
    return state;
}

EngineResult<QString> EngineExportBackend::saveToMovies(const QString& renderPath) {
    return Exporter::saveToMovies(renderPath);
}

void EngineExportBackend::poster(const CadrionProject& project, std::function<void(QImage)> done) {
    // The task works on its own copy of the project; the context argument brings done back to this
    // object's thread.
    QtConcurrent::run([project] { return ExportPoster::make(project); })
        .then(this, [done = std::move(done)](QImage image) { done(std::move(image)); });
}

double EngineExportBackend::now() const {
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

void EngineExportBackend::removeRenderFolder(const QString& folder) {
    if (folder.isEmpty()) return;
    const QFileInfo info(folder);
    // Both parents are made canonical so a temporary folder reached through a link still matches.
    // Export-1 directly inside it passes; Export-1/sub fails on its name and other/Export-1 on its
    // parent.
    const QString parent = QFileInfo(info.absolutePath()).canonicalFilePath();
    if (!info.fileName().startsWith(QStringLiteral("Export-")) || info.isSymLink() ||
        parent != QFileInfo(QDir::tempPath()).canonicalFilePath())
        return;
    QDir(folder).removeRecursively();
}

} // namespace brisma
