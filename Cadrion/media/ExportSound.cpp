/*
 * Pulls interleaved float samples from the reader in chunks, splits each into one plane per
 * channel, and drains the encoder into the muxer after every frame sent. Successive encodeUntil
 * calls resume at pts_, which counts samples read and also stamps the next frame. finish must come
 * last, as a flushed encoder accepts no more frames.
 */
#include "Cadrion/media/ExportSound.h"

#include "Cadrion/media/ExportMuxer.h"

#include <algorithm>

namespace brisma {

ExportSound::ExportSound(CompositionAudioReader& audio, AVCodecContext* codec, AVStream* stream,
                         ExportMuxer& muxer)
    : audio_(audio), codec_(codec), stream_(stream), muxer_(muxer), format_(audio.format()),
      chunk_(codec->frame_size > 0 ? codec->frame_size : 1024),
      smallLast_(codec->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME),
      interleaved_(size_t(chunk_) * size_t(format_.channels)) {}

QString ExportSound::encodeUntil(int64_t limit) {
    const int64_t until = limit < 0 ? audio_.totalFrames() : std::min(limit, audio_.totalFrames());
    // Chunks are never split, so this can pass the limit: with 1024-sample chunks and limit 1500
    // it stops at 2048, and a following call with limit 2000 reads nothing.
    while (pts_ < until) {
        const int64_t n = audio_.read(interleaved_.data(), chunk_);
        if (n <= 0) break;
        if (QString error = encodeChunk(n); !error.isEmpty()) return error;
    }
    return {};
}

// The `samples` just read, padded with silence to a whole frame when the encoder needs one.
QString ExportSound::encodeChunk(int64_t samples) {
    int frameSamples = int(samples);
    if (samples < chunk_ && !smallLast_) {
        // Clears what the previous chunk left behind: 300 stereo samples of 1024 zero floats 600
        // to 2047.
        std::fill(interleaved_.begin() + samples * format_.channels, interleaved_.end(), 0.0f);
        frameSamples = chunk_;
    }
    // The encoder may still hold the last buffer, so each frame gets a new one.
    av_frame_unref(frame_.get());
    frame_->format = AV_SAMPLE_FMT_FLTP;
    frame_->nb_samples = frameSamples;
    frame_->sample_rate = format_.sampleRate;
    av_channel_layout_copy(&frame_->ch_layout, &codec_->ch_layout);
    if (av_frame_get_buffer(frame_.get(), 0) < 0)
        return QStringLiteral("There is not enough memory to export.");
    for (int c = 0; c < format_.channels; ++c) {
        float* plane = reinterpret_cast<float*>(frame_->data[c]);
        for (int i = 0; i < frameSamples; ++i)
            plane[i] = interleaved_[size_t(i) * format_.channels + c];
    }
    frame_->pts = pts_;
    pts_ += samples;
    if (avcodec_send_frame(codec_, frame_.get()) < 0) return QStringLiteral("The sound encoder failed.");
    return muxer_.drain(codec_, stream_);
}

QString ExportSound::finish() {
    // A null frame starts the flush, releasing packets the encoder held back.
    avcodec_send_frame(codec_, nullptr);
    return muxer_.drain(codec_, stream_);
}

} // namespace brisma
