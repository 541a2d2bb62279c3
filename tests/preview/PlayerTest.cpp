// The media layer's real-time player on movies made at test time.

#include "Cadrion/media/Player.h"

#include "Cadrion/media/Asset.h"
#include "media/MovieFixtures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <gtest/gtest.h>
#include <thread>

namespace brisma {
namespace {

using namespace brisma::test;

// Takes the sound at the pace of a device and keeps it.
struct Recording {
    std::mutex mutex;
    std::vector<float> samples;
    int channels = 2;
    std::atomic<int> starts{0};
};

// Stands in for a sound device: a thread of its own pulls 10 ms of sound at a time, and
// playedSeconds() reports how much it has taken.
class RecordingOutput final : public AudioOutput {
public:
    explicit RecordingOutput(std::shared_ptr<Recording> recording) : recording_(std::move(recording)) {}
    // A std::thread that is still joinable when destroyed ends the program, so the thread is
    // joined first.
    ~RecordingOutput() override { stop(); }

    bool start(const AudioFormat& format, Pull pull) override {
        // Joins the thread of an earlier start, since assigning to a joinable std::thread would
        // end the program too.
        stop();
        recording_->channels = format.channels;
        ++recording_->starts;
        running_ = true;
        played_ = 0;
        thread_ = std::thread([this, format, pull = std::move(pull)] {
            // Frames in 10 ms: at 48000 Hz that is 480, or 960 floats for two channels.
            const int chunk = format.sampleRate / 100;
            std::vector<float> buffer(size_t(chunk * format.channels));
            int64_t frames = 0;
            QElapsedTimer clock;
            clock.start();
            while (running_) {
                const int64_t got = pull(buffer.data(), chunk);
                {
                    // The lock covers only the copy, not the pull, so a test reading the samples
                    // does not hold up the player's mixing.
                    std::lock_guard lock(recording_->mutex);
                    recording_->samples.insert(recording_->samples.end(), buffer.begin(),
                                                buffer.begin() + got * format.channels);
                }
                // Counts the whole chunk even when the pull gave fewer frames, so the device's
                // time goes on while the source runs short.
                frames += chunk;
                played_ = double(frames) / format.sampleRate;
                // Worked out from all frames so far rather than per chunk, so delays do not add
                // up: after two chunks the thread is due at about 20 ms, however long each pull
                // took.
                const qint64 due = qint64(played_ * 1000);
                if (due > clock.elapsed()) QThread::msleep(ulong(due - clock.elapsed()));
            }
        });
        return true;
    }
    // Clears the flag before joining, as the loop ends only by it. Once this returns, pull is not
    // called again. It does nothing when no thread runs.
    void stop() override {
        running_ = false;
        if (thread_.joinable()) thread_.join();
    }
    double playedSeconds() const override { return played_.load(); }

private:
    std::shared_ptr<Recording> recording_;
    std::thread thread_;
    std::atomic<bool> running_{false};
    std::atomic<double> played_{0};
};

// Keeps the event loop going while it waits, so that queued reports reach this thread. With a
// condition that is never true it serves as a pause of ms milliseconds during which events still
// arrive.
bool waitUntil(const std::function<bool()>& done, int ms = 10000) {
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > ms) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(1);
    }
    return true;
}

class PlayerTest : public ::testing::Test {
protected:
    // Rebuilds the movie as a composition, with each track laid at time zero so that picture and
    // sound start together. Gives a null item, with a failure recorded, when the file does not
    // load.
    PlayerItemPtr itemFor(const QString& path) {
        const AssetPtr asset = Asset::load(path);
        EXPECT_TRUE(asset);
        if (!asset) return {};
        Composition composition;
        for (const AssetTrack& track : asset->tracks()) {
            CompositionTrack& target = composition.addTrack(track.mediaType);
            target.setPreferredTransform(track.preferredTransform);
            EXPECT_TRUE(target.insertTimeRange(track.timeRange, asset, track.trackID, MediaTime::zero()));
        }
        return std::make_shared<PlayerItem>(std::move(composition));
    }

    // Installs the item and waits for its status to leave Unknown. A fatal assertion in a helper
    // ends the helper, not the test that called it.
    static void ready(Player& player, const PlayerItemPtr& item) {
        player.replaceCurrentItem(item);
        ASSERT_TRUE(waitUntil([&] { return item->status() != PlayerItemStatus::Unknown; }));
        ASSERT_EQ(item->status(), PlayerItemStatus::ReadyToPlay) << item->error().toStdString();
    }

    static void seekAndWait(Player& player, MediaTime t) {
        // Two flags, because a seek that was replaced also calls back, with false: done says that
        // the answer came, finished what it was.
        bool finished = false, done = false;
        player.seek(t, [&](bool f) {
            finished = f;
            done = true;
        });
        ASSERT_TRUE(waitUntil([&] { return done; }));
        EXPECT_TRUE(finished);
    }

    // For tests that need no sound; the others hand in a RecordingOutput through audioOutput.
    static Player::Options silent() {
        Player::Options options;
        options.silent = true;
        return options;
    }

    // Outlives the players, which are locals of the test bodies, so the movies are still there
    // while a player reads them.
    QTemporaryDir dir;
};

TEST_F(PlayerTest, ExactSeeksShowTheFrameOfTheirTime) {
    const QString path = makeMovie(dir.path(), QStringLiteral("count.mp4"), {.fps = 30, .seconds = 2});
    Player player(silent());
    const PlayerItemPtr item = itemFor(path);
    ready(player, item);
    const struct {
        MediaTime time;
        int frame;
    } cases[] = {
        {MediaTime(17, 30), 17}, {MediaTime(45, 30), 45},
        {MediaTime(0, 1), 0},    {MediaTime(35, 60), 17}, // between frames 17 and 18
        {MediaTime(2, 1), 59},                            // the end shows the last frame
        {MediaTime(10, 30), 10},                          // back again
    };
    for (const auto& c : cases) {
        seekAndWait(player, c.time);
        EXPECT_EQ(frameNumberOf(player.currentFrame()), c.frame) << c.time.toString().toStdString();
        // The time stays exactly as asked and is not rounded to the start of the frame: 35/60
        // remains 35/60 while frame 17 shows.
        EXPECT_EQ(player.currentTime(), c.time);
    }
    // A seek replaced by a newer one reports that it did not finish.
    std::vector<bool> results;
    player.seek(MediaTime(5, 30), [&](bool f) { results.push_back(f); });
    // Made before the event loop runs again, so the first seek is still under way. Its false must
    // arrive before the true of the second.
    player.seek(MediaTime(6, 30), [&](bool f) { results.push_back(f); });
    ASSERT_TRUE(waitUntil([&] { return results.size() == 2; }));
    EXPECT_EQ(results, (std::vector<bool>{false, true}));
    EXPECT_EQ(frameNumberOf(player.currentFrame()), 6);
}

// A seek decodes nothing past its frame; the decoders read on again at rest. A step at once, a step after
// resting, a seek that cuts that short and playing from a seek must all show the frames of their times.
TEST_F(PlayerTest, StepsAndPlayingAfterASeekGoOnFromItsFrame) {
    // A keyframe distance of 60 lets the whole 60-frame clip hang on its first frame, and B-frames
    // are stored out of display order. Reaching a frame then takes decoding the ones before it,
    // which makes wrong resuming visible.
    const QString path = makeMovie(dir.path(), QStringLiteral("steps.mp4"),
                                   {.fps = 30, .seconds = 2, .extraArgs = {"-g", "60", "-bf", "3"}});
    Player player(silent());
    const PlayerItemPtr item = itemFor(path);
    ready(player, item);
    seekAndWait(player, MediaTime(40, 30));
    seekAndWait(player, MediaTime(41, 30)); // at once
    EXPECT_EQ(frameNumberOf(player.currentFrame()), 41);
    // Sleeps without running events, which is enough for the player's own threads to come to rest.
    QThread::msleep(300);
    seekAndWait(player, MediaTime(42, 30)); // after resting
    EXPECT_EQ(frameNumberOf(player.currentFrame()), 42);
    // No callback and no wait, so that the next seek interrupts this one.
    player.seek(MediaTime(25, 30));
    seekAndWait(player, MediaTime(10, 30)); // back, while the decoders read on from 25
    EXPECT_EQ(frameNumberOf(player.currentFrame()), 10);

    std::vector<int> shown;
    QObject::connect(&player, &Player::frameChanged,
                     [&] { shown.push_back(frameNumberOf(player.currentFrame())); });
    player.play();
    ASSERT_TRUE(waitUntil([&] { return !shown.empty() && shown.back() >= 20; }));
    player.pause();
    ASSERT_FALSE(shown.empty());
    // Frame 10 is already on show, so playing should bring 11 first; up to 13 is accepted for a
    // machine that starts late.
    EXPECT_GT(shown.front(), 10);
    EXPECT_LE(shown.front(), 13) << "playing starts on from the frame sought";
    EXPECT_TRUE(std::is_sorted(shown.begin(), shown.end()));
}

// One second of 30 frames, with an observer for every frame and a boundary halfway at 0.5 s. The
// end must be reported once, stop the player and leave the last frame, 29, on show.
TEST_F(PlayerTest, PlaybackAdvancesWithTheClockAndEndsOnce) {
    const QString path = makeMovie(dir.path(), QStringLiteral("short.mp4"), {.fps = 30, .seconds = 1});
    Player player(silent());
    const PlayerItemPtr item = itemFor(path);
    ready(player, item);
    std::vector<double> times;
    player.addPeriodicTimeObserver(MediaTime(1, 30), [&](MediaTime t) { times.push_back(t.seconds()); });
    int ends = 0, crossings = 0;
    QObject::connect(&player, &Player::didPlayToEnd, [&](PlayerItem* ended) {
        EXPECT_EQ(ended, item.get());
        ++ends;
    });
    player.addBoundaryTimeObserver({MediaTime(1, 2)}, [&] { ++crossings; });
    player.play();
    EXPECT_EQ(player.rate(), 1);
    ASSERT_TRUE(waitUntil([&] { return ends > 0; }));
    // Gives a wrong second report 200 ms in which to arrive before the counts are compared.
    waitUntil([] { return false; }, 200); // no second end
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(crossings, 1);
    EXPECT_EQ(player.rate(), 0);
    // The time rests on the duration itself, not on the start of the last frame at 29/30.
    EXPECT_EQ(player.currentTime(), item->duration());
    EXPECT_EQ(frameNumberOf(player.currentFrame()), 29);
    // About 30 reports are expected; the low bound allows for a loaded machine.
    ASSERT_GT(times.size(), 5u);
    EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));
    EXPECT_GT(times[times.size() / 2], 0);
    EXPECT_GT(player.statistics().presented, 0);

    // Playing at the end ends again at once; after a seek back it plays anew.
    player.play();
    ASSERT_TRUE(waitUntil([&] { return ends == 2; }));
    // Five frames from the end, so the third end comes after a short stretch of real playing.
    seekAndWait(player, MediaTime(25, 30));
    player.play();
    ASSERT_TRUE(waitUntil([&] { return ends == 3; }));
}

// The seek to 2 s lands on frame 60, so a later frame proves that playing went on from there
// without another play(). The 90-frame clip ends on frame 89.
TEST_F(PlayerTest, SeekWhilePlayingGoesOnFromThere) {
    const QString path = makeMovie(dir.path(), QStringLiteral("jump.mp4"), {.fps = 30, .seconds = 3});
    Player player(silent());
    const PlayerItemPtr item = itemFor(path);
    ready(player, item);
    int ends = 0;
    QObject::connect(&player, &Player::didPlayToEnd, [&] { ++ends; });
    player.play();
    ASSERT_TRUE(waitUntil([&] { return player.currentTime() > MediaTime(1, 10); }));
    seekAndWait(player, MediaTime(2, 1));
    EXPECT_EQ(player.rate(), 1) << "still playing";
    ASSERT_TRUE(waitUntil([&] { return frameNumberOf(player.currentFrame()) > 60; }));
    ASSERT_TRUE(waitUntil([&] { return ends == 1; }));
    EXPECT_EQ(frameNumberOf(player.currentFrame()), 89);
}

// A change of look while playing: once recompose() returns, no frame after the one on show was composed
// with the old look, and playing goes on in order without stopping.
TEST_F(PlayerTest, RecomposeWhilePlayingShowsOnlyTheNewLookAfterIt) {
    const QString path = makeMovie(dir.path(), QStringLiteral("look.mp4"), {.fps = 30, .seconds = 3});
    const PlayerItemPtr item = itemFor(path);
    // Atomic because the filter handler reads it while the test changes it.
    std::atomic<int> look{0};
    item->setVideoComposition(
        VideoComposition::withFilterHandler(item->composition(), [&](VideoCompositionFilterRequest& r) {
            QImage out = r.sourceImage().copy();
            // The look travels as text in the image, so the pixels that carry the frame number
            // stay as they are.
            out.setText(QStringLiteral("look"), QString::number(look.load()));
            QThread::msleep(10); // frames stay in flight a while
            r.finish(out);
        }));
    Player::Options options = silent();
    // Six frames are a fifth of a second at 30 fps, so frames with the old look are likely to be
    // waiting when the look changes.
    options.framesInFlight = 6;
    Player player(options);
    ready(player, item);
    struct Shown {
        int frame, look;
    };
    std::vector<Shown> shown;
    QObject::connect(&player, &Player::frameChanged, [&] {
        const QImage f = player.currentFrame();
        shown.push_back({frameNumberOf(f), f.text(QStringLiteral("look")).toInt()});
    });
    player.play();
    ASSERT_TRUE(waitUntil([&] { return !shown.empty() && shown.back().frame >= 20; }));
    // Must come before recompose(), or the frames composed again could still pick up the old look.
    look = 1;
    player.recompose();
    // Read once recompose() has returned; from here on, any later frame must carry the new look.
    const int onShow = frameNumberOf(player.currentFrame());
    const size_t from = shown.size();
    ASSERT_TRUE(waitUntil([&] { return shown.back().frame >= onShow + 15; }));
    EXPECT_EQ(player.rate(), 1) << "still playing";
    player.pause();
    int last = onShow;
    for (size_t i = from; i < shown.size(); ++i) {
        // The frame on show may be delivered again with either look, so only later frames are
        // judged.
        if (shown[i].frame <= onShow) continue;
        EXPECT_EQ(shown[i].look, 1) << "frame " << shown[i].frame << " was composed before the change";
        EXPECT_GT(shown[i].frame, last) << "frames go on in order";
        last = shown[i].frame;
    }
    // Fails if the loop found no later frame to judge, which would otherwise pass unnoticed.
    EXPECT_GT(last, onShow);
}

// A frame is due every 33 ms but takes 400 ms to compose. Composed one after the other, all 90
// frames would take 36 s, longer than the 30 s allowed for the end, so the player has to skip.
TEST_F(PlayerTest, FramesFallingFarBehindAreSkippedUncomposed) {
    const QString path = makeMovie(dir.path(), QStringLiteral("slow.mp4"), {.fps = 30, .seconds = 3});
    const PlayerItemPtr item = itemFor(path);
    std::atomic<int> composed{0};
    // A compositor far too slow for the frame rate.
    VideoComposition video =
        VideoComposition::withFilterHandler(item->composition(), [&](VideoCompositionFilterRequest& r) {
            ++composed;
            QThread::msleep(400);
            r.finish(r.sourceImage());
        });
    item->setVideoComposition(video);
    Player player(silent());
    ready(player, item);
    int ends = 0;
    QObject::connect(&player, &Player::didPlayToEnd, [&] { ++ends; });
    player.play();
    ASSERT_TRUE(waitUntil([&] { return ends == 1; }, 30000));
    const Player::Statistics stats = player.statistics();
    EXPECT_GT(stats.dropped, 0);
    // Fewer than 70 of 90 composed means that more than 20 were dropped before any work was spent
    // on them.
    EXPECT_LT(composed.load(), 70) << "frames already due are not composed";
    // Five frames of slack out of the 90 in the clip.
    EXPECT_GE(stats.presented + stats.dropped, 85) << "every frame is shown or counted";
}

TEST_F(PlayerTest, DestroyedWhilePlayingStopsItsThreads) {
    const QString path =
        makeMovie(dir.path(), QStringLiteral("gone.mp4"), {.fps = 30, .seconds = 2, .tone = true});
    auto recording = std::make_shared<Recording>();
    Player::Options options;
    options.audioOutput = [recording] { return std::make_unique<RecordingOutput>(recording); };
    // Held by pointer so that the test can destroy the player in the middle of playing.
    auto player = std::make_unique<Player>(options);
    int frames = 0;
    QObject::connect(player.get(), &Player::frameChanged, [&] { ++frames; });
    ready(*player, itemFor(path));
    player->play();
    ASSERT_TRUE(waitUntil([&] { return frames > 3; }));
    // The destructor has to stop picture and sound threads that are still at work; a hang or a
    // crash here is the failure this test looks for.
    player.reset();
    // Queued reports of the gone player are dropped.
    waitUntil([] { return false; }, 100);
    SUCCEED();
}

TEST_F(PlayerTest, PauseHoldsTheTimeAndTheFrame) {
    const QString path = makeMovie(dir.path(), QStringLiteral("pause.mp4"), {.fps = 30, .seconds = 3});
    Player player(silent());
    ready(player, itemFor(path));
    player.play();
    ASSERT_TRUE(waitUntil([&] { return player.currentTime() > MediaTime(1, 5); }));
    player.pause();
    const MediaTime held = player.currentTime();
    // More than four frames long at 30 fps, so a clock that kept running would show.
    waitUntil([] { return false; }, 150);
    EXPECT_EQ(player.currentTime(), held);
    const int shown = frameNumberOf(player.currentFrame());
    EXPECT_GE(shown, 0);
    // A held time of 0.25 s lies in frame 7, and one frame more is accepted: at most 8.
    EXPECT_LE(shown, int(std::floor(held.seconds() * 30)) + 1);
}

// At rest the decoders close; playing again reopens them and goes on from the frame on show; the pictures
// kept around the playhead stay with the item and go with it.
TEST_F(PlayerTest, RestingClosesTheDecodersAndAChangeOfItemDropsWhatItKept) {
    const QString path = makeMovie(dir.path(), QStringLiteral("rest.mp4"), {.fps = 30, .seconds = 3});
    Player::Options options = silent();
    // Short enough that each rest in this test closes the decoders.
    options.closeDecodersAfter = 0.05;
    Player player(options);
    ready(player, itemFor(path));
    seekAndWait(player, MediaTime(1, 2));
    // The frame can be on show before the player's thread notes what it holds after the seek: until then
    // the holdings are those of the rest before it.
    ASSERT_TRUE(waitUntil([&] {
        const Player::Holdings h = player.holdings();
        // Both at once: the decoders are gone while the pictures around the playhead are still
        // kept.
        return h.decoders == 0 && h.keptBytes > 0;
    }));
    EXPECT_EQ(frameNumberOf(player.currentFrame()), 15);

    player.play();
    // The frame on show can trail the clock by one under load: wait for the frame itself.
    ASSERT_TRUE(waitUntil([&] { return frameNumberOf(player.currentFrame()) >= 30; }));
    player.pause();
    ASSERT_TRUE(waitUntil([&] { return player.holdings().decoders == 0; }));
    // Read after the decoders have closed, so that the next play() has to reopen them to get past
    // this frame.
    const int paused = frameNumberOf(player.currentFrame());
    EXPECT_GE(paused, 30);
    player.play();
    ASSERT_TRUE(waitUntil([&] { return frameNumberOf(player.currentFrame()) > paused; }));
    EXPECT_LE(frameNumberOf(player.currentFrame()), paused + 15); // on from the pause, not from the start

    player.replaceCurrentItem(nullptr);
    ASSERT_TRUE(waitUntil([&] { return player.holdings().keptBytes == 0; }));
    EXPECT_EQ(player.holdings().decoders, 0);
}

TEST_F(PlayerTest, SoundOfTheClipReachesTheOutputAndDrivesTheClock) {
    const QString path =
        makeMovie(dir.path(), QStringLiteral("tone.mp4"), {.fps = 30, .seconds = 2, .tone = true});
    auto recording = std::make_shared<Recording>();
    Player::Options options;
    options.audioOutput = [recording] { return std::make_unique<RecordingOutput>(recording); };
    Player player(options);
    ready(player, itemFor(path));
    player.play();
    ASSERT_TRUE(waitUntil([&] { return player.currentTime() > MediaTime(2, 5); }));
    EXPECT_TRUE(player.usesAudioClock());
    player.pause();
    // The root mean square of the samples from an index to the end, or 0 when there are none.
    // Taking the lock lets it run while the output still adds samples.
    auto level = [&](size_t from) {
        std::lock_guard lock(recording->mutex);
        double sum = 0;
        for (size_t i = from; i < recording->samples.size(); ++i)
            sum += double(recording->samples[i]) * recording->samples[i];
        // The clamp keeps the unsigned subtraction from wrapping round when from lies past the
        // end: 100 samples and from 150 give 0.
        const size_t n = recording->samples.size() - std::min(from, recording->samples.size());
        return n ? std::sqrt(sum / double(n)) : 0.0;
    };
    EXPECT_GT(level(0), 0.05) << "a 440 Hz tone";

    size_t heard;
    {
        std::lock_guard lock(recording->mutex);
        // Marks where the first stretch ends. The player is paused, so what follows belongs to the
        // muted one.
        heard = recording->samples.size();
    }
    player.setMuted(true);
    player.play();
    ASSERT_TRUE(waitUntil([&] { return player.currentTime() > MediaTime(4, 5); }));
    player.pause();
    // Muting must give exact zeros, while the time still has to pass 0.8 s for the test to get
    // this far.
    EXPECT_EQ(level(heard), 0) << "muted";
    // One start for each play(), so the muted stretch did run through the output as well.
    EXPECT_EQ(recording->starts.load(), 2);
}

// The movie has no tone. An output is on offer but must not be started, and the time has to move
// without it.
TEST_F(PlayerTest, WithoutSoundTheSilentClockRuns) {
    const QString path = makeMovie(dir.path(), QStringLiteral("mute.mp4"), {.fps = 30, .seconds = 1});
    auto recording = std::make_shared<Recording>();
    Player::Options options;
    options.audioOutput = [recording] { return std::make_unique<RecordingOutput>(recording); };
    Player player(options);
    ready(player, itemFor(path));
    player.play();
    ASSERT_TRUE(waitUntil([&] { return player.currentTime() > MediaTime(1, 5); }));
    EXPECT_FALSE(player.usesAudioClock());
    EXPECT_EQ(recording->starts.load(), 0) << "nothing to play";
}

TEST_F(PlayerTest, AnItemWithoutPicturesFails) {
    const QString path = makeToneOnly(dir.path(), QStringLiteral("tone.m4a"), 1);
    Player player(silent());
    const PlayerItemPtr item = itemFor(path);
    int reports = 0;
    // Connected before the item is installed, so that no report can come too early to be counted.
    QObject::connect(&player, &Player::statusChanged, [&](PlayerItem* changed) {
        EXPECT_EQ(changed, item.get());
        ++reports;
    });
    player.replaceCurrentItem(item);
    ASSERT_TRUE(waitUntil([&] { return reports > 0; }));
    EXPECT_EQ(item->status(), PlayerItemStatus::Failed);
    EXPECT_FALSE(item->error().isEmpty());
}

} // namespace
} // namespace brisma
