// Video4Linux2 capture nodes stand for phones: a phone mirrored into a V4L2 device, or an HDMI or USB
// capture adapter. Pictures come through libavdevice at the largest size the node offers; an adapter's sound
// is the ALSA capture card on the same USB device. libavdevice stamps both with the wall clock, so
// pictures and sound share one clock.
#include "capture-helper/CaptureSource.h"

#include <atomic>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswresample/swresample.h>
}

namespace brisma::capture {
namespace {

// libavdevice's names for the common V4L2 formats; others are left to its own choice.
const char* inputFormatName(uint32_t fourcc) {
    // A null result makes open leave out the input_format option. Both JPEG variants map to the
    // one MJPEG name.
    switch (fourcc) {
    case V4L2_PIX_FMT_MJPEG:
    case V4L2_PIX_FMT_JPEG:
        return "mjpeg";
    case V4L2_PIX_FMT_YUYV:
        return "yuyv422";
    case V4L2_PIX_FMT_UYVY:
        return "uyvy422";
    case V4L2_PIX_FMT_NV12:
        return "nv12";
    case V4L2_PIX_FMT_YUV420:
        return "yuv420p";
    case V4L2_PIX_FMT_RGB24:
        return "rgb24";
    case V4L2_PIX_FMT_BGR24:
        return "bgr24";
    case V4L2_PIX_FMT_H264:
        return "h264";
    default:
        return nullptr;
    }
}

// Follows the symbolic links of sysfs to the real device directory. A path that does not exist
// gives an empty string, which parentOf passes on as empty, so callers need to test only once.
std::string resolved(const std::string& path) {
    char buffer[PATH_MAX];
    return ::realpath(path.c_str(), buffer) ? std::string(buffer) : std::string();
}

// Drops the last component: "/a/b/c" gives "/a/b". A path directly under the root, or one without
// a slash, gives an empty string.
std::string parentOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos || slash == 0 ? std::string() : path.substr(0, slash);
}

// The ALSA capture device ("plughw:N,0") of the sound card that sits on the same USB device as the node.
std::string soundCardFor(const std::string& node) {
    const std::string name = node.substr(node.rfind('/') + 1);
    // The device link leads to one interface of the USB device, such as ".../1-2/1-2:1.0"; its
    // parent ".../1-2" is the device itself, which the sound interfaces of the same adapter share.
    const std::string usbDevice = parentOf(resolved("/sys/class/video4linux/" + name + "/device"));
    // Without this check, a card whose own link cannot be resolved would also yield an empty
    // parent and count as a match.
    if (usbDevice.empty()) return {};
    DIR* dir = ::opendir("/sys/class/sound");
    if (!dir) return {};
    std::string found;
    while (dirent* entry = ::readdir(dir)) {
        const std::string card = entry->d_name;
        // The directory also holds entries such as "controlC1" and "pcmC1D0c"; only names that
        // begin with "card" go on.
        if (card.rfind("card", 0) != 0) continue;
        struct stat info {};
        const std::string number = card.substr(4);
        // The card must share the USB parent and have a capture side on its PCM device 0, which
        // pcm0c stands for; a playback-only card fails the second test. For "card1" the result is
        // "plughw:1,0", and the first match wins.
        if (parentOf(resolved("/sys/class/sound/" + card + "/device")) == usbDevice &&
            ::stat(("/proc/asound/" + card + "/pcm0c").c_str(), &info) == 0) {
            found = "plughw:" + number + ",0";
            break;
        }
    }
    ::closedir(dir);
    return found;
}

class Video4LinuxSource final : public CaptureSource {
public:
    ~Video4LinuxSource() override {
        // The capture thread uses input_ and decoder_, so it is joined before they are freed. The
        // free functions accept pointers that are still null, so this also cleans up after an open
        // that failed half-way.
        stop();
        avcodec_free_context(&decoder_);
        avformat_close_input(&input_);
        avcodec_free_context(&soundDecoder_);
        avformat_close_input(&soundInput_);
        swr_free(&resampler_);
    }

    // Sound is optional: without a card, or when it cannot be opened, pictures come alone.
    void openSound(const std::string& node) {
        const std::string card = soundCardFor(node);
        const AVInputFormat* alsa = av_find_input_format("alsa");
        if (card.empty() || !alsa) return;
        AVDictionary* options = nullptr;
        av_dict_set(&options, "sample_rate", "48000", 0);
        av_dict_set(&options, "channels", "2", 0);
        soundInput_ = avformat_alloc_context();
        soundInput_->flags |= AVFMT_FLAG_NONBLOCK;
        const int result = avformat_open_input(&soundInput_, card.c_str(), alsa, &options);
        av_dict_free(&options);
        if (result < 0 || soundInput_->nb_streams < 1) {
            avformat_close_input(&soundInput_);
            return;
        }
        AVStream* stream = soundInput_->streams[0];
        const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
        soundDecoder_ = codec ? avcodec_alloc_context3(codec) : nullptr;
        if (!soundDecoder_ || avcodec_parameters_to_context(soundDecoder_, stream->codecpar) < 0 ||
            avcodec_open2(soundDecoder_, codec, nullptr) < 0) {
            avcodec_free_context(&soundDecoder_);
            avformat_close_input(&soundInput_);
            return;
        }
        AVChannelLayout stereo;
        av_channel_layout_default(&stereo, 2);
        if (swr_alloc_set_opts2(&resampler_, &stereo, AV_SAMPLE_FMT_FLTP, 48000, &soundDecoder_->ch_layout,
                                soundDecoder_->sample_fmt, soundDecoder_->sample_rate, 0, nullptr) < 0 ||
            swr_init(resampler_) < 0) {
            swr_free(&resampler_);
            avcodec_free_context(&soundDecoder_);
            avformat_close_input(&soundInput_);
            return;
        }
        soundTimeBase_ = stream->time_base;
    }

    // Sets up input_, decoder_ and timeBase_, and has to succeed before start. On failure it just
    // returns false and leaves what it has allocated to the destructor.
    bool open(const CaptureDevice& device) {
        // Registers the libavdevice inputs; av_find_input_format cannot find "video4linux2" before
        // that.
        avdevice_register_all();
        const AVInputFormat* v4l2 = av_find_input_format("video4linux2");
        if (!v4l2) return false;

        AVDictionary* options = nullptr;
        // This descriptor serves only to list the formats and is closed again before libavformat
        // opens the node for itself.
        const int fd = ::open(device.node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return false;
        const std::vector<PictureFormat> formats = listFormats(fd);
        ::close(fd);
        // largestFormat yields an index into formats, or nothing, in which case no size is
        // requested and the device's current one applies. A 1920 by 1080 format becomes the option
        // "1920x1080".
        if (const auto best = largestFormat(formats)) {
            const PictureFormat& format = formats[*best];
            av_dict_set(&options, "video_size",
                        (std::to_string(format.width) + "x" + std::to_string(format.height)).c_str(), 0);
            if (const char* name = inputFormatName(format.pixelFormat))
                av_dict_set(&options, "input_format", name, 0);
        }
        // Wall-clock time stamps, the clock libavdevice gives ALSA sound too.
        av_dict_set(&options, "timestamps", "abs", 0);
        // Non-blocking reads, so that stopping never waits on a device that went quiet.
        input_ = avformat_alloc_context();
        input_->flags |= AVFMT_FLAG_NONBLOCK;
        // Takes the options it recognises out of the dictionary; the rest is freed on the next
        // line whether or not the open succeeded.
        int result = avformat_open_input(&input_, device.node.c_str(), v4l2, &options);
        av_dict_free(&options);
        // A failed avformat_open_input has already freed the context and set input_ to null, so
        // the second attempt needs a new one with the non-blocking flag set again.
        if (result < 0) {
            // The chosen format could not be set: the device keeps its own.
            input_ = avformat_alloc_context();
            input_->flags |= AVFMT_FLAG_NONBLOCK;
            AVDictionary* fallback = nullptr;
            // Only size and format are dropped for the second attempt; the time stamps must stay
            // on the wall clock either way.
            av_dict_set(&fallback, "timestamps", "abs", 0);
            result = avformat_open_input(&input_, device.node.c_str(), v4l2, &fallback);
            av_dict_free(&fallback);
            if (result < 0) return false;
        }
        if (avformat_find_stream_info(input_, nullptr) < 0 || input_->nb_streams < 1) return false;
        AVStream* stream = input_->streams[0];
        const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
        // Raw formats such as YUYV also pass through a decoder here, so run can treat compressed
        // and uncompressed devices alike.
        if (!codec) return false;
        decoder_ = avcodec_alloc_context3(codec);
        if (!decoder_ || avcodec_parameters_to_context(decoder_, stream->codecpar) < 0) return false;
        // Zero lets libavcodec choose the number of decoding threads.
        decoder_->thread_count = 0;
        // run needs this to turn the stream's time stamps into microseconds.
        timeBase_ = stream->time_base;
        return avcodec_open2(decoder_, codec, nullptr) >= 0;
    }

    bool hasSound() const override { return false; }

    void start(Handler pictures, Handler) override {
        // Ends an earlier run first, since replacing a joinable std::thread would terminate the
        // program. The handler moves into the new thread's closure and lives as long as the
        // thread.
        stop();
        running_ = true;
        thread_ = std::thread([this, pictures = std::move(pictures)] { run(pictures); });
    }

    void stop() override {
        // run checks the flag between reads, and reads do not block, so the join is short unless a
        // handler is slow. Once it returns, no more pictures are delivered. Calling stop from
        // inside a handler would make the thread join itself.
        running_ = false;
        if (thread_.joinable()) thread_.join();
    }

private:
    void run(const Handler& pictures) {
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        while (running_) {
            const int result = av_read_frame(input_, packet);
            if (result == AVERROR(EAGAIN)) {
                // No picture is ready yet. The pause keeps the loop from spinning and is short
                // beside the 16.7 ms between pictures at 60 per second.
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                continue;
            }
            if (result < 0) break; // unplugged or failed: pictures stop, as with a phone that goes away
            // A packet the decoder rejects is skipped and reading goes on, so one damaged picture
            // does not end the stream.
            if (avcodec_send_packet(decoder_, packet) >= 0) {
                // Drains the decoder after each packet, since one packet may yield no picture, one
                // or several.
                while (avcodec_receive_frame(decoder_, frame) >= 0) {
                    // The decoder's own estimate comes first; the packet's time stamp stands in
                    // when there is none.
                    const int64_t pts = frame->best_effort_timestamp != AV_NOPTS_VALUE
                                            ? frame->best_effort_timestamp
                                            : packet->pts;
                    // Rescales to microseconds: with a time base of 1/1000, a pts of 500 becomes
                    // 500000.
                    const MediaTime time{av_rescale_q(pts, timeBase_, AVRational{1, 1000000}), 1000000};
                    AVFrame* picture = av_frame_alloc();
                    // Moves the buffer references without copying pixels and leaves frame blank
                    // for the next round, so the picture handed on does not depend on this loop's
                    // frame.
                    av_frame_move_ref(picture, frame);
                    pictures(adoptFrame(picture), time);
                }
            }
            // Needed after rejected packets too; otherwise the packet's data would leak with each
            // read.
            av_packet_unref(packet);
        }
        // After a read error the thread ends here while running_ stays true; it remains joinable
        // until stop collects it.
        av_frame_free(&frame);
        av_packet_free(&packet);
    }

    void runSound(const Handler& sound) {
        AVPacket* packet = av_packet_alloc();
        AVFrame* decoded = av_frame_alloc();
        while (running_) {
            if (av_read_frame(soundInput_, packet) < 0) break;
            if (avcodec_send_packet(soundDecoder_, packet) >= 0) {
                while (avcodec_receive_frame(soundDecoder_, decoded) >= 0) {
                    AVFrame* converted = av_frame_alloc();
                    converted->format = AV_SAMPLE_FMT_FLTP;
                    converted->sample_rate = 48000;
                    av_channel_layout_default(&converted->ch_layout, 2);
                    const int64_t pts = decoded->pts != AV_NOPTS_VALUE ? decoded->pts : packet->pts;
                    if (swr_convert_frame(resampler_, converted, decoded) >= 0 &&
                        converted->nb_samples > 0) {
                        const MediaTime time{av_rescale_q(pts, soundTimeBase_, AVRational{1, 1000000}),
                                             1000000};
                        sound(adoptFrame(converted), time);
                    } else {
                        av_frame_free(&converted);
                    }
                    av_frame_unref(decoded);
                }
            }
            av_packet_unref(packet);
        }
        av_frame_free(&decoded);
        av_packet_free(&packet);
    }

    AVFormatContext* soundInput_ = nullptr;
    AVCodecContext* soundDecoder_ = nullptr;
    SwrContext* resampler_ = nullptr;
    AVRational soundTimeBase_{1, 1000000};
    std::thread soundThread_;
    AVFormatContext* input_ = nullptr;
    AVCodecContext* decoder_ = nullptr;
    AVRational timeBase_{1, 1000000};
    // Shared between the thread that calls start and stop and the capture thread.
    std::atomic<bool> running_{false};
    std::thread thread_;
};

} // namespace

std::unique_ptr<CaptureSource> openVideo4Linux(const CaptureDevice& device) {
    auto source = std::make_unique<Video4LinuxSource>();
    // Returning null destroys the half-opened source, whose destructor releases whatever open had
    // allocated.
    if (!source->open(device)) return nullptr;
    return source;
}

} // namespace brisma::capture
