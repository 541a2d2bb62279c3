#pragma once

// The clock a player runs by while it plays: the sound device's played time when the device plays the
// composition's sound, otherwise the host's steady time. When the device stops taking sound the clock goes
// on by the host's time from where the device stood. Not thread-safe: the player's lock guards it.

#include <chrono>

namespace brisma {

class AudioOutput;

class PlaybackClock {
public:
    using HostClock = std::chrono::steady_clock;

    // Starts at `mediaSeconds` now, by the device's played time when `device` is given (it must outlive
    // the run), by the host's time otherwise.
    void start(double mediaSeconds, const AudioOutput* device);
    // The media time at `now`, limited to [0, duration].
    double seconds(HostClock::time_point now, double duration);
    bool usesDevice() const { return device_ != nullptr; }

private:
    const AudioOutput* device_ = nullptr;
    double anchorMedia_ = 0;
    HostClock::time_point anchorHost_;
    double lastPlayed_ = 0;
    HostClock::time_point lastPlayedChange_;
};

} // namespace brisma
