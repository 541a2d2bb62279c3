#include "capture-helper/MovieWriter.h"

#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/audio_fifo.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace brisma::capture {

namespace {
constexpr int videoScale = 90000;
constexpr int soundRate = 48000;
const char* const cantStart = "The recording couldn't start.";
const char* const cantFinish = "The recording couldn't be finished.";

std::string describe(int error) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(error, text, sizeof text);
    return text;
}
} // namespace

struct MovieWriter::Item {
    enum class Kind { Picture, Sound, Finish } kind;
    FramePtr frame;
    MediaTime time;
    std::optional<MediaTime> lastPicture;
    std::function<void(std::optional<std::string>)> done;
};

int64_t MovieWriter::bitRate(int width, int height) {
    return int64_t(double(width) * double(height) * 60.0 * 0.15);
}

MovieWriter::Started MovieWriter::start(const std::string& path, const AVFrame& first, MediaTime firstTime,
                                        bool sound) {
    Started result;
    if (first.width <= 1 || first.height <= 1) {
        result.error = cantStart;
        return result;
    }
    std::unique_ptr<MovieWriter> writer(new MovieWriter);
    writer->m_path = path;
    writer->m_start = firstTime;
    // 4:2:0 HEVC needs even sides: the last column or row of an odd picture is left out.
    writer->m_width = first.width & ~1;
    writer->m_height = first.height & ~1;

    // Only a file is replaced; unlink leaves a folder of that name alone and the writer then fails on it.
    ::unlink(path.c_str());

    if (avformat_alloc_output_context2(&writer->m_output, nullptr, "mov", path.c_str()) < 0 ||
        !writer->m_output) {
        result.error = cantStart;
        return result;
    }
    const AVCodec* hevc = avcodec_find_encoder_by_name("libx265");
    writer->m_video = hevc ? avcodec_alloc_context3(hevc) : nullptr;
    writer->m_videoStream = avformat_new_stream(writer->m_output, nullptr);
    if (!writer->m_video || !writer->m_videoStream) {
        result.error = cantStart;
        return result;
    }
    AVCodecContext* video = writer->m_video;
    video->width = writer->m_width;
    video->height = writer->m_height;
    video->pix_fmt = AV_PIX_FMT_YUV420P;
    video->time_base = {1, videoScale};
    video->framerate = {60, 1};
    video->bit_rate = bitRate(first.width, first.height);
    video->max_b_frames = 0;
    video->gop_size = 120;
    video->color_primaries = AVCOL_PRI_BT709;
    video->color_trc = AVCOL_TRC_BT709;
    video->colorspace = AVCOL_SPC_BT709;
    video->color_range = AVCOL_RANGE_MPEG;
    video->sample_aspect_ratio = {1, 1};
    if (writer->m_output->oformat->flags & AVFMT_GLOBALHEADER) video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    av_opt_set(video->priv_data, "preset", "ultrafast", 0);
    av_opt_set_int(video->priv_data, "forced-idr", 1, 0);
    av_opt_set(video->priv_data, "x265-params",
               "log-level=none:bframes=0:keyint=120:min-keyint=1:open-gop=0:scenecut=0:rc-lookahead=5", 0);
    if (avcodec_open2(video, hevc, nullptr) < 0 ||
        avcodec_parameters_from_context(writer->m_videoStream->codecpar, video) < 0) {
        result.error = cantStart;
        return result;
    }
    // The tag QuickTime players expect for HEVC with its parameter sets in the sample description.
    writer->m_videoStream->codecpar->codec_tag = MKTAG('h', 'v', 'c', '1');
    writer->m_videoStream->time_base = video->time_base;

    if (sound) {
        // Without a working AAC encoder the movie goes on without sound, as the request allows. The stream is
        // added only once the encoder is open, so a failure leaves no empty track behind.
        const AVCodec* aac = avcodec_find_encoder(AV_CODEC_ID_AAC);
        AVCodecContext* audio = aac ? avcodec_alloc_context3(aac) : nullptr;
        if (audio) {
            audio->sample_fmt = AV_SAMPLE_FMT_FLTP;
            audio->sample_rate = soundRate;
            av_channel_layout_default(&audio->ch_layout, 2);
            audio->bit_rate = 192000;
            audio->time_base = {1, soundRate};
            if (writer->m_output->oformat->flags & AVFMT_GLOBALHEADER)
                audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
        AVStream* stream = audio && avcodec_open2(audio, aac, nullptr) >= 0
                               ? avformat_new_stream(writer->m_output, nullptr)
                               : nullptr;
        if (stream && avcodec_parameters_from_context(stream->codecpar, audio) >= 0) {
            stream->time_base = audio->time_base;
            writer->m_audio = audio;
            writer->m_audioStream = stream;
            writer->m_fifo = av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, 2, soundRate);
        } else {
            avcodec_free_context(&audio);
            if (stream) {
                result.error = cantStart;
                return result;
            }
        }
    }

    int error = avio_open(&writer->m_output->pb, path.c_str(), AVIO_FLAG_WRITE);
    if (error < 0) {
        result.error = "The movie file couldn't be created (" + describe(error) + ").";
        return result;
    }
    error = avformat_write_header(writer->m_output, nullptr);
    if (error < 0) {
        result.error = "The movie couldn't be started (" + describe(error) + ").";
        return result;
    }
    writer->m_packet = av_packet_alloc();
    writer->m_thread = std::thread([w = writer.get()] { w->run(); });
    result.writer = std::move(writer);
    return result;
}

MovieWriter::~MovieWriter() {
    if (m_thread.joinable()) {
        {
            std::lock_guard guard(m_mutex);
            m_items.push_back(std::make_unique<Item>(Item{Item::Kind::Finish, {}, {}, {}, {}}));
            m_finishing = true;
        }
        m_wake.notify_one();
        m_thread.join();
    }
    if (m_output && m_output->pb) avio_closep(&m_output->pb);
    avformat_free_context(m_output);
    avcodec_free_context(&m_video);
    avcodec_free_context(&m_audio);
    if (m_fifo) av_audio_fifo_free(m_fifo);
    sws_freeContext(m_sws);
    av_packet_free(&m_packet);
}

bool MovieWriter::appendPicture(FramePtr picture, MediaTime time) {
    {
        std::lock_guard guard(m_mutex);
        if (!isWriting()) return false;
        if (m_queuedPictures >= pictureCapacity) {
            ++m_dropped;
            return false;
        }
        ++m_queuedPictures;
        m_items.push_back(
            std::make_unique<Item>(Item{Item::Kind::Picture, std::move(picture), time, {}, {}}));
    }
    m_wake.notify_one();
    return true;
}

bool MovieWriter::appendSound(FramePtr sound, MediaTime time) {
    {
        std::lock_guard guard(m_mutex);
        if (!isWriting() || !m_audio || m_queuedSound >= soundCapacity) return false;
        ++m_queuedSound;
        m_items.push_back(std::make_unique<Item>(Item{Item::Kind::Sound, std::move(sound), time, {}, {}}));
    }
    m_wake.notify_one();
    return true;
}

void MovieWriter::finish(std::optional<MediaTime> lastPicture,
                         std::function<void(std::optional<std::string>)> done) {
    {
        std::lock_guard guard(m_mutex);
        m_finishing = true;
        m_items.push_back(
            std::make_unique<Item>(Item{Item::Kind::Finish, {}, {}, lastPicture, std::move(done)}));
    }
    m_wake.notify_one();
}

void MovieWriter::run() {
    for (;;) {
        std::unique_ptr<Item> item;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return !m_items.empty(); });
            item = std::move(m_items.front());
            m_items.pop_front();
            if (item->kind == Item::Kind::Picture)
                --m_queuedPictures;
            else if (item->kind == Item::Kind::Sound)
                --m_queuedSound;
        }
        switch (item->kind) {
        case Item::Kind::Picture:
            if (!m_failed) encodePicture(*item->frame, item->time);
            break;
        case Item::Kind::Sound:
            if (!m_failed) takeSound(*item->frame, item->time);
            break;
        case Item::Kind::Finish:
            complete(item->lastPicture, item->done);
            return;
        }
    }
}

void MovieWriter::fail(int error) {
    if (!m_failed) {
        m_error = "The movie couldn't be written (" + describe(error) + ").";
        m_failed = true;
    }
}

bool MovieWriter::drain(AVCodecContext* codec, AVStream* stream) {
    for (;;) {
        const int result = avcodec_receive_packet(codec, m_packet);
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return true;
        if (result < 0) {
            fail(result);
            return false;
        }
        if (codec == m_video && m_packet->duration <= 0) m_packet->duration = m_frameDuration;
        av_packet_rescale_ts(m_packet, codec->time_base, stream->time_base);
        m_packet->stream_index = stream->index;
        const int written = av_interleaved_write_frame(m_output, m_packet);
        if (written < 0) {
            fail(written);
            return false;
        }
    }
}

bool MovieWriter::encodePicture(const AVFrame& picture, MediaTime time) {
    AVFrame* frame = av_frame_alloc();
    if (picture.format == AV_PIX_FMT_YUV420P) {
        av_frame_ref(frame, &picture);
        frame->width = m_width;
        frame->height = m_height;
    } else {
        frame->format = AV_PIX_FMT_YUV420P;
        frame->width = m_width;
        frame->height = m_height;
        m_sws = sws_getCachedContext(m_sws, m_width, m_height, AVPixelFormat(picture.format), m_width,
                                     m_height, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
        if (!m_sws || picture.width < m_width || picture.height < m_height ||
            av_frame_get_buffer(frame, 0) < 0 ||
            sws_scale(m_sws, picture.data, picture.linesize, 0, m_height, frame->data, frame->linesize) <=
                0) {
            av_frame_free(&frame);
            return false;
        }
    }
    frame->color_primaries = AVCOL_PRI_BT709;
    frame->color_trc = AVCOL_TRC_BT709;
    frame->colorspace = AVCOL_SPC_BT709;
    frame->color_range = AVCOL_RANGE_MPEG;

    int64_t pts = elapsed(m_start, time, videoScale);
    if (pts <= m_lastPts) pts = m_lastPts + 1;
    if (m_lastPts >= 0) m_frameDuration = pts - m_lastPts;
    frame->pts = pts;
    // A key frame at least every 2 seconds of presentation time, whatever the picture rate.
    const bool key = m_lastPts < 0 || pts - m_lastKeyPts >= 2 * videoScale - m_frameDuration / 2;
    frame->pict_type = key ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    if (key) m_lastKeyPts = pts;
    m_lastPts = pts;

    const int sent = avcodec_send_frame(m_video, frame);
    av_frame_free(&frame);
    if (sent < 0) {
        fail(sent);
        return false;
    }
    if (!drain(m_video, m_videoStream)) return false;
    m_videoEnd = av_rescale(pts + m_frameDuration, soundRate, videoScale);
    return !m_audio || encodeSoundUpTo(m_videoEnd, false);
}

void MovieWriter::takeSound(const AVFrame& sound, MediaTime time) {
    if (sound.format != AV_SAMPLE_FMT_FLTP || sound.ch_layout.nb_channels != 2 ||
        sound.sample_rate != soundRate)
        return;
    int skip = 0;
    if (m_soundNext < 0) {
        const int64_t offset = elapsed(m_start, time, soundRate);
        // Sound from before the first picture is not part of the movie.
        if (offset + sound.nb_samples <= 0) return;
        skip = offset < 0 ? int(-offset) : 0;
        m_soundNext = offset < 0 ? 0 : offset;
    }
    void* planes[2] = {sound.data[0] + skip * sizeof(float), sound.data[1] + skip * sizeof(float)};
    av_audio_fifo_write(m_fifo, planes, sound.nb_samples - skip);
    encodeSoundUpTo(m_videoEnd, false);
}

// Encodes buffered sound that ends at or before endSample; with final, also a shorter last frame, and
// everything after endSample is dropped.
bool MovieWriter::encodeSoundUpTo(int64_t endSample, bool final) {
    if (m_soundNext < 0) return true;
    const int frameSize = m_audio->frame_size > 0 ? m_audio->frame_size : 1024;
    for (;;) {
        const int64_t room = endSample - m_soundNext;
        int count = std::min<int64_t>(frameSize, av_audio_fifo_size(m_fifo));
        if (final)
            count = int(std::min<int64_t>(count, room));
        else if (count < frameSize || room < frameSize)
            return true;
        if (count <= 0) return true;
        AVFrame* frame = av_frame_alloc();
        frame->format = AV_SAMPLE_FMT_FLTP;
        frame->sample_rate = soundRate;
        av_channel_layout_default(&frame->ch_layout, 2);
        frame->nb_samples = count;
        if (av_frame_get_buffer(frame, 0) < 0) {
            av_frame_free(&frame);
            return false;
        }
        av_audio_fifo_read(m_fifo, reinterpret_cast<void**>(frame->data), count);
        frame->pts = m_soundNext;
        m_soundNext += count;
        const int sent = avcodec_send_frame(m_audio, frame);
        av_frame_free(&frame);
        if (sent < 0) {
            fail(sent);
            return false;
        }
        if (!drain(m_audio, m_audioStream)) return false;
    }
}

void MovieWriter::complete(std::optional<MediaTime> lastPicture,
                           const std::function<void(std::optional<std::string>)>& done) {
    if (!m_failed) {
        if (avcodec_send_frame(m_video, nullptr) >= 0) drain(m_video, m_videoStream);
        if (m_audio && !m_failed) {
            // The movie ends with its last picture; sound after it is cut off.
            int64_t end = m_videoEnd;
            if (lastPicture && m_lastPts >= 0) {
                const int64_t last = elapsed(m_start, *lastPicture, soundRate);
                end = std::min(end, last + av_rescale(m_frameDuration, soundRate, videoScale));
            }
            encodeSoundUpTo(end, true);
            if (!m_failed && avcodec_send_frame(m_audio, nullptr) >= 0) drain(m_audio, m_audioStream);
        }
    }
    if (!m_failed) {
        const int written = av_write_trailer(m_output);
        if (written < 0) fail(written);
    }
    if (m_output->pb) {
        const int error = m_output->pb->error;
        avio_closep(&m_output->pb);
        if (error < 0) fail(error);
    }
    if (!done) return;
    if (m_failed)
        done(m_error.empty() ? std::string(cantFinish) : m_error);
    else
        done(std::nullopt);
}

} // namespace brisma::capture
