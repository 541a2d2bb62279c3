#pragma once

// The MPEG-4 file an export writes: its streams, the packets of its encoders interleaved as they come, and
// its index moved to the front when it is finished. It is written under a hidden ".part-<UUID>-<name>"
// beside the target and takes its name, replacing any file of that name, only once finished and synced;
// a muxer that goes unfinished removes its part, so a reader never sees half a movie and a failed export
// loses no older file. Every failure comes back as a sentence naming the file. Lives on the export's thread.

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
    // Writes the index, closes and syncs the file and gives it its name. Empty on success, else why not.
    QString finish();

private:
    QString cannotWrite(int code) const;
    // 0 once the part is synced and named, else the errno of the step that failed.
    int syncAndName();

    AVFormatContext* format_ = nullptr;
    bool ioOpen_ = false;
    QString fileName_;
    QByteArray target_;
    QByteArray path_; // the part written until finish()
    bool named_ = false;
    av::PacketPtr packet_ = av::makePacket();
};

} // namespace brisma
