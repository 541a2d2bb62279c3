#include "Cadrion/media/Player.h"

#include "Cadrion/media/CompositionAudioReader.h"
#include "Cadrion/media/FreeMemory.h"
#include "Cadrion/media/PlaybackClock.h"
#include "Cadrion/media/VideoCompositionReader.h"

#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <thread>

namespace brisma {

using Clock = std::chrono::steady_clock;

namespace {

// Frame threads hold back a decoder's output until as many pictures as there are threads have gone in, so
// reading on decodes that many pictures past the one wanted. A seek's chain of pictures comes no sooner on
// more than six, which still decode a phone's screen several times faster than it plays.
constexpr int kDecoderThreads = 6;

// How long the player rests after a seek before its decoders catch up to read on.
constexpr std::chrono::milliseconds kRestBeforeReadingOn(60);

double secondsBetween(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

double hostSeconds() {
    return std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
}

// An item without a video composition shows its first video track upright at its own size.
VideoComposition plainVideo(const Composition& composition) {
    return VideoComposition::withFilterHandler(composition, [](VideoCompositionFilterRequest& request) {
        if (request.sourceImage().isNull())
            request.finishWithError(QStringLiteral("The video has no picture here."));
        else
            request.finish(request.sourceImage());
    });
}

} // namespace

// ---- PlayerItem ---------------------------------------------------------------------------------------

PlayerItem::PlayerItem(Composition composition) : composition_(std::move(composition)) {}

void PlayerItem::setVideoComposition(VideoComposition video) {
    video_ = std::move(video);
}

PlayerItemStatus PlayerItem::status() const {
    std::lock_guard lock(mutex_);
    return status_;
}

QString PlayerItem::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

void PlayerItem::setStatus(PlayerItemStatus status, const QString& error) {
    std::lock_guard lock(mutex_);
    status_ = status;
    error_ = error;
}

// ---- the playback thread ------------------------------------------------------------------------------

struct Player::Engine {
    using Completion = std::function<void(bool)>;
    using Lock = std::unique_lock<std::mutex>;
    struct SeekCommand {
        MediaTime time;
        std::vector<Completion> completions;
    };

    std::function<void(std::function<void(Player*)>)> post; // onto the player's thread
    std::unique_ptr<AudioOutput> output;
    int framesInFlight = 4;
    double closeDecodersAfter = 1.5;

    std::mutex m;
    std::condition_variable cv;
    // Commands, under m.
    bool quit = false;
    bool itemPending = false;
    PlayerItemPtr pendingItem;
    std::optional<SeekCommand> seekCommand;
    bool recomposeCommand = false;
    bool wantPlay = false;
    // What is shown and the clock, under m.
    PlayerItemPtr guiItem;
    QImage frame;
    MediaTime frameTime;
    MediaTime position = MediaTime::zero();
    double durationSeconds = 0;
    bool running = false;
    PlaybackClock clock;
    Statistics stats;
    Holdings holdings;

    std::atomic<bool> muted{false};
    std::atomic<bool> framePosted{false};

    // The playback thread's own.
    PlayerItemPtr item;
    std::unique_ptr<VideoCompositionReader> reader;
    MediaTime frameDuration = MediaTime(1, 30);
    std::optional<ComposedFrame> upcoming; // read ahead, waiting for its time
    bool endReached = false;
    bool firstFrameSeen = false;
    std::mutex audioMutex; // the sound reader is read on the output's thread
    std::unique_ptr<CompositionAudioReader> audio;
    bool soundOn = false;
    bool decodersUsed = false; // since they were last closed
    // Catching up after falling behind.
    Clock::time_point lastShown;
    std::optional<double> skipFrom; // the clock when reading skipped ahead
    double skipLead = 4.0 / 60;     // how far ahead of the clock reading resumes

    std::thread thread;

    // The media time now (callers hold m).
    double clockSeconds(Clock::time_point now) {
        return running ? clock.seconds(now, durationSeconds) : position.seconds();
    }
    // A pause or seek from the GUI stops the clock at once (running false) before this thread sees it.
    bool interrupted() const {
        return quit || itemPending || seekCommand || recomposeCommand || !wantPlay || !running;
    }

    void postFrame() {
        if (framePosted.exchange(true)) return;
        post([this](Player* p) {
            framePosted = false;
            emit p->frameChanged();
        });
    }
    void show(const ComposedFrame& f) {
        frame = f.image;
        frameTime = f.time;
        postFrame();
    }

    // ---- sound ----
    void stopSound() {
        if (output && soundOn) output->stop();
        soundOn = false;
    }
    void stopSoundUnlocked(Lock& lock) {
        lock.unlock();
        stopSound();
        lock.lock();
    }
    bool startSound(const MediaTime& at) {
        stopSound();
        if (!output) return false;
        {
            std::lock_guard lock(audioMutex);
            if (!audio) return false;
            audio->seek(at);
        }
        const AudioFormat format = audio->format();
        soundOn = output->start(format, [this](float* out, int64_t frames) -> int64_t {
            std::lock_guard lock(audioMutex);
            if (!audio) return 0;
            const int64_t got = audio->read(out, frames);
            if (muted.load()) std::fill(out, out + got * audio->format().channels, 0.0f);
            return got;
        });
        return soundOn;
    }

    // ---- reading ----
    void prepare(const PlayerItemPtr& next) {
        upcoming.reset();
        reader.reset();
        {
            std::lock_guard lock(audioMutex);
            audio.reset();
        }
        item = next;
        endReached = false;
        firstFrameSeen = false;
        if (!item) return;
        VideoComposition video =
            item->videoComposition() ? *item->videoComposition() : plainVideo(item->composition());
        frameDuration = video.frameDuration.isValid() && video.frameDuration > MediaTime::zero()
                            ? video.frameDuration
                            : MediaTime(1, 30);
        VideoCompositionReaderOptions options;
        options.framesInFlight = framesInFlight;
        options.decoderThreads = kDecoderThreads;
        options.keptSourceBytes = kKeptSourceBytes;
        reader = std::make_unique<VideoCompositionReader>(item->composition(), std::move(video), options);
        QString error = reader->error();
        if (error.isEmpty() && reader->frameCount() == 0) error = QStringLiteral("The video has no frames.");
        if (!error.isEmpty()) {
            reader.reset();
            fail(error);
            return;
        }
        if (!item->composition().tracks(MediaType::Audio).empty()) {
            auto sound = std::make_unique<CompositionAudioReader>(item->composition());
            if (sound->hasAudio()) {
                std::lock_guard lock(audioMutex);
                audio = std::move(sound);
            }
        }
        item->setStatus(PlayerItemStatus::ReadyToPlay, {});
        postStatus(item);
    }
    void fail(const QString& error) {
        if (!item || item->status() == PlayerItemStatus::Failed) return;
        item->setStatus(PlayerItemStatus::Failed, error);
        postStatus(item);
    }
    void postStatus(const PlayerItemPtr& which) {
        post([which](Player* p) { emit p->statusChanged(which.get()); });
    }
    // A composed frame of the item; a failure of its first frame fails the item.
    void checkFrame(const ComposedFrame& f) {
        if (f.isValid()) {
            firstFrameSeen = true;
        } else if (!f.cancelled && !firstFrameSeen) {
            fail(f.error.isEmpty() ? QStringLiteral("The video cannot be drawn.") : f.error);
        }
    }
    void readNext() {
        decodersUsed = true;
        upcoming = reader->next();
        if (!upcoming) endReached = true;
    }

    // The index on the frame grid of the frame shown at t.
    int64_t gridIndex(const MediaTime& t) const {
        // value·fd.timescale / (timescale·fd.value), rounded down.
        const __int128 num = __int128(t.value()) * frameDuration.timescale();
        const __int128 den = __int128(t.timescale()) * frameDuration.value();
        return den > 0 && num > 0 ? int64_t(num / den) : 0;
    }
    // At rest: the decoders close and their memory goes back to the system. The frame read ahead goes
    // too (its successors would need a decoder at once); reading resumes after the frame on show, so the
    // next play composes its first frame, reopening the decoders, before its clock starts.
    void closeDecoders(const MediaTime& shown) {
        decodersUsed = false;
        if (!reader) return;
        if (!endReached) {
            upcoming.reset();
            reader->seek(reader->frameTime(gridIndex(shown) + 1));
        }
        reader->closeDecoders();
        returnFreeMemory();
    }
    void noteHoldings(Lock&) {
        holdings.decoders = reader ? reader->openDecoderCount() : 0;
        holdings.keptBytes = reader ? reader->keptBytes() : 0;
    }

    // The frame of exactly t; afterwards reading goes on with the frames after t.
    std::optional<ComposedFrame> seekFrame(MediaTime t) {
        upcoming.reset();
        endReached = false;
        if (!reader) return std::nullopt;
        const int64_t count = reader->frameCount();
        const MediaTime last = reader->frameTime(count - 1);
        if (t >= last) t = last;
        if (t < MediaTime::zero()) t = MediaTime::zero();
        const int64_t k = gridIndex(t);
        decodersUsed = true;
        // One request for the frame itself (a sequential read would decode the frames in flight after it
        // first); reading goes on from the next frame of the grid, forward from where the decoders stand.
        std::optional<ComposedFrame> f = reader->frameAt(t);
        reader->seek(reader->frameTime(k + 1));
        if (f) {
            checkFrame(*f);
            f->time = t;
        }
        return f;
    }

    // ---- the loop and one handler per command; each is entered and left holding m ----
    void run();
    bool waitForWork(Lock& lock);
    void replaceItem(Lock& lock);
    void runSeek(Lock& lock);
    void runRecompose(Lock& lock);
    void readOnAtRest(Lock& lock);
    void startPlaying(Lock& lock);
    void endAtOnce();
    void playStep(Lock& lock);
    void playToEnd(Lock& lock);
    bool waitUntil(Lock& lock, double due);
    void presentUpcoming(Lock& lock);
    void skipAhead(Lock& lock, double now, double due, double slot);
    void shutDown(Lock& lock);
};

void Player::Engine::run() {
    Lock lock(m);
    while (waitForWork(lock)) {
        if (itemPending)
            replaceItem(lock);
        else if (seekCommand)
            runSeek(lock);
        else if (recomposeCommand)
            runRecompose(lock);
        else if (wantPlay && !running)
            startPlaying(lock);
        else if (running)
            playStep(lock);
    }
    shutDown(lock);
}

// Sleeps until there is something to do; false when the player is going. Resting long enough closes the
// decoders.
bool Player::Engine::waitForWork(Lock& lock) {
    if (!running && soundOn) stopSoundUnlocked(lock);
    noteHoldings(lock);
    const auto work = [&] {
        return quit || itemPending || seekCommand || recomposeCommand || wantPlay || running;
    };
    if (decodersUsed && !work() &&
        !cv.wait_for(lock, std::chrono::duration<double>(closeDecodersAfter), work)) {
        const MediaTime shown = frameTime.isValid() ? frameTime : position;
        lock.unlock();
        closeDecoders(shown);
        lock.lock();
        noteHoldings(lock);
    }
    cv.wait(lock, work);
    return !quit;
}

void Player::Engine::replaceItem(Lock& lock) {
    PlayerItemPtr next = std::move(pendingItem);
    itemPending = false;
    recomposeCommand = false;
    running = false;
    position = MediaTime::zero();
    frame = QImage();
    frameTime = MediaTime::invalid();
    durationSeconds = next ? std::max(0.0, next->duration().seconds()) : 0;
    lock.unlock();
    stopSound();
    prepare(next);
    returnFreeMemory(); // what the last item's decoders and pictures held
    lock.lock();
    noteHoldings(lock);
    postFrame();
    if (!seekCommand && reader) seekCommand = SeekCommand{MediaTime::zero(), {}};
}

void Player::Engine::runSeek(Lock& lock) {
    SeekCommand command = std::move(*seekCommand);
    seekCommand.reset();
    recomposeCommand = false; // the seek composes everything anew
    running = false;
    MediaTime t = command.time.isValid() ? command.time : MediaTime::zero();
    t = MediaTime::max(MediaTime::zero(), MediaTime::min(t, item ? item->duration() : MediaTime::zero()));
    position = t;
    lock.unlock();
    stopSound();
    std::optional<ComposedFrame> f = seekFrame(t);
    lock.lock();
    const bool superseded = seekCommand.has_value() || itemPending;
    if (!superseded && f && f->isValid()) show(*f);
    post([completions = std::move(command.completions), finished = !superseded](Player* p) {
        for (const Completion& done : completions)
            if (done) done(finished);
        p->jumped();
    });
    if (!superseded) readOnAtRest(lock);
}

// Reading starts again at the frame after the one due now; the kept source pictures feed the frames that
// were in flight, and the decoders read on from where they stand.
void Player::Engine::runRecompose(Lock& lock) {
    recomposeCommand = false;
    if (!reader) return;
    const MediaTime from = running ? MediaTime::fromSeconds(clockSeconds(Clock::now())) : position;
    lock.unlock();
    upcoming.reset();
    endReached = false;
    reader->seek(reader->frameTime(gridIndex(from) + 1));
    lock.lock();
}

// The seek decoded nothing past its frame and the next; at rest the decoders catch up again, so that steps
// or playing that follow need no second decode from the key frame. Commands in quick succession (a scrub,
// a step at once) come first: catching up waits for a moment of rest, and any seek or item stops it.
void Player::Engine::readOnAtRest(Lock& lock) {
    if (!reader) return;
    if (cv.wait_for(lock, kRestBeforeReadingOn, [&] { return quit || itemPending || seekCommand || wantPlay; }))
        return;
    lock.unlock();
    reader->prepareToReadOn([this] {
        std::lock_guard commands(m);
        return quit || itemPending || seekCommand.has_value();
    });
    lock.lock();
}

void Player::Engine::startPlaying(Lock& lock) {
    if (!reader || endReached || (!upcoming && position.seconds() >= durationSeconds)) {
        endAtOnce();
        return;
    }
    lock.unlock();
    // Preroll: the first frame after the shown one is composed before the clock starts.
    if (!upcoming) readNext();
    const bool sound = startSound(position);
    lock.lock();
    if (quit || itemPending || seekCommand || !wantPlay) {
        if (sound) stopSoundUnlocked(lock);
        return;
    }
    running = true;
    lastShown = Clock::now();
    skipFrom.reset();
    clock.start(position.seconds(), sound ? output.get() : nullptr);
    post([](Player* p) { p->jumped(); });
}

// Nothing left to play: the end comes again at once.
void Player::Engine::endAtOnce() {
    wantPlay = false;
    PlayerItemPtr ended = item;
    post([ended](Player* p) {
        emit p->rateChanged();
        if (ended) emit p->didPlayToEnd(ended.get());
    });
}

void Player::Engine::playStep(Lock& lock) {
    if (!upcoming && !endReached) {
        lock.unlock();
        readNext();
        lock.lock();
    } else if (!upcoming) {
        playToEnd(lock);
    } else {
        presentUpcoming(lock);
    }
}

// After the last frame: the end comes when the clock reaches the item's end.
void Player::Engine::playToEnd(Lock& lock) {
    while (!interrupted() && clockSeconds(Clock::now()) < durationSeconds)
        cv.wait_for(lock, std::chrono::milliseconds(2));
    if (interrupted()) return;
    position = MediaTime::fromSeconds(durationSeconds);
    if (item) position = item->duration();
    running = false;
    wantPlay = false;
    stopSoundUnlocked(lock);
    PlayerItemPtr ended = item;
    post([ended](Player* p) {
        emit p->rateChanged();
        p->jumped();
        if (ended) emit p->didPlayToEnd(ended.get());
    });
}

// Waits for the clock to reach `due`; false when a command came first.
bool Player::Engine::waitUntil(Lock& lock, double due) {
    while (!interrupted() && clockSeconds(Clock::now()) < due) {
        if (clock.usesDevice()) {
            cv.wait_for(lock, std::chrono::milliseconds(1));
        } else {
            const double left = due - clockSeconds(Clock::now());
            cv.wait_for(lock, std::chrono::duration<double>(std::max(0.0, left)));
        }
    }
    return !interrupted();
}

void Player::Engine::presentUpcoming(Lock& lock) {
    const double due = upcoming->time.seconds();
    if (!waitUntil(lock, due)) return;
    const double now = clockSeconds(Clock::now());
    const double slot = frameDuration.seconds();
    ComposedFrame f = std::move(*upcoming);
    upcoming.reset();
    checkFrame(f);
    if (skipFrom) {
        // The first frame after a skip tells how long the pipeline takes to refill: lead by that.
        skipLead = std::clamp((now - *skipFrom) * 1.25 + slot, 2 * slot, 1.0);
        skipFrom.reset();
    }
    // A frame is dropped once the one after it is due too (a frame a little late still beats a gap),
    // unless nothing was shown for a while: then the picture moves, late, rather than not at all.
    const bool starving = secondsBetween(lastShown, Clock::now()) > 0.1;
    if (!f.isValid() || (now >= due + 2 * slot && due + slot < durationSeconds && !starving)) {
        ++stats.dropped;
        if (now > due + 3 * slot) skipAhead(lock, now, due, slot);
        return;
    }
    if (now > due + slot / 2) ++stats.late;
    ++stats.presented;
    lastShown = Clock::now();
    show(f);
}

// Far behind (a busy machine): the frames whose time has passed are not composed at all; reading goes on
// ahead of the clock, so the picture stays with the sound and the end.
void Player::Engine::skipAhead(Lock& lock, double now, double due, double slot) {
    const int64_t late = int64_t(std::llround(due / slot));
    const int64_t ahead = int64_t(std::ceil((now + skipLead) / slot));
    if (ahead <= late + 1 || ahead >= reader->frameCount()) return;
    stats.dropped += ahead - late - 1;
    skipFrom = now;
    lock.unlock();
    reader->seek(reader->frameTime(ahead));
    lock.lock();
}

void Player::Engine::shutDown(Lock& lock) {
    lock.unlock();
    stopSound();
    upcoming.reset();
    reader.reset();
    {
        std::lock_guard audioLock(audioMutex);
        audio.reset();
    }
    returnFreeMemory();
}

// ---- Player ---------------------------------------------------------------------------------------------

Player::Player(QObject* parent) : Player(Options{}, parent) {}

Player::Player(Options options, QObject* parent) : QObject(parent), d(std::make_shared<Engine>()) {
    mapLargeBlocksApart();
    d->framesInFlight = std::max(1, options.framesInFlight);
    d->closeDecodersAfter = std::max(0.0, options.closeDecodersAfter);
    if (!options.silent) d->output = options.audioOutput ? options.audioOutput() : makeDeviceAudioOutput();
    d->post = [this](std::function<void(Player*)> call) {
        QMetaObject::invokeMethod(
            this, [this, call = std::move(call)] { call(this); }, Qt::QueuedConnection);
    };
    ticker_ = new QTimer(this);
    ticker_->setTimerType(Qt::PreciseTimer);
    ticker_->setInterval(4);
    connect(ticker_, &QTimer::timeout, this, &Player::tick);
    connect(this, &Player::rateChanged, this, [this] {
        if (rate() > 0)
            ticker_->start();
        else
            ticker_->stop();
    });
    d->thread = std::thread([engine = d.get()] { engine->run(); });
}

Player::~Player() {
    {
        std::lock_guard lock(d->m);
        d->quit = true;
    }
    d->cv.notify_all();
    if (d->thread.joinable()) d->thread.join();
    d->output.reset();
}

void Player::replaceCurrentItem(PlayerItemPtr item) {
    std::vector<Engine::Completion> dropped;
    {
        std::lock_guard lock(d->m);
        if (d->seekCommand) dropped = std::move(d->seekCommand->completions);
        d->seekCommand.reset();
        d->pendingItem = item;
        d->itemPending = true;
        d->guiItem = std::move(item);
        d->position = MediaTime::zero();
        d->running = false;
    }
    d->cv.notify_all();
    for (const auto& done : dropped)
        if (done) done(false);
}

PlayerItemPtr Player::currentItem() const {
    std::lock_guard lock(d->m);
    return d->guiItem;
}

void Player::play() {
    bool changed;
    {
        std::lock_guard lock(d->m);
        changed = !d->wantPlay;
        d->wantPlay = true;
    }
    d->cv.notify_all();
    if (changed) emit rateChanged();
}

void Player::pause() {
    bool changed;
    {
        std::lock_guard lock(d->m);
        changed = d->wantPlay;
        if (d->running) d->position = MediaTime::fromSeconds(d->clockSeconds(Clock::now()));
        d->running = false;
        d->wantPlay = false;
    }
    d->cv.notify_all();
    if (changed) {
        emit rateChanged();
        jumped();
    }
}

double Player::rate() const {
    std::lock_guard lock(d->m);
    return d->wantPlay ? 1.0 : 0.0;
}

MediaTime Player::currentTime() const {
    std::lock_guard lock(d->m);
    if (!d->running) return d->position;
    return MediaTime::fromSeconds(d->clockSeconds(Clock::now()));
}

void Player::seek(const MediaTime& time, std::function<void(bool)> completion) {
    std::vector<Engine::Completion> superseded;
    {
        std::lock_guard lock(d->m);
        if (!d->guiItem) {
            superseded.push_back(std::move(completion));
        } else {
            if (d->seekCommand) superseded = std::move(d->seekCommand->completions);
            d->seekCommand = Engine::SeekCommand{time, {}};
            if (completion) d->seekCommand->completions.push_back(std::move(completion));
            const MediaTime target = time.isValid() ? time : MediaTime::zero();
            d->position = MediaTime::max(MediaTime::zero(), MediaTime::min(target, d->guiItem->duration()));
            d->running = false;
        }
    }
    d->cv.notify_all();
    for (const auto& done : superseded)
        if (done) done(false);
}

void Player::redraw() {
    if (currentItem()) seek(currentTime());
}

void Player::recompose() {
    bool playing;
    {
        std::lock_guard lock(d->m);
        if (!d->guiItem) return;
        playing = d->wantPlay;
        if (playing) d->recomposeCommand = true;
    }
    if (playing)
        d->cv.notify_all();
    else
        redraw();
}

void Player::setMuted(bool muted) {
    d->muted = muted;
}

bool Player::isMuted() const {
    return d->muted.load();
}

Player::ObserverToken Player::addPeriodicTimeObserver(const MediaTime& interval,
                                                      std::function<void(MediaTime)> handler) {
    return observers_.addPeriodic(interval, std::move(handler), hostSeconds());
}

Player::ObserverToken Player::addBoundaryTimeObserver(std::vector<MediaTime> times,
                                                      std::function<void()> handler) {
    return observers_.addBoundary(std::move(times), std::move(handler), currentTime());
}

void Player::removeTimeObserver(ObserverToken token) {
    observers_.remove(token);
}

void Player::tick() {
    observers_.tick(currentTime(), hostSeconds());
}

void Player::jumped() {
    observers_.jumped(currentTime(), hostSeconds());
}

QImage Player::currentFrame(MediaTime* time) const {
    std::lock_guard lock(d->m);
    if (time) *time = d->frameTime;
    return d->frame;
}

Player::Statistics Player::statistics() const {
    std::lock_guard lock(d->m);
    return d->stats;
}

void Player::resetStatistics() {
    std::lock_guard lock(d->m);
    d->stats = {};
}

Player::Holdings Player::holdings() const {
    std::lock_guard lock(d->m);
    return d->holdings;
}

bool Player::usesAudioClock() const {
    std::lock_guard lock(d->m);
    return d->running && d->clock.usesDevice();
}

} // namespace brisma
