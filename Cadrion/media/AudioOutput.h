#pragma once

// Where a player's sound goes. The player hands over a pull function; the output calls it from a thread
// of its own for interleaved float samples and says how much of them has been heard, which is the clock the
// player's video follows.

#include "Cadrion/media/CompositionAudioReader.h"

#include <QString>
#include <functional>
#include <memory>

namespace brisma {

class AudioOutput {
public:
    // Fills `frames` sample frames (channels floats each); returns how many it wrote.
    using Pull = std::function<int64_t(float* out, int64_t frames)>;

    virtual ~AudioOutput() = default;
    // Starts playing what `pull` gives. False, with nothing pulled, when the sound cannot be played.
    virtual bool start(const AudioFormat& format, Pull pull) = 0;
    // Stops; `pull` is not called once this returns.
    virtual void stop() = 0;
    // Seconds of sound heard since the last start. Safe from any thread.
    virtual double playedSeconds() const = 0;
};

// The desktop's default sound device through Qt Multimedia; null when there is none.
std::unique_ptr<AudioOutput> makeDeviceAudioOutput();

} // namespace brisma
