/*
 * Runs the editor's preview as a state machine over the backend. A load builds a composition
 * around a new render box, makes it the current item, seeks, and reports ready once that seek is
 * done; an edit that keeps the canvas size just replaces the project in the boxes, while another
 * size goes through a load again. Preview moves take one of two routes: during playback the move
 * is put in the box and the player draws it, while at rest single frames are rendered over one
 * kept picture and published as the move frame. Play, seek and load each drop a still move first.
 */
#include "Cadrion/preview/PreviewPlayer.h"

#include "Cadrion/model/Enumerations.h"
#include "Cadrion/preview/MediaPreviewBackend.h"

#include <QPointer>
#include <algorithm>
#include <cmath>

namespace brisma {

namespace {

// Pictures are the same when they are the same object (QImage shares its pixels on copy).
bool sameImage(const QImage& a, const QImage& b) {
    // Two null images count as the same, so clearing a picture that is already empty emits no
    // signal.
    if (a.isNull() || b.isNull()) return a.isNull() == b.isNull();
    // Equal pixels in two separately made images count as different; the key follows the shared
    // data, not its content.
    return a.cacheKey() == b.cacheKey();
}

// The aspect alone decides the canvas, so update() can compare sizes to tell whether an edit fits
// the current item.
QSize previewSize(const CadrionProject& project) {
    return size(project.aspect, PreviewPlayer::kLongSide);
}

// Where a running turn stands at t and how fast it turns there (sampled 1/240 s either side).
TurnMove continuedTurn(const std::optional<PreviewMove>& running, double t, double to, double start) {
    // The velocity is a central difference: angles of 44.5 and 45.5 degrees on the two sides,
    // 1/120 s apart, give 120 degrees per second. Handing it on keeps the turn from jumping or
    // stopping when it is redirected.
    if (running && std::holds_alternative<TurnMove>(*running)) {
        const TurnMove& r = std::get<TurnMove>(*running);
        const double from = r.angle(t);
        const double velocity = (r.angle(t + 1.0 / 240) - r.angle(t - 1.0 / 240)) / (1.0 / 120);
        return TurnMove{from, velocity, to, start};
    }
    // With no turn to continue, it starts at rest from the opposite orientation: to 90 begins at
    // 0, to 0 begins at 90.
    return TurnMove{90 - to, 0, to, start};
}

// A fold takes over a running fold while the chain of folds it continues stays short enough.
DuoPreviewMove continuedFold(const std::optional<PreviewMove>& running, double t, DuoPose from, DuoPose to,
                             double start) {
    // Taking over nests the running fold inside the new one. With a limit of 6, a running fold
    // whose origin has depth 5 is still nested; at depth 6 the chain is cut and the fold starts
    // from the plain pose `from`.
    DuoPreviewMove move;
    move.to = to;
    move.start = start;
    if (running && std::holds_alternative<DuoPreviewMove>(*running) &&
        std::get<DuoPreviewMove>(*running).from.depth() < PreviewPlayer::kMaxFoldDepth)
        move.from = DuoPreviewMove::Origin::move(std::get<DuoPreviewMove>(*running), t);
    else
        move.from = DuoPreviewMove::Origin::pose(from);
    return move;
}

PreviewMove shifted(const PreviewMove& move, double offset) {
    if (std::holds_alternative<TurnMove>(move)) {
        TurnMove turn = std::get<TurnMove>(move);
        turn.start += offset;
        return turn;
    }
    return std::get<DuoPreviewMove>(move).shifted(offset);
}

} // namespace

PreviewPlayer::PreviewPlayer(QObject* parent)
    : PreviewPlayer(std::make_unique<MediaPreviewBackend>(), parent) {}

PreviewPlayer::PreviewPlayer(std::unique_ptr<PreviewBackend> backend, QObject* parent)
    : QObject(parent), backend_(std::move(backend)) {}

PreviewPlayer::~PreviewPlayer() = default;

// ---- observed values -------------------------------------------------------------------------------------

void PreviewPlayer::setTime(double time) {
    // Publishes the playhead without moving the player; seek() does both.
    if (time_ == time) return;
    time_ = time;
    emit timeChanged();
}

void PreviewPlayer::setDuration(double duration) {
    if (duration_ == duration) return;
    duration_ = duration;
    emit durationChanged();
}

void PreviewPlayer::setPlaying(bool playing) {
    // Changes the published flag alone; callers pair it with the backend's play or pause. load()
    // also reads it to decide whether to resume.
    if (isPlaying_ == playing) return;
    isPlaying_ = playing;
    emit isPlayingChanged();
}

void PreviewPlayer::setReady(bool ready) {
    if (isReady_ == ready) return;
    isReady_ = ready;
    emit isReadyChanged();
}

void PreviewPlayer::setErrorMessage(const std::optional<QString>& message) {
    if (errorMessage_ == message) return;
    errorMessage_ = message;
    emit errorMessageChanged();
}

void PreviewPlayer::setPoster(const QImage& image) {
    const bool same = sameImage(poster_, image);
    poster_ = image;
    if (!same) emit posterChanged();
}

void PreviewPlayer::setScrubImage(const QImage& image) {
    const bool same = sameImage(scrubImage_, image);
    scrubImage_ = image;
    if (!same) emit scrubImageChanged();
}

void PreviewPlayer::setReframe(const QImage& image, int fadeMs, bool easeIn) {
    const bool same = sameImage(reframe_, image);
    reframe_ = image;
    if (same) return;
    // The fade values are set before the signal, so a listener reads those that belong to this
    // change. Clearing an empty picture leaves the previous values as they were.
    reframeFadeMs_ = fadeMs;
    reframeFadeEasesIn_ = easeIn;
    emit reframeChanged();
}

void PreviewPlayer::setMoveFrame(const QImage& image) {
    const bool same = sameImage(moveFrame_, image);
    moveFrame_ = image;
    if (!same) emit moveFrameChanged();
}

void PreviewPlayer::later(std::function<void()> call) {
    // Queued even on the same thread, so the call runs after the current one returns; with this
    // object as its context it is dropped if the player is destroyed first.
    QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
}

// A turn's first frame would otherwise build the layers it draws (tens of milliseconds, while the clock
// runs). Edits in quick succession (a slider) prepare only the project they end on; a loaded project is
// prepared at once.
void PreviewPlayer::prepareTurnOnceAtRest(double delay) {
    const int g = ++turnPreparation_;
    QPointer<PreviewPlayer> self(this);
    backend_->after(delay, [self, g] {
        if (!self || g != self->turnPreparation_ || !self->isReady_ || !self->requestedProject_) return;
        // A project of another canvas is on its way to a load, which prepares it.
        if (self->loadingSize_ || previewSize(*self->requestedProject_) != self->renderSize_) return;
        // The project is read when the timer fires, not captured when it was set, so the newest
        // edit is the one prepared.
        self->backend_->prepareTurn(*self->requestedProject_, self->renderSize_);
    });
}

// ---- loading ---------------------------------------------------------------------------------------------

void PreviewPlayer::load(const CadrionProject& project) {
    // Taken first, so that whatever an earlier load still has under way is stale from here on.
    const int g = ++loadGeneration_;
    const QSize size = previewSize(project);
    auto box = std::make_shared<RenderBox>(project);

    requestedProject_ = project;
    loadingSize_ = size;
    // Kept apart from box_, which goes on feeding the old item until the new one replaces it;
    // update() writes edits to both.
    loadingBox_ = box;
    setErrorMessage(std::nullopt);
    setReady(false);
    endMove(false);
    still_.reset();
    setMoveFrame({});
    // isPlaying_ is deliberately left alone: it carries the wish to play across the load, and the
    // seek callback resumes from it.
    backend_->pause();

    makePoster(project, g);

    QPointer<PreviewPlayer> self(this);
    backend_->build(
        project, box, kFrameRate, size, [self, g, project, box, size](PreviewBackend::Built built) {
            if (!self || g != self->loadGeneration_) return;
            if (!built.ok()) {
                // Without a loading size, update() compares with the last canvas that was built.
                // After a failed first load that is still 0 by 0, so the next edit loads again.
                self->loadingSize_.reset();
                self->loadingBox_.reset();
                self->fail();
                return;
            }
            const int item = self->backend_->replaceItem(std::move(*built.value));
            // Until the seek is done, box_ and loadingBox_ are the same box.
            self->box_ = box;
            self->renderSize_ = size;
            self->setDuration(project.editedDuration());
            // Keeps the playhead across the load but off the very end: at 12 s with a new duration
            // of 8 s it lands on 7.95, and with an empty project on 0.
            const double t =
                std::min(std::max(self->time_, 0.0), std::max(0.0, self->duration_ - kEndMargin));
            self->installObservers(item);
            self->backend_->seek(t, [self, g, item, t] {
                // Checked again because another load may have begun during the seek.
                if (!self || g != self->loadGeneration_) return;
                self->loadingSize_.reset();
                self->loadingBox_.reset();
                // The item can fail while it seeks; without this check the failure would be
                // overwritten by the ready state below.
                if (self->backend_->itemFailed(item)) {
                    self->fail();
                    return;
                }
                self->setTime(t);
                self->setErrorMessage(std::nullopt);
                self->setReady(true);
                // Comes after the loading size is cleared and ready is set, since the preparation
                // does nothing otherwise.
                self->prepareTurnOnceAtRest(0);
                if (self->isPlaying_) self->backend_->play();
                if (!self->reframe_.isNull())
                    self->backend_->after(0.08, [self] {
                        if (self) self->setReframe({}, 350, false);
                    });
            });
        });
}

void PreviewPlayer::installObservers(int item) {
    const int g = loadGeneration_;
    QPointer<PreviewPlayer> self(this);
    backend_->observeStatus(item, [self, g, item](bool failed) {
        if (!self || g != self->loadGeneration_) return;
        if (failed && self->backend_->currentItem() == item) self->fail();
    });
    // Status and end observers are replaced with the item, but a time observer lives until its
    // token is removed; left in place, one would pile up per load.
    if (timeObserver_) backend_->removeObserver(*timeObserver_);
    timeObserver_ = backend_->addPeriodicObserver(kObserverInterval, [self, g](double t) {
        if (!self || g != self->loadGeneration_) return;
        // Ticks while paused are ignored, so they cannot overwrite the playhead that seek() has
        // already published.
        if (!self->isPlaying_ || !std::isfinite(t)) return;
        self->setTime(std::clamp(t, 0.0, std::max(0.0, self->duration_)));
    });
    backend_->observeEnd(item, [self, g] {
        if (!self || g != self->loadGeneration_) return;
        // Puts the playhead exactly at the end, where play() recognises it and starts over from 0.
        self->setTime(self->duration_);
        self->setPlaying(false);
    });
}

void PreviewPlayer::fail() {
    setReframe({});
    backend_->pause();
    setPlaying(false);
    // The order matters: endMove() redraws only while ready and not playing, so it stands after
    // setPlaying(false) and before setReady(false).
    endMove(true);
    setReady(false);
    setErrorMessage(failureText());
}

void PreviewPlayer::makePoster(const CadrionProject& project, int generation) {
    QPointer<PreviewPlayer> self(this);
    backend_->renderPoster(project, [self, generation](QImage image) {
        // A null result keeps the previous poster rather than blanking it.
        if (!self || generation != self->loadGeneration_ || image.isNull()) return;
        self->setPoster(image);
    });
}

// ---- edits
// -------------------------------------------------------------------------------------------------

void PreviewPlayer::update(const CadrionProject& project, bool crossfade) {
    requestedProject_ = project;
    // Both boxes take the edit: one feeds the item on show, the other the item being built, whose
    // load began with an older project.
    if (box_) box_->setProject(project);
    if (loadingBox_) loadingBox_->setProject(project);

    const QSize size = previewSize(project);
    // Compares with the canvas on its way, if there is one, so further edits of the same new
    // aspect do not restart the load.
    const QSize canvas = loadingSize_ ? *loadingSize_ : renderSize_;
    if (size != canvas) {
        // A cover already in place stays; otherwise the frame on show, or the poster if there is
        // none, hides the change of canvas until the load fades it.
        if (reframe_.isNull()) {
            const QImage frame = currentFrame();
            setReframe(frame.isNull() ? poster_ : frame);
        }
        QPointer<PreviewPlayer> self(this);
        // The load is queued, so this call returns with the cover set before readiness drops. If
        // several are queued, the last one wins by its generation.
        later([self, project] {
            if (self) self->load(project);
        });
        return;
    }
    if (crossfade && isReady_ && reframe_.isNull()) {
        const QImage frame = currentFrame();
        if (!frame.isNull()) {
            setReframe(frame);
            fadeReframe();
        }
    }
    // During playback the coming frames read the box anyway; a paused frame would keep showing the
    // old project.
    if (isReady_ && !isPlaying_) redraw();
    if (isReady_) prepareTurnOnceAtRest(kTurnPreparationDelay);
}

void PreviewPlayer::fadeReframe() {
    QPointer<PreviewPlayer> self(this);
    // The cover stays opaque for 0.09 s while the new frame is drawn beneath it; clearing it is
    // what starts the 450 ms fade.
    backend_->after(0.09, [self] {
        if (self) self->setReframe({}, 450, true);
    });
}

// ---- transport
// -----------------------------------------------------------------------------------------------

void PreviewPlayer::play() {
    if (!isReady_ || errorMessage_) return;
    clearStill();
    // Within the end margin counts as the end: at 9.96 s of 10 s, play starts from 0.
    if (duration_ > 0 && time_ >= duration_ - kEndMargin) seek(0);
    backend_->play();
    setPlaying(true);
}

void PreviewPlayer::togglePlay() {
    if (isPlaying_) {
        backend_->pause();
        setPlaying(false);
        // After setPlaying(false), so that the paused frame is redrawn without the move. A paused
        // move is ended, not resumed later.
        endMove(true);
    } else {
        play();
    }
}

void PreviewPlayer::seek(double time) {
    // No redraw here, as the seek below brings a new frame.
    endMove(false);
    clearStill();
    // NaN and infinities become 0 before the clamp to the duration.
    double target = std::isfinite(time) ? time : 0;
    target = std::min(std::max(target, 0.0), std::max(0.0, duration_));
    // Published before the seek completes, so the playhead follows a drag at once.
    setTime(target);
    backend_->seek(target);
}

QImage PreviewPlayer::currentFrame() const {
    if (!backend_->currentItem()) return {};
    return backend_->currentFrame();
}

void PreviewPlayer::redraw() {
    if (backend_->currentItem()) backend_->redraw();
}

// ---- scrubbing
// -------------------------------------------------------------------------------------------------

void PreviewPlayer::scrub(const QString& path, const CadrionProject& project, double sourceTime,
                          double time) {
    // One slot holds the newest request. If 1.0 is being rendered while 1.1 and 1.2 arrive, 1.2 is
    // rendered next and 1.1 is skipped.
    scrubNext_ = ScrubRequest{sourceTime, time, project};
    if (scrubBusy_) return;
    if (!scrubSource_ || scrubPath_ != path) {
        scrubSource_ = backend_->makeScrubSource(path);
        scrubPath_ = path;
    }
    scrubBusy_ = true;
    QPointer<PreviewPlayer> self(this);
    later([self, source = scrubSource_] {
        if (self) self->runScrubs(source);
    });
}

void PreviewPlayer::runScrubs(std::shared_ptr<PreviewBackend::ScrubSource> source) {
    if (!scrubNext_) {
        scrubBusy_ = false;
        return;
    }
    const ScrubRequest request = std::move(*scrubNext_);
    // Emptied before the render starts, so a request that arrives during it is kept for the next
    // round.
    scrubNext_.reset();
    QPointer<PreviewPlayer> self(this);
    backend_->renderScrub(source, std::max(0.0, request.source), request.time, request.project,
                           [self, source, g = scrubGeneration_](QImage image) {
                               if (!self) return;
                               if (!image.isNull() && g == self->scrubGeneration_) self->setScrubImage(image);
                               // Goes on even after a null or outdated picture; otherwise
                               // scrubBusy_ would stay set and block later scrubs.
                               self->runScrubs(source);
                           });
}

void PreviewPlayer::endScrub() {
    // scrubBusy_ is left alone: the render under way comes back to runScrubs(), which finds no
    // request and clears it.
    ++scrubGeneration_;
    scrubNext_.reset();
    if (!scrubImage_.isNull()) setScrubImage({});
}

// ---- preview moves
// ----------------------------------------------------------------------------------------------

void PreviewPlayer::playTurnMove(const CadrionProject& project, double to) {
    const auto builder = [to](const std::optional<PreviewMove>& running, double at) -> PreviewMove {
        return continuedTurn(running, at, to, at);
    };
    // A playing move samples the running one at the playhead but starts at its own start time.
    requestMove(project, builder, [to](const std::optional<PreviewMove>& running, double t) -> PreviewMove {
        return continuedTurn(running, t, to, 0);
    });
}

void PreviewPlayer::playDuoMove(const CadrionProject& project, DuoPose from, DuoPose to) {
    const auto builder = [from, to](const std::optional<PreviewMove>& running, double at) -> PreviewMove {
        return continuedFold(running, at, from, to, at);
    };
    requestMove(project, builder,
                [from, to](const std::optional<PreviewMove>& running, double t) -> PreviewMove {
                    return continuedFold(running, t, from, to, 0);
                });
}

void PreviewPlayer::requestMove(const CadrionProject& project, const MoveBuilder& still,
                                const MoveBuilder& playing) {
    // With nothing ready to animate, the project is applied as a plain edit, straight to its final
    // state.
    if (!isReady_ || !box_) {
        update(project, false);
        return;
    }
    // Playback can reach its end with a move still in the box. Such a move is continued on the
    // playing route, since the still route does not look there.
    if (!isPlaying_ && !moving_)
        playStillMove(project, still);
    else
        playPlayingMove(project, playing);
    prepareTurnOnceAtRest(kTurnPreparationDelay);
}

void PreviewPlayer::playPlayingMove(const CadrionProject& project, const MoveBuilder& builder) {
    // Both kinds of move draw from this counter, so their generations cannot coincide.
    const int g = ++duoMoves_;
    double t = backend_->currentTime();
    if (!std::isfinite(t)) t = time_;
    t = std::min(std::max(t, 0.0), duration_);
    // The latest start that leaves room for the whole move and 0.1 s more; 0 when the project is
    // shorter than that.
    const double limit = std::max(0.0, duration_ - kMoveDuration - 0.1);
    // Playing, the move starts on the frame after the one on show. That frame is due first and composed
    // again together with the others in flight; as the move's first, a turn from rest draws it as the
    // phone at rest, at the cost of a frame without a move. A running move is taken over where it stands
    // on that frame.
    const double start = t < limit && isPlaying_ ? std::floor(t * 60) / 60 + 1.0 / 60
                                                 : std::floor(std::min(t, limit) * 60) / 60;

    const std::optional<PreviewMove> running = moving_ ? box_->snapshot().move : std::nullopt;
    PreviewMove move = builder(running, start);
    // The builders for playing moves fill in a start of 0; the real one is set here.
    if (auto* turn = std::get_if<TurnMove>(&move))
        turn->start = start;
    else
        std::get<DuoPreviewMove>(move).start = start;

    {
        // Project and move change under one lock, so no frame can pair the new project with the
        // old move.
        std::lock_guard lock(box_->lock);
        box_->value = project;
        box_->move = move;
    }
    if (loadingBox_) loadingBox_->setProject(project);
    requestedProject_ = project;
    removeMoveObserver();
    const double end = start + kMoveDuration + 0.05;
    moving_ = Moving{g, end};

    // Playing on into the move needs no seek's stop: the frames in flight, composed from the old box, are
    // composed again. A move that must start earlier (near the end) or after the end seeks to its start.
    if (isPlaying_ && start > t) {
        backend_->recompose();
    } else {
        setTime(start);
        backend_->seek(start);
        backend_->play();
        setPlaying(true);
    }

    QPointer<PreviewPlayer> self(this);
    moveObserver_ = backend_->addBoundaryObserver(end, [self, g] {
        if (self) self->finishMove(g);
    });
    // Backs up the boundary observer, which does not fire if playback stops short of it. Whichever
    // comes first ends the move, and the other then finds no move of its generation.
    backend_->after(kMoveFallback, [self, g] {
        if (self) self->finishMove(g);
    });
}

void PreviewPlayer::finishMove(int generation) {
    if (!moving_ || moving_->generation != generation) return;
    const double t = backend_->currentTime();
    // True when the fallback came before the playhead reached the end, so a paused frame may still
    // show the move. NaN compares false and asks for no redraw.
    endMove(t < moving_->end);
}

void PreviewPlayer::removeMoveObserver() {
    if (moveObserver_) backend_->removeObserver(*moveObserver_);
    moveObserver_.reset();
}

void PreviewPlayer::endMove(bool redrawFrame) {
    removeMoveObserver();
    if (!moving_) return;
    moving_.reset();
    // The move leaves the box before the redraw, which draws from what the box holds.
    if (box_) box_->setMove(std::nullopt);
    if (loadingBox_) loadingBox_->setMove(std::nullopt);
    if (redrawFrame && isReady_ && !isPlaying_) redraw();
}

void PreviewPlayer::playStillMove(const CadrionProject& project, const MoveBuilder& builder) {
    if (!box_) return;
    const double now = backend_->hostTime();
    std::optional<SourcePictures> sources;
    // A move that follows another keeps the same pictures, so the content does not change in
    // between; otherwise the box's last drawn source is taken.
    if (still_)
        sources = SourcePictures{still_->source, still_->cover, still_->time};
    else
        sources = box_->lastSource();
    if (!sources) {
        update(project, false);
        return;
    }
    const int g = ++duoMoves_;
    // Copied before still_ is overwritten, because the builder needs the old move to continue
    // from.
    const std::optional<PreviewMove> running =
        still_ ? std::optional<PreviewMove>(still_->move) : std::nullopt;
    still_ = Still{g, builder(running, now), now, sources->main, sources->cover, sources->time};

    requestedProject_ = project;
    if (loadingBox_) loadingBox_->setProject(project);
    {
        // The box gets the final state at once, but the paused player is not redrawn until the
        // move ends; the move frames show the way there.
        std::lock_guard lock(box_->lock);
        box_->value = project;
        box_->move.reset();
    }
    QPointer<PreviewPlayer> self(this);
    later([self, g, project, size = renderSize_] {
        if (self) self->runStillMove(g, project, size);
    });
}

void PreviewPlayer::runStillMove(int generation, const CadrionProject& project, QSize size) {
    if (!still_ || still_->generation != generation) return;
    const double frameStart = backend_->hostTime();
    // An edit made during the move shows up in its next frame.
    const CadrionProject& drawn = requestedProject_ ? *requestedProject_ : project;
    // Drawn at the still frame's own time, the re-based move shows how far it has come since it began.
    const PreviewMove move = shifted(still_->move, still_->time - frameStart);
    QPointer<PreviewPlayer> self(this);
    // The next frame is asked for in this callback, so one move has at most one render under way.
    backend_->renderStill(SourcePictures{still_->source, still_->cover, still_->time}, still_->time,
                           size, drawn, move, [self, generation, frameStart, project, size](QImage image) {
                               if (!self || !self->still_ || self->still_->generation != generation) return;
                               if (!image.isNull()) self->setMoveFrame(image);
                               // Judged by when the frame began, so the last one drawn lies at or
                               // past the full length and shows the finished move. Slow renders
                               // give fewer frames, not a longer move.
                               if (frameStart - self->still_->began >= kStillMoveLength) {
                                   self->endStillMove(generation);
                                   return;
                               }
                               const double spent = self->backend_->hostTime() - frameStart;
                               auto next = [self, generation, project, size] {
                                   if (self) self->runStillMove(generation, project, size);
                               };
                               // Paces to 60 frames a second: after 10 ms of work it waits about
                               // 6.7 ms, after 20 ms it goes on at once.
                               if (spent < 1.0 / 60)
                                   self->backend_->after(1.0 / 60 - spent, next);
                               else
                                   self->later(next);
                           });
}

void PreviewPlayer::endStillMove(int generation) {
    if (!still_ || still_->generation != generation) return;
    // The box holds the new project and no move: the player's own frame shows the final state.
    redraw();
    QPointer<PreviewPlayer> self(this);
    // The last move frame lingers while the player's own frame is redrawn under it. still_ stays
    // set meanwhile, so a new move can take over from it.
    backend_->after(kStillLinger, [self, generation] {
        if (!self || !self->still_ || self->still_->generation != generation) return;
        self->still_.reset();
        self->setMoveFrame({});
    });
}

void PreviewPlayer::clearStill() {
    if (!still_) return;
    // Reset first, so renders and timers still pending find no still move. The redraw is needed
    // because the box already holds the new project while the paused frame may show the old one.
    still_.reset();
    setMoveFrame({});
    if (isReady_ && !isPlaying_) redraw();
}

} // namespace brisma
