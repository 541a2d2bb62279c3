#pragma once

// Real-time playback of a composition through its video composition: frames are pulled in order through
// the compositor (several in flight on the render pool) on a thread of the player's, and each is shown when
// the clock reaches its time. The clock is the sound device's when the composition has sound and a device
// plays it, otherwise a silent clock on the host's steady time. Seeks are exact. Everything the GUI sees
// (signals, observers) arrives on the thread the player lives in, through queued calls that die with it.

#include "Cadrion/media/AudioOutput.h"
#include "Cadrion/media/Composition.h"
#include "Cadrion/media/MediaTime.h"
#include "Cadrion/media/PlayerObservers.h"
#include "Cadrion/media/VideoComposition.h"

#include <QImage>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

class QTimer;

namespace brisma {

enum class PlayerItemStatus { Unknown, ReadyToPlay, Failed };

// What a player plays: a composition, drawn by its video composition (the first video track upright at its
// own size when it has none). Set it up before handing it to a player.
class PlayerItem {
public:
    explicit PlayerItem(Composition composition);

    const Composition& composition() const { return composition_; }
    void setVideoComposition(VideoComposition video);
    const std::optional<VideoComposition>& videoComposition() const { return video_; }
    MediaTime duration() const { return composition_.duration(); }

    // Unknown until the player has prepared it; Failed with a sentence when it cannot be shown.
    PlayerItemStatus status() const;
    QString error() const;

private:
    friend class Player;
    void setStatus(PlayerItemStatus status, const QString& error);

    Composition composition_;
    std::optional<VideoComposition> video_;
    mutable std::mutex mutex_;
    PlayerItemStatus status_ = PlayerItemStatus::Unknown;
    QString error_;
};
using PlayerItemPtr = std::shared_ptr<PlayerItem>;

class Player : public QObject {
    Q_OBJECT

public:
    struct Options {
        // Makes the sound output; the desktop's default device when empty. Nothing plays sound when it
        // returns null (nor when `silent`), and the silent clock runs the video.
        std::function<std::unique_ptr<AudioOutput>()> audioOutput;
        bool silent = false;
        int framesInFlight = 4;
        // Seconds the player rests (paused, ended, or after a seek) before it closes its decoders and hands
        // the memory they held back; playing again reopens them before its clock starts.
        double closeDecodersAfter = 1.5;
    };

    // The source pictures shown last are kept so that stepping back comes from memory: a phone's screen is
    // 12 MB a picture, so about eight of them, an eighth of a second at 60 fps.
    static constexpr int64_t kKeptSourceBytes = 100 << 20;

    explicit Player(QObject* parent = nullptr);
    explicit Player(Options options, QObject* parent = nullptr);
    ~Player() override; // stops playback and joins its threads
    Player(const Player&) = delete;
    Player& operator=(const Player&) = delete;

    // The player starts at 0, paused state kept; the item's status is known shortly after (statusChanged).
    void replaceCurrentItem(PlayerItemPtr item);
    PlayerItemPtr currentItem() const;

    void play();
    void pause();
    // 1 while playing, 0 while paused (also after the end of the item).
    double rate() const;
    // Where playback stands: the clock's time while playing, the shown or sought time while paused.
    MediaTime currentTime() const;

    // Exact seeks: the frame shown afterwards is the one of `time` itself. The completion runs on the
    // player's thread once that frame is on show (true), or when a later seek or item replaced it (false).
    void seek(const MediaTime& time, std::function<void(bool finished)> completion = {});
    // Draws the frame at the current time again (the composition's source of pictures changed).
    void redraw();
    // The same while playing without a stop: the frames after the one on show are composed again (those
    // in flight were composed before the change) while the clock runs on; their source pictures come
    // from those kept, so no decoder seeks. Paused, a redraw.
    void recompose();

    void setMuted(bool muted);
    bool isMuted() const;

    // Observers run on the player's thread. A periodic observer runs every `interval` while playing and
    // once after every jump (seek, play, pause); a boundary observer when playback crosses one of its times.
    using ObserverToken = int;
    ObserverToken addPeriodicTimeObserver(const MediaTime& interval, std::function<void(MediaTime)> handler);
    ObserverToken addBoundaryTimeObserver(std::vector<MediaTime> times, std::function<void()> handler);
    void removeTimeObserver(ObserverToken token);

    // The frame on show and its time; a null image before the current item showed one.
    QImage currentFrame(MediaTime* time = nullptr) const;

    struct Statistics {
        int64_t presented = 0; // frames shown while playing
        int64_t late = 0;      // shown more than half a frame after their time
        int64_t dropped = 0;   // never shown: the next frame was due before they were ready
    };
    Statistics statistics() const;
    void resetStatistics();
    // What the player holds beside the frame on show: its open source decoders and the bytes of the source
    // pictures it keeps around the playhead (at most kKeptSourceBytes); none once the item is gone.
    struct Holdings {
        int decoders = 0;
        int64_t keptBytes = 0;
    };
    Holdings holdings() const;
    // Whether the running clock is the sound device's.
    bool usesAudioClock() const;

signals:
    void frameChanged();
    void statusChanged(PlayerItem* item);
    void didPlayToEnd(PlayerItem* item);
    void rateChanged();

private:
    struct Engine;
    void tick();
    void jumped();

    std::shared_ptr<Engine> d;
    QTimer* ticker_ = nullptr;
    PlayerObservers observers_;
};

} // namespace brisma
