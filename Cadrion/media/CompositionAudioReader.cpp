/*
 * Mixes a composition's audio tracks into one interleaved float buffer by pulling sound through a
 * chain: reader, segment stream, filter graph, decoder, demuxer. read() zeroes the buffer and lets
 * the open segment of one track after another add its samples, opening the next segment when the
 * current one has delivered its length. Positions and lengths are counted in output sample frames
 * derived from the composition's timeline, so tracks stay in step whatever their sources deliver.
 * A segment that cannot be opened still takes up its full length, as silence. seek() sets the
 * position and reopens the tracks together, since read() relies on the two agreeing.
 */
#include "Cadrion/media/CompositionAudioReader.h"

#include "Cadrion/media/AvSupport.h"

extern "C" {
#include <libavfilter/avfilter.h>
#include <libavfilter/buffersink.h>
#include <libavfilter/buffersrc.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace brisma {

namespace {

// Rounds to the nearest sample, halves away from zero; an invalid time gives 0. The product is
// taken in 128 bits because value times rate can exceed 64. For example 1001/30000 s at 48000 Hz
// is 1601.6, which gives 1602.
int64_t sampleAt(const MediaTime& t, int rate) {
    if (!t.isValid()) return 0;
    const __int128 num = __int128(t.value()) * rate;
    const __int128 den = t.timescale();
    return int64_t(num >= 0 ? (num + den / 2) / den : -((-num + den / 2) / den));
}

// The result begins with a comma so that it can be spliced straight after another filter; at
// normal speed it is empty and the sound is not stretched at all.
QString tempoFilters(double tempo) {
    if (std::abs(tempo - 1.0) < 1e-6) return {};
    // Pitch kept, quality first; atempo where this FFmpeg has no rubberband.
    if (avfilter_get_by_name("rubberband"))
        return QStringLiteral(",rubberband=tempo=%1:pitchq=quality").arg(tempo, 0, 'g', 10);
    QString chain;
    double left = tempo;
    // One atempo takes 0.5 to 100, so a tempo outside that is split into factors whose product is
    // the tempo: 0.2 leaves 0.4, then 0.8, giving 0.5, 0.5 and 0.8.
    while (left < 0.5) {
        chain += QStringLiteral(",atempo=0.5");
        left /= 0.5;
    }
    while (left > 100.0) {
        chain += QStringLiteral(",atempo=100");
        left /= 100.0;
    }
    return chain + QStringLiteral(",atempo=%1").arg(left, 0, 'g', 10);
}

// The sound of one segment from a given offset: decoded, trimmed, resampled and stretched, delivering
// exactly `remaining` sample frames (padded with silence when the source runs short).
class SegmentStream {
public:
    SegmentStream(const CompositionSegment& segment, const MediaTime& sourceFrom, int64_t frames,
                  AudioFormat format, QString* error)
        : remaining_(frames), format_(format) {
        // Returning with open_ still false is how a silent segment is made: mixInto() then counts
        // the frames off without adding to them.
        if (segment.isEmpty() || frames <= 0) return;
        const AssetTrack* track = segment.asset->track(segment.sourceTrackID);
        if (!track || track->mediaType != MediaType::Audio) return;
        input_ = av::openInput(segment.asset->path(), error);
        if (!input_ || track->streamIndex >= int(input_->nb_streams)) {
            // The empty message leaves *error as it stands and just marks the stream as closed.
            fail(error, QString());
            return;
        }
        stream_ = input_->streams[track->streamIndex];
        // Lets the demuxer drop the packets of the other streams early; feed() still checks the
        // stream index of what it gets.
        for (unsigned i = 0; i < input_->nb_streams; ++i)
            input_->streams[i]->discard = int(i) == track->streamIndex ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
        const AVCodec* codec = avcodec_find_decoder(stream_->codecpar->codec_id);
        if (!codec) {
            fail(error, QStringLiteral("The sound format (%1) cannot be played.").arg(track->codecName));
            return;
        }
        codec_.reset(avcodec_alloc_context3(codec));
        avcodec_parameters_to_context(codec_.get(), stream_->codecpar);
        // The decoder needs the unit of the packet timestamps to correct them when it drops
        // priming samples.
        codec_->pkt_timebase = stream_->time_base;
        if (avcodec_open2(codec_.get(), codec, nullptr) < 0) {
            fail(error, QStringLiteral("The sound could not be opened."));
            return;
        }

        // Segment times count from the asset's start, while packet timestamps include the file's
        // start offset. With an offset of 1.4 s, source time 2 s is looked for at 3.4 s.
        const MediaTime origin = MediaTime::fromSeconds(segment.asset->startOffset(), 90000);
        const MediaTime from = sourceFrom + origin;
        const MediaTime to = segment.source.end() + origin;
        const AVRational tb = stream_->time_base;
        endPts_ = av::fromMediaTime(to, tb);
        // Seek a little early: the decoder needs a packet or two before the first sample it gives.
        av_seek_frame(input_.get(), stream_->index, av::fromMediaTime(from - MediaTime(1, 10), tb),
                      AVSEEK_FLAG_BACKWARD);

        // The seek lands before the wanted sample, so atrim cuts the exact range, in stream time
        // base units, and asetpts restarts it at zero. The stretch comes after the trim, so it
        // works on the segment's own sound alone. The last aformat makes the samples interleaved
        // floats, which refill() depends on when it reads a single data plane.
        if (!buildGraph(QStringLiteral("atrim=start_pts=%1:end_pts=%2,asetpts=PTS-STARTPTS,"
                                       "aformat=sample_fmts=fltp:sample_rates=%3:channel_layouts=%4%5,"
                                       "aformat=sample_fmts=flt:sample_rates=%3:channel_layouts=%4")
                            .arg(av::fromMediaTime(from, tb))
                            .arg(endPts_)
                            .arg(format.sampleRate)
                            .arg(format.channels == 1 ? "mono" : "stereo")
                            .arg(tempoFilters(segment.rate())))) {
            fail(error, QStringLiteral("The sound could not be prepared for playback."));
            return;
        }
        open_ = true;
    }

    ~SegmentStream() { avfilter_graph_free(&graph_); }

    // Measured in frames delivered, not in source left: a stream whose source has run out is
    // unfinished until its silence is counted off too.
    bool finished() const { return remaining_ <= 0; }

    // Adds up to n sample frames of this segment into out; returns how many it covered.
    int64_t mixInto(float* out, int64_t n) {
        n = std::min(n, remaining_);
        int64_t done = 0;
        const int ch = format_.channels;
        while (done < n) {
            if (fifoPos_ >= fifo_.size()) {
                fifo_.clear();
                fifoPos_ = 0;
                if (!open_ || !refill()) {
                    // Silence for the rest: the source ran out before its range did.
                    done = n;
                    break;
                }
                continue;
            }
            const int64_t available = int64_t(fifo_.size() - fifoPos_) / ch;
            const int64_t take = std::min(available, n - done);
            const float* src = fifo_.data() + fifoPos_;
            float* dst = out + done * ch;
            // Adds instead of assigning, so that tracks sum; the caller must have zeroed the
            // buffer.
            for (int64_t i = 0; i < take * ch; ++i)
                dst[i] += src[i];
            // fifoPos_ counts floats, not frames: taking 480 stereo frames from a chunk of 1024
            // moves it by 960 and leaves 544 frames.
            fifoPos_ += size_t(take * ch);
            done += take;
        }
        remaining_ -= done;
        return done;
    }

private:
    // Keeps the first message, as the same string is shared by all segments of a reader.
    void fail(QString* error, const QString& message) {
        if (error && error->isEmpty() && !message.isEmpty()) *error = message;
        open_ = false;
    }

    bool buildGraph(const QString& chain) {
        graph_ = avfilter_graph_alloc();
        if (!graph_) return false;
        char layout[128] = {};
        AVChannelLayout channels = codec_->ch_layout;
        // Some streams give just a channel count; the default layout for that count gives the
        // filters named channels to convert from.
        if (channels.order == AV_CHANNEL_ORDER_UNSPEC)
            av_channel_layout_default(&channels, codec_->ch_layout.nb_channels);
        av_channel_layout_describe(&channels, layout, sizeof layout);
        const QString args = QStringLiteral("time_base=%1/%2:sample_rate=%3:sample_fmt=%4:channel_layout=%5")
                                 .arg(stream_->time_base.num)
                                 .arg(stream_->time_base.den)
                                 .arg(codec_->sample_rate)
                                 .arg(av_get_sample_fmt_name(codec_->sample_fmt))
                                 .arg(QString::fromLatin1(layout));
        if (avfilter_graph_create_filter(&source_, avfilter_get_by_name("abuffer"), "in",
                                         args.toUtf8().constData(), nullptr, graph_) < 0 ||
            avfilter_graph_create_filter(&sink_, avfilter_get_by_name("abuffersink"), "out", nullptr,
                                         nullptr, graph_) < 0)
            return false;
        // Named from the chain's surroundings: "outputs" is the open end of the source, feeding
        // the chain's first filter, and "inputs" is the sink its last filter feeds. The names are
        // duplicated because avfilter_inout_free() frees them.
        AVFilterInOut* outputs = avfilter_inout_alloc();
        AVFilterInOut* inputs = avfilter_inout_alloc();
        outputs->name = av_strdup("in");
        outputs->filter_ctx = source_;
        inputs->name = av_strdup("out");
        inputs->filter_ctx = sink_;
        const bool ok =
            avfilter_graph_parse_ptr(graph_, chain.toUtf8().constData(), &inputs, &outputs, nullptr) >= 0 &&
            avfilter_graph_config(graph_, nullptr) >= 0;
        avfilter_inout_free(&inputs);
        avfilter_inout_free(&outputs);
        return ok;
    }

    // Pulls the next chunk of stretched sound into the fifo; false when the segment's source is exhausted.
    bool refill() {
        av::FramePtr out = av::makeFrame();
        for (;;) {
            const int rc = av_buffersink_get_frame(sink_, out.get());
            if (rc >= 0) {
                const size_t count = size_t(out->nb_samples) * size_t(format_.channels);
                const float* samples = reinterpret_cast<const float*>(out->data[0]);
                // Replaces the whole fifo, so it may be called only once the fifo is used up, as
                // mixInto() does.
                fifo_.assign(samples, samples + count);
                return count > 0;
            }
            if (rc == AVERROR_EOF) return false;
            // Normally the sink just needs more input here. feed() returns false only when the
            // graph's end was signalled earlier, which also stops this loop if the sink keeps
            // failing.
            if (!feed()) return false;
        }
    }

    // Gives the filter graph more decoded sound, or its end.
    bool feed() {
        if (graphEnded_) return false;
        av::FramePtr frame = av::makeFrame();
        for (;;) {
            const int rc = avcodec_receive_frame(codec_.get(), frame.get());
            if (rc == 0) {
                frame->pts = frame->best_effort_timestamp;
                // Worked out before the frame is handed over, because the buffer source takes its
                // contents and resets it. A frame starting at or after the end means nothing later
                // is needed, so decoding stops there and not at the end of the file.
                const bool past = frame->pts != AV_NOPTS_VALUE && frame->pts >= endPts_;
                if (av_buffersrc_add_frame_flags(source_, frame.get(), 0) < 0) return endGraph();
                if (past) return endGraph();
                return true;
            }
            if (rc == AVERROR_EOF || (rc != AVERROR(EAGAIN))) return endGraph();
            if (demuxEnded_) return endGraph();
            av::PacketPtr packet = av::makePacket();
            for (;;) {
                if (av_read_frame(input_.get(), packet.get()) < 0) {
                    demuxEnded_ = true;
                    // A null packet starts draining: the decoder gives out the frames it still
                    // holds, then reports its end.
                    avcodec_send_packet(codec_.get(), nullptr);
                    break;
                }
                if (packet->stream_index == stream_->index) {
                    avcodec_send_packet(codec_.get(), packet.get());
                    av_packet_unref(packet.get());
                    break;
                }
                av_packet_unref(packet.get());
            }
        }
    }

    // Signals the end once. If even that fails, closing the stream makes the rest of the segment
    // silent.
    bool endGraph() {
        if (!graphEnded_) {
            graphEnded_ = true;
            if (av_buffersrc_add_frame_flags(source_, nullptr, 0) < 0) open_ = false;
        }
        return true; // the sink still holds what the graph flushes
    }

    // Output frames still owed, silence included.
    int64_t remaining_;
    AudioFormat format_;
    bool open_ = false;
    av::FormatPtr input_;
    av::CodecPtr codec_;
    AVStream* stream_ = nullptr;
    // Owned here and freed in the destructor; source_ and sink_ belong to it.
    AVFilterGraph* graph_ = nullptr;
    AVFilterContext* source_ = nullptr;
    AVFilterContext* sink_ = nullptr;
    // In stream time base units, start offset included.
    int64_t endPts_ = 0;
    bool demuxEnded_ = false;
    bool graphEnded_ = false;
    std::vector<float> fifo_;
    size_t fifoPos_ = 0;
};

// Where one track stands. No stream while segment is still in range means that read() must open
// one. The track pointer leads into Impl's own composition.
struct TrackMix {
    const CompositionTrack* track = nullptr;
    size_t segment = 0; // index of the open (or next) segment
    std::unique_ptr<SegmentStream> stream;
};

} // namespace

struct CompositionAudioReader::Impl {
    Composition composition;
    AudioFormat format;
    std::vector<TrackMix> tracks;
    int64_t total = 0;
    int64_t position = 0;
    QString error;
    bool hasAudio = false;

    // Boundaries are rounded, not durations, so neighbours meet without a gap or overlap. Two
    // segments of 1601.6 frames meet at 1602 and end at 3203; two rounded durations would add up
    // to 3204.
    int64_t segmentStart(const CompositionSegment& s) const {
        return sampleAt(s.target.start, format.sampleRate);
    }
    int64_t segmentEnd(const CompositionSegment& s) const {
        return sampleAt(s.target.end(), format.sampleRate);
    }

    void openAt(TrackMix& mix, int64_t sample) {
        mix.stream.reset();
        const auto& segments = mix.track->segments();
        mix.segment = 0;
        // Searches from the first segment, so it serves seeks in both directions, and passes over
        // segments too short to contain a sample.
        while (mix.segment < segments.size() && segmentEnd(segments[mix.segment]) <= sample)
            ++mix.segment;
        if (mix.segment >= segments.size()) return;
        const CompositionSegment& s = segments[mix.segment];
        const int64_t from = std::max(sample, segmentStart(s));
        const MediaTime at(from, format.sampleRate);
        // Rounding can put the sample just before the segment's start, such as 3203 for a start at
        // 3203.2, and sourceTime() needs a time inside the target range.
        const MediaTime sourceFrom =
            s.isEmpty() ? MediaTime::zero() : s.sourceTime(MediaTime::max(at, s.target.start));
        mix.stream = std::make_unique<SegmentStream>(s, sourceFrom, segmentEnd(s) - from, format, &error);
    }
};

CompositionAudioReader::CompositionAudioReader(const Composition& composition, AudioFormat format)
    : d(std::make_unique<Impl>()) {
    d->composition = composition;
    d->format = format;
    // The filter graph delivers mono or stereo, so buffer sizes must be based on the clamped
    // count.
    d->format.channels = std::clamp(format.channels, 1, 2);
    d->total = sampleAt(d->composition.duration(), d->format.sampleRate);
    // Taken from the stored copy, not the parameter, since the pointers are kept for the reader's
    // lifetime.
    for (const CompositionTrack* track : d->composition.tracks(MediaType::Audio)) {
        TrackMix mix;
        mix.track = track;
        d->tracks.push_back(std::move(mix));
        for (const CompositionSegment& s : track->segments())
            d->hasAudio = d->hasAudio || !s.isEmpty();
    }
    // Opens the first segments at once, so a problem with one of them shows in error() right after
    // construction.
    seek(MediaTime::zero());
}

CompositionAudioReader::~CompositionAudioReader() = default;

bool CompositionAudioReader::hasAudio() const {
    return d->hasAudio;
}

AudioFormat CompositionAudioReader::format() const {
    return d->format;
}

int64_t CompositionAudioReader::totalFrames() const {
    return d->total;
}

int64_t CompositionAudioReader::position() const {
    return d->position;
}

void CompositionAudioReader::seek(const MediaTime& t) {
    d->position = std::clamp<int64_t>(sampleAt(t, d->format.sampleRate), 0, d->total);
    for (TrackMix& mix : d->tracks)
        d->openAt(mix, d->position);
}

int64_t CompositionAudioReader::read(float* out, int64_t frames) {
    const int64_t n = std::clamp<int64_t>(frames, 0, d->total - d->position);
    const int ch = d->format.channels;
    std::fill(out, out + n * ch, 0.0f);
    for (TrackMix& mix : d->tracks) {
        int64_t done = 0;
        const auto& segments = mix.track->segments();
        while (done < n && mix.segment < segments.size()) {
            if (!mix.stream || mix.stream->finished()) {
                if (mix.stream) {
                    // Stepping on ends the loop after the last segment; otherwise openAt() finds
                    // the segment again by position.
                    ++mix.segment;
                    mix.stream.reset();
                    continue;
                }
                d->openAt(mix, d->position + done);
                if (!mix.stream) break;
            }
            done += mix.stream->mixInto(out + done * ch, n - done);
        }
    }
    // Clamped after all tracks are summed: 0.8, 0.5 and -0.4 give 0.9, where clamping after the
    // second would give 0.6.
    for (int64_t i = 0; i < n * ch; ++i)
        out[i] = std::clamp(out[i], -1.0f, 1.0f);
    // Moved last, because openAt() above is given position plus the frames done in this call.
    d->position += n;
    return n;
}

QString CompositionAudioReader::error() const {
    return d->error;
}

} // namespace brisma
