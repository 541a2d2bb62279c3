/*
 * Runs media imports and thumbnail making away from the calling thread and brings each result back
 * to the application object's thread. Each request turns its work into a future and passes it with
 * the callback to deliver, the one place where threads are crossed on the way back. The static
 * makers do the thumbnail work itself and block whichever thread calls them.
 */
#include "Cadrion/editor/StoreMedia.h"

#include "Cadrion/engine/Composer.h"
#include "Cadrion/engine/DuoRendering.h"
#include "Cadrion/media/Asset.h"
#include "Cadrion/media/ImageGenerator.h"
#include "Cadrion/media/MediaTime.h"

#include <QCoreApplication>
#include <QFile>
#include <QtConcurrent>

namespace brisma {

namespace {

// The application object outlives every editor, so an answer is never dropped with the one who asked.
template <typename T> void deliver(QFuture<T> future, std::function<void(T)> done) {
    // The context object makes the continuation run in the application's thread, whichever thread
    // finished the work. The continuation owns the callback until then, and dropping the future
    // that then returns cancels nothing. A callback must therefore guard for itself any object
    // that may be gone by the time it runs.
    future.then(QCoreApplication::instance(), [done = std::move(done)](T value) { done(std::move(value)); });
}

} // namespace

void StoreMedia::receiveMovie(const QString& path, std::function<void(std::optional<TemporaryFile>)> done) {
    // The path is captured by value, since the caller's string may be gone before the worker
    // starts.
    deliver(QtConcurrent::run([path]() -> std::optional<TemporaryFile> {
                const std::optional<PickedMovie> movie = PickedMovie::receive(path);
                if (!movie) return std::nullopt;
                return movie->file;
            }),
            std::move(done));
}

void StoreMedia::importClip(TemporaryFile movie, const QString& projectFolder,
                            std::function<void(std::optional<Clip>)> done) {
    // ProjectMedia already returns a future here, so no further task is started.
    deliver(ProjectMedia::importClip(std::move(movie), projectFolder), std::move(done));
}

void StoreMedia::importCover(const CadrionProject& project, TemporaryFile movie, const QString& projectFolder,
                             std::function<void(std::optional<QString>)> done) {
    // The worker gets its own copies, made at the call, and does not touch the caller's project
    // from another thread.
    deliver(QtConcurrent::run([project, movie, projectFolder] {
                return ProjectMedia::importCoverVideo(project, movie, projectFolder);
            }),
            std::move(done));
}

void StoreMedia::importBackground(QByteArray data, const QString& projectFolder,
                                  std::function<void(std::optional<QString>)> done) {
    deliver(QtConcurrent::run([data = std::move(data), projectFolder] {
                return ProjectMedia::importBackgroundImage(data, projectFolder);
            }),
            std::move(done));
}

void StoreMedia::importBackgroundFile(const QString& path, bool temporary, const QString& projectFolder,
                                      std::function<void(std::optional<QString>)> done) {
    deliver(QtConcurrent::run([path, temporary, projectFolder]() -> std::optional<QString> {
                QFile file(path);
                if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
                std::optional<QString> background = ProjectMedia::importBackgroundImage(file.readAll(), projectFolder);
                file.close();
                // The source is removed only after a successful import and only if the caller
                // called it temporary, so a failed import leaves it to be tried again. The file is
                // closed first because Windows does not remove an open one.
                if (background && temporary) QFile::remove(path);
                return background;
            }),
            std::move(done));
}

void StoreMedia::clipThumbnails(const QString& path, int count, std::function<void(QList<QImage>)> done) {
    deliver(QtConcurrent::run([path, count] { return makeThumbnails(path, count); }), std::move(done));
}

void StoreMedia::duoThumbnails(QList<DuoThumbnailJob> jobs, QColor accent,
                               std::function<void(QHash<QString, QImage>)> done) {
    // One task for the whole set, so the pictures come back together and fade in at once.
    deliver(QtConcurrent::run([jobs = std::move(jobs), accent] { return makeDuoThumbnails(jobs, accent); }),
            std::move(done));
}

QHash<QString, QImage> StoreMedia::makeDuoThumbnails(const QList<DuoThumbnailJob>& jobs, const QColor& accent) {
    QHash<QString, QImage> pictures;
    // A job that yields no picture leaves its key out of the result, so a lookup must allow for a
    // missing entry. With a repeated key the later picture replaces the earlier one.
    for (const DuoThumbnailJob& job : jobs)
        if (std::optional<QImage> image = duoThumbnail(Composer::shared(), job.project, accent, kDuoThumbnailSize))
            pictures.insert(job.key, std::move(*image));
    return pictures;
}

QList<QImage> StoreMedia::makeThumbnails(const QString& path, int count) {
    const AssetPtr asset = Asset::load(path);
    if (!asset) return {};
    const double seconds = asset->duration().seconds();
    // Negated so that a NaN duration is refused along with zero and negative ones.
    if (!(seconds > 0)) return {};
    ImageGenerator generator(asset);
    generator.appliesPreferredTrackTransform = true;
    generator.maximumSize = QSize(kThumbnailWidth, kThumbnailHeight);
    // A frame up to kThumbnailTolerance seconds to either side will do, which spares decoding to
    // the exact moment.
    generator.requestedTimeToleranceBefore = MediaTime::fromSeconds(kThumbnailTolerance);
    generator.requestedTimeToleranceAfter = MediaTime::fromSeconds(kThumbnailTolerance);
    QList<QImage> strip;
    for (int i = 0; i < count; ++i) {
        // Takes the middle of each of count equal slices: 5 pictures of a 10-second movie come
        // from 1, 3, 5, 7 and 9 seconds. With a count of 0 the loop does not run, so nothing is
        // divided by it.
        const double at = (i + 0.5) * seconds / count;
        ImageGenerator::Result result = generator.imageAt(MediaTime::fromSeconds(at));
        // A moment without a picture is skipped, so the strip can be shorter than count and an
        // index does not always tell the time.
        if (!result.image.isNull()) strip.append(std::move(result.image));
    }
    return strip;
}

} // namespace brisma
