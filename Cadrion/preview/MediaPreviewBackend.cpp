/*
 * Drives a Player for live playback and runs still renders on pool threads. replaceItem() wraps a
 * built composition in a player item and gives it a serial number, and status, end and failure are
 * asked for by that number, so a report about a replaced item finds no match and is ignored.
 * Status and end have one handler each, and a new observer takes the place of the last. The
 * renders copy what they need into their task and hand the image over in a continuation bound to
 * this object, so done runs on its thread.
 */
#include "Cadrion/preview/MediaPreviewBackend.h"

#include "Cadrion/engine/Composer.h"
#include "Cadrion/engine/ProjectThumbnails.h"
#include "Cadrion/media/ImageGenerator.h"
#include "Cadrion/model/CadrionProject.h"
#include "Cadrion/model/Enumerations.h"
#include "Cadrion/preview/PreviewPlayer.h"

#include <QThreadPool>
#include <QTimer>
#include <QtConcurrent>
#include <cmath>

namespace brisma {

namespace {

// Holds its generator by shared pointer, so a render that has copied the pointer can finish after
// the source itself is released.
class GeneratorSource final : public PreviewBackend::ScrubSource {
public:
    explicit GeneratorSource(AssetPtr asset) {
        if (!asset) return;
        generator = std::make_shared<ImageGenerator>(std::move(asset));
        generator->appliesPreferredTrackTransform = true;
        generator->maximumSize = QSize(720, 1560);
        // A frame up to 24/600 = 0.04 s to either side of the requested time will do, which spares
        // exact decoding while scrubbing.
        generator->requestedTimeToleranceBefore = MediaTime(24, 600);
        generator->requestedTimeToleranceAfter = MediaTime(24, 600);
    }
    std::shared_ptr<ImageGenerator> generator; // null when the file cannot be read
};

} // namespace

MediaPreviewBackend::MediaPreviewBackend(Player::Options options, QObject* parent) : QObject(parent) {
    // Owned through the QObject parent, so the destructor has nothing to delete.
    player_ = new Player(std::move(options), this);
    clock_.start();
    // The player reports on whichever item it holds. The signal is passed on only if the observed
    // number still maps to that very item.
    connect(player_, &Player::statusChanged, this, [this](PlayerItem* item) {
        const auto it = items_.find(statusItem_);
        if (statusHandler_ && it != items_.end() && it->second.get() == item)
            statusHandler_(item->status() == PlayerItemStatus::Failed);
    });
    connect(player_, &Player::didPlayToEnd, this, [this](PlayerItem* item) {
        const auto it = items_.find(endItem_);
        if (endHandler_ && it != items_.end() && it->second.get() == item) endHandler_();
    });
}

MediaPreviewBackend::~MediaPreviewBackend() = default;

void MediaPreviewBackend::build(const CadrionProject& project, const RenderBoxPtr& box, int fps, QSize size,
                                std::function<void(Built)> done) {
    // The continuation has this object as its context, so done is called on the backend's thread.
    buildCompositionAsync(project, box, fps, false, QSizeF(size))
        .then(this, [done = std::move(done)](Built built) { done(std::move(built)); });
}

int MediaPreviewBackend::replaceItem(BuiltComposition built) {
    auto item = std::make_shared<PlayerItem>(std::move(built.composition));
    item->setVideoComposition(std::move(built.videoComposition));
    // Counted up before use, so numbers start at 1 and 0 is free to mean no item in currentItem().
    const int serial = ++itemSerial_;
    // Emptied first, so that the map holds one entry and older numbers stop matching before the
    // player changes over.
    items_.clear();
    items_[serial] = item;
    player_->replaceCurrentItem(item);
    return serial;
}

int MediaPreviewBackend::currentItem() const {
    return items_.empty() ? 0 : items_.begin()->first;
}

// A number that has been replaced or was never given out counts as not failed.
bool MediaPreviewBackend::itemFailed(int item) const {
    const auto it = items_.find(item);
    return it != items_.end() && it->second->status() == PlayerItemStatus::Failed;
}

void MediaPreviewBackend::play() {
    player_->play();
}

void MediaPreviewBackend::pause() {
    player_->pause();
}

double MediaPreviewBackend::currentTime() const {
    // NaN means there is no item. It compares false with everything, so callers have to test for
    // it explicitly.
    if (!player_->currentItem()) return std::nan("");
    return player_->currentTime().seconds();
}

void MediaPreviewBackend::seek(double seconds, std::function<void()> done) {
    if (!done) {
        player_->seek(MediaTime::fromSeconds(seconds));
        return;
    }
    // The completion may come from inside seek() (no item): it must still come later.
    QPointer<MediaPreviewBackend> self(this);
    // The flag is ignored, so done runs whichever way the seek ended. self guards against a
    // completion that arrives after the backend is gone.
    player_->seek(MediaTime::fromSeconds(seconds), [self, done = std::move(done)](bool) {
        if (self) QMetaObject::invokeMethod(self, done, Qt::QueuedConnection);
    });
}

void MediaPreviewBackend::redraw() {
    player_->redraw();
}

void MediaPreviewBackend::recompose() {
    player_->recompose();
}

QImage MediaPreviewBackend::currentFrame() const {
    return player_->currentFrame();
}

int MediaPreviewBackend::addPeriodicObserver(double interval, std::function<void(double)> handler) {
    // The interval is rounded to 600ths of a second and kept to at least one: 1/30 s becomes
    // 20/600, while 0.0005 s would round to 0 and becomes 1/600.
    return player_->addPeriodicTimeObserver(
        MediaTime(std::max<int64_t>(1, std::llround(interval * 600)), 600),
        [handler = std::move(handler)](MediaTime t) { handler(t.seconds()); });
}

int MediaPreviewBackend::addBoundaryObserver(double seconds, std::function<void()> handler) {
    return player_->addBoundaryTimeObserver({MediaTime::fromSeconds(seconds)}, std::move(handler));
}

void MediaPreviewBackend::removeObserver(int token) {
    player_->removeTimeObserver(token);
}

void MediaPreviewBackend::observeStatus(int item, std::function<void(bool)> handler) {
    statusItem_ = item;
    statusHandler_ = std::move(handler);
    // The present status too, a moment later like every other report.
    QMetaObject::invokeMethod(
        this,
        [this, item] {
            // Checked again because the item may have been replaced, or another observer set,
            // since this call was queued. Unknown is not reported: the statusChanged connection
            // brings the outcome later.
            const auto it = items_.find(item);
            if (statusHandler_ && statusItem_ == item && it != items_.end() &&
                it->second->status() != PlayerItemStatus::Unknown)
                statusHandler_(it->second->status() == PlayerItemStatus::Failed);
        },
        Qt::QueuedConnection);
}

// Unlike observeStatus(), this reports nothing about the present state: an end reached before the
// call is not announced.
void MediaPreviewBackend::observeEnd(int item, std::function<void()> handler) {
    endItem_ = item;
    endHandler_ = std::move(handler);
}

// Static, so pool threads can call it without touching the backend. An empty size gives a null
// image.
QImage MediaPreviewBackend::compose(const Picture& main, const std::optional<Picture>& cover, double time,
                                    QSize size, const CadrionProject& project,
                                    const std::optional<PreviewMove>& move) {
    if (size.isEmpty()) return {};
    Composer& composer = Composer::shared();
    const Picture picture = composer.composite(project, time, size, main, cover, move);
    return picture.toImage(QRect(QPoint(0, 0), size), false, composer.context);
}

void MediaPreviewBackend::renderPoster(const CadrionProject& project, std::function<void(QImage)> done) {
    // The project is captured by value, because the caller's reference may be gone by the time the
    // pool gets to the task.
    QtConcurrent::run([project] {
        const double t = PreviewPlayer::posterTime(project.editedDuration());
        return ProjectThumbnails::draw(project, t, size(project.aspect, PreviewPlayer::kPosterLongSide), {});
    }).then(this, [done = std::move(done)](QImage image) { done(std::move(image)); });
}

std::shared_ptr<PreviewBackend::ScrubSource> MediaPreviewBackend::makeScrubSource(const QString& path) {
    // The source is returned even when the file cannot be loaded. Its generator is then null, and
    // renderScrub() delivers a null image.
    return std::make_shared<GeneratorSource>(Asset::load(path));
}

void MediaPreviewBackend::renderScrub(const std::shared_ptr<ScrubSource>& source, double sourceTime,
                                      double time, const CadrionProject& project,
                                      std::function<void(QImage)> done) {
    // The cast is unchecked: source must be non-null and come from makeScrubSource().
    auto generator = std::static_pointer_cast<GeneratorSource>(source)->generator;
    QtConcurrent::run([generator, sourceTime, time, project]() -> QImage {
        if (!generator) return {};
        // sourceTime picks the frame in the file, with negative values taken as 0, while time is
        // the moment of the project it is composed at.
        const ImageGenerator::Result grab =
            generator->imageAt(MediaTime::fromSeconds(std::max(0.0, sourceTime), 600));
        if (grab.image.isNull()) return {};
        return compose(Picture::fromImage(grab.image), std::nullopt, time,
                       size(project.aspect, PreviewPlayer::kScrubLongSide), project, std::nullopt);
    }).then(this, [done = std::move(done)](QImage image) { done(std::move(image)); });
}

void MediaPreviewBackend::renderStill(const SourcePictures& sources, double time, QSize size,
                                      const CadrionProject& project, const std::optional<PreviewMove>& move,
                                      std::function<void(QImage)> done) {
    // Captures copies and not this, so the render does not depend on the backend's lifetime.
    QtConcurrent::run([sources, time, size, project, move] {
        return compose(sources.main, sources.cover, time, size, project, move);
    }).then(this, [done = std::move(done)](QImage image) { done(std::move(image)); });
}

void MediaPreviewBackend::prepareTurn(const CadrionProject& project, QSize size) {
    // Nothing is reported back, and the task may outlive the backend because it captures only
    // copies.
    QThreadPool::globalInstance()->start([project, size] { Composer::shared().prepareTurn(project, size); });
}

double MediaPreviewBackend::hostTime() const {
    // Seconds since the constructor started the clock, so only differences between two readings
    // mean anything.
    return double(clock_.nsecsElapsed()) / 1e9;
}

void MediaPreviewBackend::after(double seconds, std::function<void()> call) {
    // Rounded to whole milliseconds, 0.0166 s to 17. A negative delay becomes 0, which still waits
    // for the event loop. With this as context, the call is dropped if the backend goes first.
    QTimer::singleShot(int(std::lround(std::max(0.0, seconds) * 1000)), Qt::PreciseTimer, this,
                       std::move(call));
}

} // namespace brisma
