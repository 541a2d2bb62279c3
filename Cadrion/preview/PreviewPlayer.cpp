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
    if (a.isNull() || b.isNull()) return a.isNull() == b.isNull();
    return a.cacheKey() == b.cacheKey();
}

QSize previewSize(const CadrionProject& project) {
    return size(project.aspect, PreviewPlayer::kLongSide);
}

// Where a running turn stands at t and how fast it turns there (sampled 1/240 s either side).
TurnMove continuedTurn(const std::optional<PreviewMove>& running, double t, double to, double start) {
    if (running && std::holds_alternative<TurnMove>(*running)) {
        const TurnMove& r = std::get<TurnMove>(*running);
        const double from = r.angle(t);
        const double velocity = (r.angle(t + 1.0 / 240) - r.angle(t - 1.0 / 240)) / (1.0 / 120);
        return TurnMove{from, velocity, to, start};
    }
    return TurnMove{90 - to, 0, to, start};
}

// A fold takes over a running fold while the chain of folds it continues stays short enough.
DuoPreviewMove continuedFold(const std::optional<PreviewMove>& running, double t, DuoPose from, DuoPose to,
                             double start) {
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
    : QObject(parent), m_backend(std::move(backend)) {}

PreviewPlayer::~PreviewPlayer() = default;

// ---- observed values -------------------------------------------------------------------------------------

void PreviewPlayer::setTime(double time) {
    if (m_time == time) return;
    m_time = time;
    emit timeChanged();
}

void PreviewPlayer::setDuration(double duration) {
    if (m_duration == duration) return;
    m_duration = duration;
    emit durationChanged();
}

void PreviewPlayer::setPlaying(bool playing) {
    if (m_isPlaying == playing) return;
    m_isPlaying = playing;
    emit isPlayingChanged();
}

void PreviewPlayer::setReady(bool ready) {
    if (m_isReady == ready) return;
    m_isReady = ready;
    emit isReadyChanged();
}

void PreviewPlayer::setErrorMessage(const std::optional<QString>& message) {
    if (m_errorMessage == message) return;
    m_errorMessage = message;
    emit errorMessageChanged();
}

void PreviewPlayer::setPoster(const QImage& image) {
    const bool same = sameImage(m_poster, image);
    m_poster = image;
    if (!same) emit posterChanged();
}

void PreviewPlayer::setScrubImage(const QImage& image) {
    const bool same = sameImage(m_scrubImage, image);
    m_scrubImage = image;
    if (!same) emit scrubImageChanged();
}

void PreviewPlayer::setReframe(const QImage& image, int fadeMs, bool easeIn) {
    const bool same = sameImage(m_reframe, image);
    m_reframe = image;
    if (same) return;
    m_reframeFadeMs = fadeMs;
    m_reframeFadeEasesIn = easeIn;
    emit reframeChanged();
}

void PreviewPlayer::setMoveFrame(const QImage& image) {
    const bool same = sameImage(m_moveFrame, image);
    m_moveFrame = image;
    if (!same) emit moveFrameChanged();
}

void PreviewPlayer::later(std::function<void()> call) {
    QMetaObject::invokeMethod(this, std::move(call), Qt::QueuedConnection);
}

// ---- loading ---------------------------------------------------------------------------------------------

void PreviewPlayer::load(const CadrionProject& project) {
    const int g = ++m_loadGeneration;
    const QSize size = previewSize(project);
    auto box = std::make_shared<RenderBox>(project);

    m_requestedProject = project;
    m_loadingSize = size;
    m_loadingBox = box;
    setErrorMessage(std::nullopt);
    setReady(false);
    endMove(false);
    m_still.reset();
    setMoveFrame({});
    m_backend->pause();

    makePoster(project, g);

    QPointer<PreviewPlayer> self(this);
    m_backend->build(
        project, box, kFrameRate, size, [self, g, project, box, size](PreviewBackend::Built built) {
            if (!self || g != self->m_loadGeneration) return;
            if (!built.ok()) {
                self->m_loadingSize.reset();
                self->m_loadingBox.reset();
                self->fail();
                return;
            }
            const int item = self->m_backend->replaceItem(std::move(*built.value));
            self->m_box = box;
            self->m_renderSize = size;
            self->setDuration(project.editedDuration());
            const double t =
                std::min(std::max(self->m_time, 0.0), std::max(0.0, self->m_duration - kEndMargin));
            self->installObservers(item);
            self->m_backend->seek(t, [self, g, item, t] {
                if (!self || g != self->m_loadGeneration) return;
                self->m_loadingSize.reset();
                self->m_loadingBox.reset();
                if (self->m_backend->itemFailed(item)) {
                    self->fail();
                    return;
                }
                self->setTime(t);
                self->setErrorMessage(std::nullopt);
                self->setReady(true);
                if (self->m_isPlaying) self->m_backend->play();
                if (!self->m_reframe.isNull())
                    self->m_backend->after(0.08, [self] {
                        if (self) self->setReframe({}, 350, false);
                    });
            });
        });
}

void PreviewPlayer::installObservers(int item) {
    const int g = m_loadGeneration;
    QPointer<PreviewPlayer> self(this);
    m_backend->observeStatus(item, [self, g, item](bool failed) {
        if (!self || g != self->m_loadGeneration) return;
        if (failed && self->m_backend->currentItem() == item) self->fail();
    });
    if (m_timeObserver) m_backend->removeObserver(*m_timeObserver);
    m_timeObserver = m_backend->addPeriodicObserver(kObserverInterval, [self, g](double t) {
        if (!self || g != self->m_loadGeneration) return;
        if (!self->m_isPlaying || !std::isfinite(t)) return;
        self->setTime(std::clamp(t, 0.0, std::max(0.0, self->m_duration)));
    });
    m_backend->observeEnd(item, [self, g] {
        if (!self || g != self->m_loadGeneration) return;
        self->setTime(self->m_duration);
        self->setPlaying(false);
    });
}

void PreviewPlayer::fail() {
    setReframe({});
    m_backend->pause();
    setPlaying(false);
    endMove(true);
    setReady(false);
    setErrorMessage(failureText());
}

void PreviewPlayer::makePoster(const CadrionProject& project, int generation) {
    QPointer<PreviewPlayer> self(this);
    m_backend->renderPoster(project, [self, generation](QImage image) {
        if (!self || generation != self->m_loadGeneration || image.isNull()) return;
        self->setPoster(image);
    });
}

// ---- edits
// -------------------------------------------------------------------------------------------------

void PreviewPlayer::update(const CadrionProject& project, bool crossfade) {
    m_requestedProject = project;
    if (m_box) m_box->setProject(project);
    if (m_loadingBox) m_loadingBox->setProject(project);

    const QSize size = previewSize(project);
    const QSize canvas = m_loadingSize ? *m_loadingSize : m_renderSize;
    if (size != canvas) {
        if (m_reframe.isNull()) {
            const QImage frame = currentFrame();
            setReframe(frame.isNull() ? m_poster : frame);
        }
        QPointer<PreviewPlayer> self(this);
        later([self, project] {
            if (self) self->load(project);
        });
        return;
    }
    if (crossfade && m_isReady && m_reframe.isNull()) {
        const QImage frame = currentFrame();
        if (!frame.isNull()) {
            setReframe(frame);
            fadeReframe();
        }
    }
    if (m_isReady && !m_isPlaying) redraw();
}

void PreviewPlayer::fadeReframe() {
    QPointer<PreviewPlayer> self(this);
    m_backend->after(0.09, [self] {
        if (self) self->setReframe({}, 450, true);
    });
}

// ---- transport
// -----------------------------------------------------------------------------------------------

void PreviewPlayer::play() {
    if (!m_isReady || m_errorMessage) return;
    clearStill();
    if (m_duration > 0 && m_time >= m_duration - kEndMargin) seek(0);
    m_backend->play();
    setPlaying(true);
}

void PreviewPlayer::togglePlay() {
    if (m_isPlaying) {
        m_backend->pause();
        setPlaying(false);
        endMove(true);
    } else {
        play();
    }
}

void PreviewPlayer::seek(double time) {
    endMove(false);
    clearStill();
    double target = std::isfinite(time) ? time : 0;
    target = std::min(std::max(target, 0.0), std::max(0.0, m_duration));
    setTime(target);
    m_backend->seek(target);
}

QImage PreviewPlayer::currentFrame() const {
    if (!m_backend->currentItem()) return {};
    return m_backend->currentFrame();
}

void PreviewPlayer::redraw() {
    if (m_backend->currentItem()) m_backend->redraw();
}

// ---- scrubbing
// -------------------------------------------------------------------------------------------------

void PreviewPlayer::scrub(const QString& path, const CadrionProject& project, double sourceTime,
                          double time) {
    m_scrubNext = ScrubRequest{sourceTime, time, project};
    if (m_scrubBusy) return;
    if (!m_scrubSource || m_scrubPath != path) {
        m_scrubSource = m_backend->makeScrubSource(path);
        m_scrubPath = path;
    }
    m_scrubBusy = true;
    QPointer<PreviewPlayer> self(this);
    later([self, source = m_scrubSource] {
        if (self) self->runScrubs(source);
    });
}

void PreviewPlayer::runScrubs(std::shared_ptr<PreviewBackend::ScrubSource> source) {
    if (!m_scrubNext) {
        m_scrubBusy = false;
        return;
    }
    const ScrubRequest request = std::move(*m_scrubNext);
    m_scrubNext.reset();
    QPointer<PreviewPlayer> self(this);
    m_backend->renderScrub(source, std::max(0.0, request.source), request.time, request.project,
                           [self, source, g = m_scrubGeneration](QImage image) {
                               if (!self) return;
                               if (!image.isNull() && g == self->m_scrubGeneration) self->setScrubImage(image);
                               self->runScrubs(source);
                           });
}

void PreviewPlayer::endScrub() {
    ++m_scrubGeneration;
    m_scrubNext.reset();
    if (!m_scrubImage.isNull()) setScrubImage({});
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
    if (!m_isReady || !m_box) {
        update(project, false);
        return;
    }
    if (!m_isPlaying && !m_moving) {
        playStillMove(project, still);
        return;
    }
    playPlayingMove(project, playing);
}

void PreviewPlayer::playPlayingMove(const CadrionProject& project, const MoveBuilder& builder) {
    const int g = ++m_duoMoves;
    double t = m_backend->currentTime();
    if (!std::isfinite(t)) t = m_time;
    t = std::min(std::max(t, 0.0), m_duration);
    const double limit = std::max(0.0, m_duration - kMoveDuration - 0.1);
    const double start = std::floor(std::min(t, limit) * 60) / 60;

    const std::optional<PreviewMove> running = m_moving ? m_box->snapshot().move : std::nullopt;
    PreviewMove move = builder(running, t);
    if (auto* turn = std::get_if<TurnMove>(&move))
        turn->start = start;
    else
        std::get<DuoPreviewMove>(move).start = start;

    {
        std::lock_guard lock(m_box->lock);
        m_box->value = project;
        m_box->move = move;
    }
    if (m_loadingBox) m_loadingBox->setProject(project);
    m_requestedProject = project;
    removeMoveObserver();
    const double end = start + kMoveDuration + 0.05;
    m_moving = Moving{g, end};

    setTime(start);
    m_backend->seek(start);
    m_backend->play();
    setPlaying(true);

    QPointer<PreviewPlayer> self(this);
    m_moveObserver = m_backend->addBoundaryObserver(end, [self, g] {
        if (self) self->finishMove(g);
    });
    m_backend->after(kMoveFallback, [self, g] {
        if (self) self->finishMove(g);
    });
}

void PreviewPlayer::finishMove(int generation) {
    if (!m_moving || m_moving->generation != generation) return;
    const double t = m_backend->currentTime();
    endMove(t < m_moving->end);
}

void PreviewPlayer::removeMoveObserver() {
    if (m_moveObserver) m_backend->removeObserver(*m_moveObserver);
    m_moveObserver.reset();
}

void PreviewPlayer::endMove(bool redrawFrame) {
    removeMoveObserver();
    if (!m_moving) return;
    m_moving.reset();
    if (m_box) m_box->setMove(std::nullopt);
    if (m_loadingBox) m_loadingBox->setMove(std::nullopt);
    if (redrawFrame && m_isReady && !m_isPlaying) redraw();
}

void PreviewPlayer::playStillMove(const CadrionProject& project, const MoveBuilder& builder) {
    if (!m_box) return;
    const double now = m_backend->hostTime();
    std::optional<SourcePictures> sources;
    if (m_still)
        sources = SourcePictures{m_still->source, m_still->cover, m_still->time};
    else
        sources = m_box->lastSource();
    if (!sources) {
        update(project, false);
        return;
    }
    const int g = ++m_duoMoves;
    const std::optional<PreviewMove> running =
        m_still ? std::optional<PreviewMove>(m_still->move) : std::nullopt;
    m_still = Still{g, builder(running, now), now, sources->main, sources->cover, sources->time};

    m_requestedProject = project;
    if (m_loadingBox) m_loadingBox->setProject(project);
    {
        std::lock_guard lock(m_box->lock);
        m_box->value = project;
        m_box->move.reset();
    }
    QPointer<PreviewPlayer> self(this);
    later([self, g, project, size = m_renderSize] {
        if (self) self->runStillMove(g, project, size);
    });
}

void PreviewPlayer::runStillMove(int generation, const CadrionProject& project, QSize size) {
    if (!m_still || m_still->generation != generation) return;
    const double frameStart = m_backend->hostTime();
    const CadrionProject& drawn = m_requestedProject ? *m_requestedProject : project;
    // Drawn at the still frame's own time, the re-based move shows how far it has come since it began.
    const PreviewMove move = shifted(m_still->move, m_still->time - frameStart);
    QPointer<PreviewPlayer> self(this);
    m_backend->renderStill(SourcePictures{m_still->source, m_still->cover, m_still->time}, m_still->time,
                           size, drawn, move, [self, generation, frameStart, project, size](QImage image) {
                               if (!self || !self->m_still || self->m_still->generation != generation) return;
                               if (!image.isNull()) self->setMoveFrame(image);
                               if (frameStart - self->m_still->began >= kStillMoveLength) {
                                   self->endStillMove(generation);
                                   return;
                               }
                               const double spent = self->m_backend->hostTime() - frameStart;
                               auto next = [self, generation, project, size] {
                                   if (self) self->runStillMove(generation, project, size);
                               };
                               if (spent < 1.0 / 60)
                                   self->m_backend->after(1.0 / 60 - spent, next);
                               else
                                   self->later(next);
                           });
}

void PreviewPlayer::endStillMove(int generation) {
    if (!m_still || m_still->generation != generation) return;
    // The box holds the new project and no move: the player's own frame shows the final state.
    redraw();
    QPointer<PreviewPlayer> self(this);
    m_backend->after(kStillLinger, [self, generation] {
        if (!self || !self->m_still || self->m_still->generation != generation) return;
        self->m_still.reset();
        self->setMoveFrame({});
    });
}

void PreviewPlayer::clearStill() {
    if (!m_still) return;
    m_still.reset();
    setMoveFrame({});
    if (m_isReady && !m_isPlaying) redraw();
}

} // namespace brisma
