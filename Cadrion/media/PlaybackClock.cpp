/*
 * Media time is an anchor plus what has elapsed since, by the device or by the host. Reading it
 * through seconds() also updates the stall detection, so it must be called regularly during a run,
 * with times that do not go back.
 */
#include "Cadrion/media/PlaybackClock.h"

#include "Cadrion/media/AudioOutput.h"

#include <algorithm>

namespace brisma {

namespace {

// How long the device's played time may stand still before the clock stops trusting it.
constexpr double kDeviceStallSeconds = 0.3;

double secondsBetween(PlaybackClock::HostClock::time_point a, PlaybackClock::HostClock::time_point b) {
    return std::chrono::duration<double>(b - a).count();
}

} // namespace

void PlaybackClock::start(double mediaSeconds, const AudioOutput* device) {
    device_ = device;
    anchorMedia_ = mediaSeconds;
    anchorHost_ = HostClock::now();
    lastPlayed_ = 0;
    lastPlayedChange_ = anchorHost_;
}

double PlaybackClock::seconds(HostClock::time_point now, double duration) {
    if (device_) {
        const double played = device_->playedSeconds();
        if (played != lastPlayed_) {
            lastPlayed_ = played;
            lastPlayedChange_ = now;
        } else if (secondsBetween(lastPlayedChange_, now) > kDeviceStallSeconds) {
            // The device's progress is folded into the anchor to avoid a jump: anchor 10 with 2.5
            // played goes on from 12.5. The device stays dropped until the next start().
            anchorMedia_ += played;
            anchorHost_ = now;
            device_ = nullptr;
        }
    }
    const double t = device_ ? anchorMedia_ + lastPlayed_ : anchorMedia_ + secondsBetween(anchorHost_, now);
    return std::clamp(t, 0.0, duration);
}

} // namespace brisma
