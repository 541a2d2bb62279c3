// Video4Linux2 capture nodes stand for phones: a phone mirrored into a V4L2 device, or an HDMI or USB
// capture adapter. Pictures come through libavdevice at the largest size the node offers.
#include "capture-helper/CaptureSource.h"

#include <atomic>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <thread>
#include <unistd.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavdevice/avdevice.h>
#include <libavformat/avformat.h>
}

namespace brisma::capture {
namespace {

// libavdevice's names for the common V4L2 formats; others are left to its own choice.
const char* inputFormatName(uint32_t fourcc) {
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

class Video4LinuxSource final : public CaptureSource {
public:
    ~Video4LinuxSource() override {
        stop();
        avcodec_free_context(&m_decoder);
        avformat_close_input(&m_input);
    }

    bool open(const CaptureDevice& device) {
        avdevice_register_all();
        const AVInputFormat* v4l2 = av_find_input_format("video4linux2");
        if (!v4l2) return false;

        AVDictionary* options = nullptr;
        const int fd = ::open(device.node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return false;
        const std::vector<PictureFormat> formats = listFormats(fd);
        ::close(fd);
        if (const auto best = largestFormat(formats)) {
            const PictureFormat& format = formats[*best];
            av_dict_set(&options, "video_size",
                        (std::to_string(format.width) + "x" + std::to_string(format.height)).c_str(), 0);
            if (const char* name = inputFormatName(format.pixelFormat))
                av_dict_set(&options, "input_format", name, 0);
        }
        // Non-blocking reads, so that stopping never waits on a device that went quiet.
        m_input = avformat_alloc_context();
        m_input->flags |= AVFMT_FLAG_NONBLOCK;
        int result = avformat_open_input(&m_input, device.node.c_str(), v4l2, &options);
        av_dict_free(&options);
        if (result < 0) {
            // The chosen format could not be set: the device keeps its own.
            m_input = avformat_alloc_context();
            m_input->flags |= AVFMT_FLAG_NONBLOCK;
            if (avformat_open_input(&m_input, device.node.c_str(), v4l2, nullptr) < 0) return false;
        }
        if (avformat_find_stream_info(m_input, nullptr) < 0 || m_input->nb_streams < 1) return false;
        AVStream* stream = m_input->streams[0];
        const AVCodec* codec = avcodec_find_decoder(stream->codecpar->codec_id);
        if (!codec) return false;
        m_decoder = avcodec_alloc_context3(codec);
        if (!m_decoder || avcodec_parameters_to_context(m_decoder, stream->codecpar) < 0) return false;
        m_decoder->thread_count = 0;
        m_timeBase = stream->time_base;
        return avcodec_open2(m_decoder, codec, nullptr) >= 0;
    }

    bool hasSound() const override { return false; }

    void start(Handler pictures, Handler) override {
        stop();
        m_running = true;
        m_thread = std::thread([this, pictures = std::move(pictures)] { run(pictures); });
    }

    void stop() override {
        m_running = false;
        if (m_thread.joinable()) m_thread.join();
    }

private:
    void run(const Handler& pictures) {
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        while (m_running) {
            const int result = av_read_frame(m_input, packet);
            if (result == AVERROR(EAGAIN)) {
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
                continue;
            }
            if (result < 0) break; // unplugged or failed: pictures stop, as with a phone that goes away
            if (avcodec_send_packet(m_decoder, packet) >= 0) {
                while (avcodec_receive_frame(m_decoder, frame) >= 0) {
                    const int64_t pts = frame->best_effort_timestamp != AV_NOPTS_VALUE
                                            ? frame->best_effort_timestamp
                                            : packet->pts;
                    const MediaTime time{av_rescale_q(pts, m_timeBase, AVRational{1, 1000000}), 1000000};
                    AVFrame* picture = av_frame_alloc();
                    av_frame_move_ref(picture, frame);
                    pictures(adoptFrame(picture), time);
                }
            }
            av_packet_unref(packet);
        }
        av_frame_free(&frame);
        av_packet_free(&packet);
    }

    AVFormatContext* m_input = nullptr;
    AVCodecContext* m_decoder = nullptr;
    AVRational m_timeBase{1, 1000000};
    std::atomic<bool> m_running{false};
    std::thread m_thread;
};

} // namespace

std::unique_ptr<CaptureSource> openVideo4Linux(const CaptureDevice& device) {
    auto source = std::make_unique<Video4LinuxSource>();
    if (!source->open(device)) return nullptr;
    return source;
}

} // namespace brisma::capture
