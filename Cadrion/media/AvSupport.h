#pragma once

// Small helpers shared by the FFmpeg-facing files of the media layer. Not part of its interface.

#include "Cadrion/media/MediaTime.h"

#include <QString>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/frame.h>
}

#include <memory>

namespace brisma::av {

QString errorString(int code);

// A time in a stream's time base as a media time, exact when the time base is 1/n.
MediaTime toMediaTime(int64_t value, AVRational timeBase);
// A media time in a time base, rounded to the nearest tick.
int64_t fromMediaTime(const MediaTime& time, AVRational timeBase);

struct FormatCloser {
    void operator()(AVFormatContext* c) const { avformat_close_input(&c); }
};
struct CodecCloser {
    void operator()(AVCodecContext* c) const { avcodec_free_context(&c); }
};
struct FrameFreer {
    void operator()(AVFrame* f) const { av_frame_free(&f); }
};
struct PacketFreer {
    void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using FormatPtr = std::unique_ptr<AVFormatContext, FormatCloser>;
using CodecPtr = std::unique_ptr<AVCodecContext, CodecCloser>;
using FramePtr = std::unique_ptr<AVFrame, FrameFreer>;
using PacketPtr = std::unique_ptr<AVPacket, PacketFreer>;

inline FramePtr makeFrame() {
    return FramePtr(av_frame_alloc());
}
inline PacketPtr makePacket() {
    return PacketPtr(av_packet_alloc());
}

// Lowers FFmpeg's log level once per process.
void quietLogs();

// Opens a file for reading (no network protocols: only plain files are media here).
FormatPtr openInput(const QString& path, QString* error);

} // namespace brisma::av
