#pragma once

#include "Cadrion/media/Composition.h"
#include "Cadrion/media/MediaTime.h"

#include <QString>
#include <memory>

namespace brisma {

// The one format every composition's sound is delivered in: interleaved 32-bit float.
struct AudioFormat {
    int sampleRate = 48000;
    int channels = 2;
};

// The mixed sound of a composition's audio tracks: every segment trimmed to its source range, resampled
// to one format, time-stretched with its pitch kept when the segment is scaled (libavfilter's rubberband,
// atempo where that is missing), silence for empty stretches and after a track's end, until the
// composition's end. Decodes as it goes (one segment per track open at a time). Not thread-safe.
class CompositionAudioReader {
public:
    explicit CompositionAudioReader(const Composition& composition, AudioFormat format = {});
    ~CompositionAudioReader();
    CompositionAudioReader(const CompositionAudioReader&) = delete;
    CompositionAudioReader& operator=(const CompositionAudioReader&) = delete;

    // True when some audio track has a segment with sound.
    bool hasAudio() const;
    AudioFormat format() const;
    // Sample frames from zero to the composition's end.
    int64_t totalFrames() const;
    int64_t position() const;
    void seek(const MediaTime& t);
    // Writes up to `frames` sample frames (channels floats each) and returns how many; 0 at the end.
    int64_t read(float* out, int64_t frames);
    // The first decoding problem met (that segment then plays as silence); empty when none.
    QString error() const;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace brisma
