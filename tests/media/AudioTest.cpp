/*
 * Renders compositions to interleaved float samples and judges them by loudness and pitch instead
 * of comparing sample by sample. The tests lay ranges of a generated tone on a track, readAll
 * drains the reader to its end, and measure examines one stretch of time. The stretches mostly
 * keep a little away from the edits, where sound and silence meet.
 */
#include "Cadrion/media/CompositionAudioReader.h"
#include "media/MovieFixtures.h"

#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

using namespace brisma;
using namespace brisma::test;

namespace {

MediaTime s(double seconds) {
    return MediaTime::fromSeconds(seconds);
}

struct Stretch {
    double rms = 0;
    double frequency = 0; // from rising zero crossings of the first channel
};

// Converts seconds to frame numbers and cuts the end to the frames present. A tone rises through
// zero once per period, so crossings per second give its frequency: 440 Hz over 0.9 s makes 396
// crossings.
Stretch measure(const std::vector<float>& pcm, int channels, int rate, double from, double to) {
    const size_t a = size_t(from * rate), b = std::min(pcm.size() / channels, size_t(to * rate));
    double sum = 0;
    int crossings = 0;
    for (size_t i = a; i < b; ++i) {
        const float v = pcm[i * channels];
        sum += v * v;
        if (i > a && pcm[(i - 1) * channels] < 0 && v >= 0) ++crossings;
    }
    const double seconds = double(b - a) / rate;
    return {std::sqrt(sum / std::max<size_t>(1, b - a)), crossings / seconds};
}

std::vector<float> readAll(CompositionAudioReader& reader) {
    // Sized for exactly totalFrames, while each read asks for 4096. The last read must therefore
    // return fewer frames, or it would write past the end.
    std::vector<float> pcm(size_t(reader.totalFrames()) * reader.format().channels);
    int64_t at = 0;
    while (int64_t n = reader.read(pcm.data() + at * reader.format().channels, 4096))
        at += n;
    EXPECT_EQ(at, reader.totalFrames());
    return pcm;
}

} // namespace

TEST(CompositionAudio, TrimsPadsStretchesAndKeepsThePitch) {
    QTemporaryDir dir;
    const AssetPtr tone = Asset::load(makeToneOnly(dir.path(), "tone.m4a", 4.0));
    ASSERT_TRUE(tone);
    const int source = tone->firstTrack(MediaType::Audio)->trackID;

    Composition composition;
    CompositionTrack& track = composition.addTrack(MediaType::Audio);
    track.insertTimeRange({s(0.5), s(1)}, tone, source, s(0)); // 0–1: the tone
    track.insertEmptyTimeRange({s(1), s(0.5)});                // 1–1.5: silence
    track.insertTimeRange({s(1), s(2)}, tone, source, s(1.5)); // 1.5–2.5: 2 s at speed 2
    // The range is a start and a length in the composition: 1.5–3.5 s shrinks to 1 s, so the track
    // ends at 2.5 s.
    track.scaleTimeRange({s(1.5), s(2)}, s(1));
    composition.addTrack(MediaType::Video).insertEmptyTimeRange({s(0), s(3)}); // the picture runs to 3 s

    CompositionAudioReader reader(composition);
    ASSERT_TRUE(reader.hasAudio());
    // The longest track sets the length, so the last 0.5 s has to be filled with silence.
    EXPECT_EQ(reader.totalFrames(), 3 * 48000);
    const std::vector<float> pcm = readAll(reader);
    EXPECT_TRUE(reader.error().isEmpty()) << reader.error().toStdString();

    const Stretch first = measure(pcm, 2, 48000, 0.05, 0.95);
    EXPECT_NEAR(first.frequency, 440, 5);
    EXPECT_GT(first.rms, 0.05);
    EXPECT_LT(measure(pcm, 2, 48000, 1.05, 1.45).rms, 1e-3);
    // Simply playing the samples twice as fast would double the pitch to 880 Hz.
    const Stretch fast = measure(pcm, 2, 48000, 1.6, 2.4);
    EXPECT_NEAR(fast.frequency, 440, 10); // twice as fast, same pitch
    EXPECT_GT(fast.rms, 0.05);
    EXPECT_LT(measure(pcm, 2, 48000, 2.55, 3.0).rms, 1e-3); // after the track's end

    // Seeking into the stretched part gives the same sound as reading through.
    reader.seek(s(2));
    std::vector<float> again(4800 * 2);
    ASSERT_EQ(reader.read(again.data(), 4800), 4800);
    // 0.1 s holds only 44 periods, so one crossing more or less shifts the result by 10 Hz; hence
    // the wider tolerance.
    EXPECT_NEAR(measure(again, 2, 48000, 0, 0.1).frequency, 440, 30);
}

TEST(CompositionAudio, ASourceShorterThanItsRangeEndsInSilence) {
    QTemporaryDir dir;
    const AssetPtr tone = Asset::load(makeToneOnly(dir.path(), "short.m4a", 1.0));
    ASSERT_TRUE(tone);
    Composition composition;
    composition.addTrack(MediaType::Audio)
        .insertTimeRange({s(0), s(2)}, tone, tone->firstTrack(MediaType::Audio)->trackID, s(0));
    // A mono format at another rate also checks that the reader converts: 2 s give 88200 samples.
    CompositionAudioReader reader(composition, {.sampleRate = 44100, .channels = 1});
    const std::vector<float> pcm = readAll(reader);
    EXPECT_EQ(pcm.size(), size_t(2 * 44100));
    EXPECT_GT(measure(pcm, 1, 44100, 0.1, 0.9).rms, 0.05);
    EXPECT_LT(measure(pcm, 1, 44100, 1.1, 2.0).rms, 1e-3);
}

TEST(CompositionAudio, NoSoundTracksMeansNoAudio) {
    QTemporaryDir dir;
    Composition composition;
    composition.addTrack(MediaType::Audio).insertEmptyTimeRange({s(0), s(1)});
    CompositionAudioReader reader(composition);
    // An audio track holding nothing but an empty range does not count as sound, yet its 1 s still
    // gives the reader a length.
    EXPECT_FALSE(reader.hasAudio());
    EXPECT_EQ(reader.totalFrames(), 48000);
}
