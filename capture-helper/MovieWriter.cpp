/*
 * Encodes queued pictures and sound with FFmpeg and muxes them into one movie file. The start call
 * builds the muxer and encoders and launches the thread last; from then on callers only add items
 * under the mutex, and the thread takes them off in order. Each picture is encoded first and moves
 * the end of the video forward, which in turn releases buffered sound up to that point. A finish
 * item flushes both encoders, writes the trailer, closes the file and ends the thread. The first
 * error stops further encoding, but the queue is still emptied so that the finish item is reached.
 */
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
// Ticks per second of the video time base. A 60 Hz picture lasts a whole 1500 ticks, which is 800
// samples of sound.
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

// One queue entry. Pictures and sound use frame and time; a finish entry uses lastPicture and done
// instead, and leaves the frame empty.
struct MovieWriter::Item {
    enum class Kind { Picture, Sound, Finish } kind;
    FramePtr frame;
    MediaTime time;
    std::optional<MediaTime> lastPicture;
    std::function<void(std::optional<std::string>)> done;
};

// Computed in double, so large sides can't overflow an int. 1920 x 1080 gives 18662400 bits per
// second.
int64_t MovieWriter::bitRate(int width, int height) {
    return int64_t(double(width) * double(height) * 60.0 * 0.15);
}

// Each early return destroys the half-built writer, whose destructor frees whatever exists so far
// and skips the join because no thread runs yet. Any old file at path is already gone by then,
// even if a later step fails.
MovieWriter::Started MovieWriter::start(const std::string& path, const AVFrame& first, MediaTime firstTime,
                                        bool sound) {
    Started result;
    if (first.width <= 1 || first.height <= 1) {
        result.error = cantStart;
        return result;
    }
    std::unique_ptr<MovieWriter> writer(new MovieWriter);
    writer->path_ = path;
    writer->start_ = firstTime;
    // 4:2:0 HEVC needs even sides: the last column or row of an odd picture is left out.
    writer->width_ = first.width & ~1;
    writer->height_ = first.height & ~1;

    // Only a file is replaced; unlink leaves a folder of that name alone and the writer then fails on it.
    ::unlink(path.c_str());

    if (avformat_alloc_output_context2(&writer->output_, nullptr, "mov", path.c_str()) < 0 ||
        !writer->output_) {
        result.error = cantStart;
        return result;
    }
    // Chosen by name because the options set below belong to libx265.
    const AVCodec* hevc = avcodec_find_encoder_by_name("libx265");
    writer->video_ = hevc ? avcodec_alloc_context3(hevc) : nullptr;
    writer->videoStream_ = avformat_new_stream(writer->output_, nullptr);
    if (!writer->video_ || !writer->videoStream_) {
        result.error = cantStart;
        return result;
    }
    AVCodecContext* video = writer->video_;
    video->width = writer->width_;
    video->height = writer->height_;
    video->pix_fmt = AV_PIX_FMT_YUV420P;
    // Picture times are given in these units, so the 60 set as the frame rate is only nominal and
    // pictures may come at uneven intervals.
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
    // With this flag the encoder puts its parameter sets in extradata, which the muxer needs for
    // the header. It must be set before the encoder is opened.
    if (writer->output_->oformat->flags & AVFMT_GLOBALHEADER) video->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    av_opt_set(video->priv_data, "preset", "ultrafast", 0);
    av_opt_set_int(video->priv_data, "forced-idr", 1, 0);
    av_opt_set(video->priv_data, "x265-params",
               "log-level=none:bframes=0:keyint=120:min-keyint=1:open-gop=0:scenecut=0:rc-lookahead=5", 0);
    if (avcodec_open2(video, hevc, nullptr) < 0 ||
        avcodec_parameters_from_context(writer->videoStream_->codecpar, video) < 0) {
        result.error = cantStart;
        return result;
    }
    // The tag QuickTime players expect for HEVC with its parameter sets in the sample description.
    writer->videoStream_->codecpar->codec_tag = MKTAG('h', 'v', 'c', '1');
    writer->videoStream_->time_base = video->time_base;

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
            if (writer->output_->oformat->flags & AVFMT_GLOBALHEADER)
                audio->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        }
        // The stream comes into being only if the encoder opened. If copying the parameters then
        // fails, the whole start fails, since the added stream can't be taken out again.
        AVStream* stream = audio && avcodec_open2(audio, aac, nullptr) >= 0
                               ? avformat_new_stream(writer->output_, nullptr)
                               : nullptr;
        if (stream && avcodec_parameters_from_context(stream->codecpar, audio) >= 0) {
            stream->time_base = audio->time_base;
            writer->audio_ = audio;
            writer->audioStream_ = stream;
            // One second of room to begin with; av_audio_fifo_write enlarges the buffer when more
            // sound has to wait.
            writer->fifo_ = av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, 2, soundRate);
        } else {
            avcodec_free_context(&audio);
            if (stream) {
                result.error = cantStart;
                return result;
            }
        }
    }

    int error = avio_open(&writer->output_->pb, path.c_str(), AVIO_FLAG_WRITE);
    if (error < 0) {
        result.error = "The movie file couldn't be created (" + describe(error) + ").";
        return result;
    }
    // All streams must be complete before this call. The muxer may replace their time bases here,
    // which is why drain rescales every packet.
    error = avformat_write_header(writer->output_, nullptr);
    if (error < 0) {
        result.error = "The movie couldn't be started (" + describe(error) + ").";
        return result;
    }
    writer->packet_ = av_packet_alloc();
    // Started last, so the thread finds every field above already set.
    writer->thread_ = std::thread([w = writer.get()] { w->run(); });
    result.writer = std::move(writer);
    return result;
}

// Without an earlier finish, this queues one with no callback, so the waiting items are still
// written and the movie is completed. After an earlier finish the extra item stays unread and the
// join only waits for the thread to end. It must not run on the writer's own thread, which would
// then join itself.
MovieWriter::~MovieWriter() {
    if (thread_.joinable()) {
        {
            std::lock_guard guard(mutex_);
            items_.push_back(std::make_unique<Item>(Item{Item::Kind::Finish, {}, {}, {}, {}}));
            finishing_ = true;
        }
        wake_.notify_one();
        thread_.join();
    }
    // Still open only if the thread never ran, because complete closes it otherwise.
    if (output_ && output_->pb) avio_closep(&output_->pb);
    avformat_free_context(output_);
    avcodec_free_context(&video_);
    avcodec_free_context(&audio_);
    if (fifo_) av_audio_fifo_free(fifo_);
    sws_freeContext(sws_);
    av_packet_free(&packet_);
}

// The state is checked under the same lock that finish holds while it queues its item, so no
// picture can land behind the finish item and be lost without the caller knowing.
bool MovieWriter::appendPicture(FramePtr picture, MediaTime time) {
    {
        std::lock_guard guard(mutex_);
        if (!isWriting()) return false;
        // Only pictures refused for a full queue are counted as dropped, not those that arrive
        // after a failure or finish.
        if (queuedPictures_ >= pictureCapacity) {
            ++dropped_;
            return false;
        }
        ++queuedPictures_;
        items_.push_back(
            std::make_unique<Item>(Item{Item::Kind::Picture, std::move(picture), time, {}, {}}));
    }
    wake_.notify_one();
    return true;
}

bool MovieWriter::appendSound(FramePtr sound, MediaTime time) {
    {
        std::lock_guard guard(mutex_);
        if (!isWriting() || !audio_ || queuedSound_ >= soundCapacity) return false;
        ++queuedSound_;
        items_.push_back(std::make_unique<Item>(Item{Item::Kind::Sound, std::move(sound), time, {}, {}}));
    }
    wake_.notify_one();
    return true;
}

// Returns without waiting. Items already queued are handled first, as the queue keeps their order.
void MovieWriter::finish(std::optional<MediaTime> lastPicture,
                         std::function<void(std::optional<std::string>)> done) {
    {
        std::lock_guard guard(mutex_);
        finishing_ = true;
        items_.push_back(
            std::make_unique<Item>(Item{Item::Kind::Finish, {}, {}, lastPicture, std::move(done)}));
    }
    wake_.notify_one();
}

// The lock is held only to take an item off, never while encoding, so appends wait very briefly at
// most.
void MovieWriter::run() {
    for (;;) {
        std::unique_ptr<Item> item;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return !items_.empty(); });
            item = std::move(items_.front());
            items_.pop_front();
            // The count falls as soon as the item is taken, so the picture being encoded doesn't
            // use up a place in the queue.
            if (item->kind == Item::Kind::Picture)
                --queuedPictures_;
            else if (item->kind == Item::Kind::Sound)
                --queuedSound_;
        }
        switch (item->kind) {
        case Item::Kind::Picture:
            if (!failed_) encodePicture(*item->frame, item->time);
            break;
        case Item::Kind::Sound:
            if (!failed_) takeSound(*item->frame, item->time);
            break;
        case Item::Kind::Finish:
            complete(item->lastPicture, item->done);
            return;
        }
    }
}

// Keeps the first error, as later ones are usually its consequences. The text is stored before the
// flag is set.
void MovieWriter::fail(int error) {
    if (!failed_) {
        error_ = "The movie couldn't be written (" + describe(error) + ").";
        failed_ = true;
    }
}

// Called after each frame sent, and again after the flush. EAGAIN means the encoder wants more
// input and EOF that it is empty; both are a normal end of the loop.
bool MovieWriter::drain(AVCodecContext* codec, AVStream* stream) {
    for (;;) {
        const int result = avcodec_receive_packet(codec, packet_);
        if (result == AVERROR(EAGAIN) || result == AVERROR_EOF) return true;
        if (result < 0) {
            fail(result);
            return false;
        }
        // Filled in before rescaling, because frameDuration_ counts in the encoder's time base.
        if (codec == video_ && packet_->duration <= 0) packet_->duration = frameDuration_;
        av_packet_rescale_ts(packet_, codec->time_base, stream->time_base);
        packet_->stream_index = stream->index;
        // Takes over the packet's data and leaves the packet blank, so the one packet_ serves both
        // encoders.
        const int written = av_interleaved_write_frame(output_, packet_);
        if (written < 0) {
            fail(written);
            return false;
        }
    }
}

bool MovieWriter::encodePicture(const AVFrame& picture, MediaTime time) {
    AVFrame* frame = av_frame_alloc();
    // No pixels are copied here: the new frame refers to the same buffers, and the smaller width
    // and height crop an odd last column or row. Other formats are converted into a buffer of
    // their own.
    if (picture.format == AV_PIX_FMT_YUV420P) {
        av_frame_ref(frame, &picture);
        frame->width = width_;
        frame->height = height_;
    } else {
        frame->format = AV_PIX_FMT_YUV420P;
        frame->width = width_;
        frame->height = height_;
        sws_ = sws_getCachedContext(sws_, width_, height_, AVPixelFormat(picture.format), width_,
                                     height_, AV_PIX_FMT_YUV420P, SWS_BILINEAR, nullptr, nullptr, nullptr);
        // A picture too small for the movie would make the scaler read past its planes. It is
        // skipped, as is one that can't be converted, without failing the movie.
        if (!sws_ || picture.width < width_ || picture.height < height_ ||
            av_frame_get_buffer(frame, 0) < 0 ||
            sws_scale(sws_, picture.data, picture.linesize, 0, height_, frame->data, frame->linesize) <=
                0) {
            av_frame_free(&frame);
            return false;
        }
    }
    frame->color_primaries = AVCOL_PRI_BT709;
    frame->color_trc = AVCOL_TRC_BT709;
    frame->colorspace = AVCOL_SPC_BT709;
    frame->color_range = AVCOL_RANGE_MPEG;

    int64_t pts = elapsed(start_, time, videoScale);
    // Times must rise strictly. A picture at 3000 after another at 3000 moves to 3001, and a first
    // picture from before the start moves to 0.
    if (pts <= lastPts_) pts = lastPts_ + 1;
    // The gap to the previous picture stands in for the length of this one; the first picture
    // keeps the default of 1500 ticks, 1/60 s.
    if (lastPts_ >= 0) frameDuration_ = pts - lastPts_;
    frame->pts = pts;
    // A key frame at least every 2 seconds of presentation time, whatever the picture rate.
    const bool key = lastPts_ < 0 || pts - lastKeyPts_ >= 2 * videoScale - frameDuration_ / 2;
    // The limit above lies half a picture below 180000 ticks, so slight jitter doesn't push the
    // key frame to the next picture: at 1500 ticks apart, 179250 is enough. Other pictures leave
    // the type to the encoder.
    frame->pict_type = key ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    if (key) lastKeyPts_ = pts;
    lastPts_ = pts;

    const int sent = avcodec_send_frame(video_, frame);
    av_frame_free(&frame);
    if (sent < 0) {
        fail(sent);
        return false;
    }
    if (!drain(video_, videoStream_)) return false;
    // Example: a picture at 3000 lasting 1500 ticks ends at 4500, which is sample 2400.
    videoEnd_ = av_rescale(pts + frameDuration_, soundRate, videoScale);
    // Sound is held back until the pictures reach it, so whatever lies beyond the last one can
    // still be cut.
    return !audio_ || encodeSoundUpTo(videoEnd_, false);
}

// Only planar float, stereo, 48 kHz sound is taken, as nothing here resamples. The first accepted
// block fixes the position in the movie; later blocks simply follow on, and their times are not
// used.
void MovieWriter::takeSound(const AVFrame& sound, MediaTime time) {
    if (sound.format != AV_SAMPLE_FMT_FLTP || sound.ch_layout.nb_channels != 2 ||
        sound.sample_rate != soundRate)
        return;
    int skip = 0;
    if (soundNext_ < 0) {
        const int64_t offset = elapsed(start_, time, soundRate);
        // Sound from before the first picture is not part of the movie.
        if (offset + sound.nb_samples <= 0) return;
        // A block of 1024 samples starting 300 before the first picture loses those 300 and begins
        // at 0. One starting 480 after it keeps all its samples, and the track begins 10 ms in.
        skip = offset < 0 ? int(-offset) : 0;
        soundNext_ = offset < 0 ? 0 : offset;
    }
    void* planes[2] = {sound.data[0] + skip * sizeof(float), sound.data[1] + skip * sizeof(float)};
    av_audio_fifo_write(fifo_, planes, sound.nb_samples - skip);
    encodeSoundUpTo(videoEnd_, false);
}

// Encodes buffered sound that ends at or before endSample; with final, also a shorter last frame, and
// everything after endSample is dropped.
bool MovieWriter::encodeSoundUpTo(int64_t endSample, bool final) {
    if (soundNext_ < 0) return true;
    const int frameSize = audio_->frame_size > 0 ? audio_->frame_size : 1024;
    for (;;) {
        // Can be zero or negative when finishing before the buffered sound begins; the count check
        // below then ends the loop.
        const int64_t room = endSample - soundNext_;
        int count = std::min<int64_t>(frameSize, av_audio_fifo_size(fifo_));
        // Until the end, a frame goes out only when it is full and fits. At the end, 1500 buffered
        // samples with room for 1300 become frames of 1024 and 276. Only the last frame can be
        // short, which is what the encoder accepts.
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
        av_audio_fifo_read(fifo_, reinterpret_cast<void**>(frame->data), count);
        frame->pts = soundNext_;
        // Moves on with the read above, so it keeps naming the position of the first sample left
        // in the fifo.
        soundNext_ += count;
        const int sent = avcodec_send_frame(audio_, frame);
        av_frame_free(&frame);
        if (sent < 0) {
            fail(sent);
            return false;
        }
        if (!drain(audio_, audioStream_)) return false;
    }
}

void MovieWriter::complete(std::optional<MediaTime> lastPicture,
                           const std::function<void(std::optional<std::string>)>& done) {
    if (!failed_) {
        // A null frame tells the encoder to hand out the pictures it still holds. No picture can
        // be sent after it.
        if (avcodec_send_frame(video_, nullptr) >= 0) drain(video_, videoStream_);
        if (audio_ && !failed_) {
            // The movie ends with its last picture; sound after it is cut off.
            int64_t end = videoEnd_;
            if (lastPicture && lastPts_ >= 0) {
                const int64_t last = elapsed(start_, *lastPicture, soundRate);
                end = std::min(end, last + av_rescale(frameDuration_, soundRate, videoScale));
            }
            encodeSoundUpTo(end, true);
            if (!failed_ && avcodec_send_frame(audio_, nullptr) >= 0) drain(audio_, audioStream_);
        }
    }
    // After a failure no trailer is written, but the file is closed all the same.
    if (!failed_) {
        const int written = av_write_trailer(output_);
        if (written < 0) fail(written);
    }
    if (output_->pb) {
        // Write errors stay recorded in the I/O context and must be read before closing, which
        // frees it.
        const int error = output_->pb->error;
        avio_closep(&output_->pb);
        if (error < 0) fail(error);
    }
    // The destructor's finish item has no callback. When there is one it runs last, with the file
    // already closed.
    if (!done) return;
    if (failed_)
        done(error_.empty() ? std::string(cantFinish) : error_);
    else
        done(std::nullopt);
}

} // namespace brisma::capture
