#include "Cadrion/store/ThumbnailQueue.h"

#include <QPointer>
#include <QtConcurrent>

namespace brisma {

ThumbnailQueue::ThumbnailQueue(QThreadPool* pool, QObject* parent) : QObject(parent), pool_(pool) {}

// Callers still waiting when the queue goes see their futures cancelled: nothing of theirs runs on a
// queue (or a store) that is being destroyed. A drawing under way is waited for: at the application's end
// a pool thread still encoding a picture would run on into libraries being unloaded.
ThumbnailQueue::~ThumbnailQueue() {
    for (QFuture<QImage>& drawing : drawings_)
        drawing.waitForFinished();
}

void ThumbnailQueue::answer(const QList<Waiter>& waiters, const QImage& picture) {
    for (const Waiter& waiter : waiters) {
        waiter->addResult(picture);
        waiter->finish();
    }
}

QFuture<QImage> ThumbnailQueue::run(const QUuid& id, Work work) {
    auto waiter = std::make_shared<QPromise<QImage>>();
    waiter->start();
    QFuture<QImage> future = waiter->future();
    auto it = jobs_.find(id);
    if (it == jobs_.end()) {
        jobs_[id].running.append(waiter);
        start(id, std::move(work));
    } else {
        // Only the newest waiting request is worth drawing; the one it replaces gets its picture.
        it->next = std::move(work);
        it->waiting.append(waiter);
    }
    return future;
}

void ThumbnailQueue::start(const QUuid& id, Work work) {
    QPointer<ThumbnailQueue> self(this);
    drawings_.removeIf([](const QFuture<QImage>& drawing) { return drawing.isFinished(); });
    drawings_.append(QtConcurrent::run(pool_, std::move(work)));
    drawings_.last().then(this, [self, id](const QImage& picture) {
        if (self) self->finished(id, picture);
    });
}

void ThumbnailQueue::finished(const QUuid& id, const QImage& picture) {
    auto it = jobs_.find(id);
    if (it == jobs_.end()) return;
    if (!it->next) {
        const QList<Waiter> running = it->running;
        const QImage result = it->stale ? QImage() : picture;
        jobs_.erase(it);
        answer(running, result);
        return;
    }
    // A newer request waits: this picture is already old, and everyone gets the newer one.
    it->running += it->waiting;
    it->waiting.clear();
    it->stale = false;
    Work next = std::move(*it->next);
    it->next.reset();
    start(id, std::move(next));
}

void ThumbnailQueue::cancel(const QUuid& id) {
    const auto it = jobs_.find(id);
    if (it == jobs_.end()) return;
    const QList<Waiter> waiters = it->running + it->waiting;
    it->running.clear();
    it->waiting.clear();
    it->next.reset();
    it->stale = true;
    answer(waiters, QImage());
}

} // namespace brisma
