#pragma once

#include <QFuture>
#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPromise>
#include <QThreadPool>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>

namespace brisma {

// Runs the drawing of project thumbnails on a worker pool, one drawing at a time per project. A drawing
// asked for while one of the same project runs waits for it; of several waiting only the newest runs,
// and every caller in between gets its picture. So the writes of one project's "thumb.jpg" happen in the
// order they were asked for, and the last picture is always that of the newest request, however long
// each drawing takes. Projects are drawn side by side.
//
// cancel() (the project was deleted) answers every caller of the project with no picture at once; a
// drawing still under way is left to end, its picture dropped, and a later request waits for it as well.
// The queue's own drawings end before it does (the application may quit right after it).
//
// GUI thread: every call and every continuation runs there; only the work functions run on the pool.
class ThumbnailQueue : public QObject {
    Q_OBJECT
public:
    // Draws (and writes) one thumbnail on a worker thread; a null image when none could be made.
    using Work = std::function<QImage()>;

    explicit ThumbnailQueue(QThreadPool* pool, QObject* parent = nullptr);
    ~ThumbnailQueue() override;

    // The picture of this request or of a newer one of the same project that replaced it while waiting;
    // a null image when the drawing made none or the project was cancelled meanwhile.
    QFuture<QImage> run(const QUuid& id, Work work);
    // Answers the project's callers with no picture and drops what the drawing under way will give.
    void cancel(const QUuid& id);

    bool isDrawing(const QUuid& id) const { return jobs_.contains(id); }

private:
    using Waiter = std::shared_ptr<QPromise<QImage>>;
    struct Job {
        bool stale = false;    // cancelled: the drawing under way answers no one
        QList<Waiter> running; // answered by the drawing under way
        std::optional<Work> next;
        QList<Waiter> waiting; // answered by `next`, the newest request
    };
    void start(const QUuid& id, Work work);
    void finished(const QUuid& id, const QImage& picture);
    static void answer(const QList<Waiter>& waiters, const QImage& picture);

    QThreadPool* pool_;
    QHash<QUuid, Job> jobs_;
    QList<QFuture<QImage>> drawings_; // started, perhaps not yet finished
};

} // namespace brisma
