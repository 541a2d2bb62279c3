#pragma once

// The MPEG-4 file an export writes: its streams, the packets of its encoders interleaved as they come, and
// its index moved to the front when it is finished. Every failure comes back as a sentence naming the file.
// It closes the file when it goes; removing a partial file is the caller's. Lives on the export's thread.

#include "Cadrion/media/AvSupport.h"

#include <QString>

namespace brisma {

class ExportMuxer {
public:
    ExportMuxer() = default;
    ~ExportMuxer();
    ExportMuxer(const ExportMuxer&) = delete;
    ExportMuxer& operator=(const ExportMuxer&) = delete;

    // Empty on success, else why not.
    QString create(const QString& path);
    // Whether encoders must put their parameter sets in the stream's header rather than in every key frame.
    bool wantsGlobalHeader() const;
    // A stream carrying what `codec` encodes; `tag` is the MPEG-4 sample entry ("avc1", "hvc1") or empty.
    AVStream* addStream(const AVCodecContext* codec, const QString& tag = {});
    // Opens the file and writes its header. Empty on success, else why not.
    QString start();
    // Writes every packet the encoder has ready into `stream`. Empty on success, else why not.
    QString drain(AVCodecContext* codec, AVStream* stream);
    // Writes the index and closes the file. Empty on success, else why not.
    QString finish();

private:
    QString cannotWrite(int code) const;

    AVFormatContext* format_ = nullptr;
    bool ioOpen_ = false;
    QString fileName_;
    QByteArray path_;
    av::PacketPtr packet_ = av::makePacket();
};

} // namespace brisma
