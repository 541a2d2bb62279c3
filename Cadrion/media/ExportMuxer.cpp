/*
 * Builds the movie in a part file and gives it the target's name at the end. Calls go create,
 * addStream for each opened encoder, start, drain as frames are encoded, then finish; the streams
 * must exist when start writes the header. ioOpen_ and named_ record how far this got, and from
 * them the destructor knows what to close and remove.
 */
#include "Cadrion/media/ExportMuxer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace brisma {

ExportMuxer::~ExportMuxer() {
    if (format_) {
        // avformat_close_input would try to close a muxer's pb; it is closed and freed by hand instead.
        if (ioOpen_) avio_closep(&format_->pb);
        avformat_free_context(format_);
    }
    if (!named_ && !path_.isEmpty()) ::unlink(path_.constData());
}

QString ExportMuxer::create(const QString& path) {
    const QFileInfo target(path);
    fileName_ = target.fileName();
    target_ = QFile::encodeName(path);
    // The part lies in the target's folder because rename() can't cross file systems. Both
    // arguments go in one arg() call, so a %1 in the file name is not replaced.
    path_ = QFile::encodeName(target.dir().filePath(
        QStringLiteral(".part-%1-%2").arg(QUuid::createUuid().toString(QUuid::WithoutBraces), fileName_)));
    if (avformat_alloc_output_context2(&format_, nullptr, "mp4", path_.constData()) < 0 || !format_) {
        format_ = nullptr;
        return QStringLiteral("The movie “%1” could not be created.").arg(fileName_);
    }
    return {};
}

bool ExportMuxer::wantsGlobalHeader() const {
    return format_ && (format_->oformat->flags & AVFMT_GLOBALHEADER);
}

AVStream* ExportMuxer::addStream(const AVCodecContext* codec, const QString& tag) {
    AVStream* stream = avformat_new_stream(format_, nullptr);
    if (!stream) return nullptr;
    avcodec_parameters_from_context(stream->codecpar, codec);
    const QByteArray fourcc = tag.toLatin1();
    if (fourcc.size() == 4) stream->codecpar->codec_tag = MKTAG(fourcc[0], fourcc[1], fourcc[2], fourcc[3]);
    stream->time_base = codec->time_base;
    if (codec->codec_type == AVMEDIA_TYPE_VIDEO) stream->avg_frame_rate = codec->framerate;
    return stream;
}

QString ExportMuxer::cannotWrite(int code) const {
    return QStringLiteral("The movie “%1” could not be written (%2).").arg(fileName_, av::errorString(code));
}

QString ExportMuxer::start() {
    const int ioRc = avio_open(&format_->pb, path_.constData(), AVIO_FLAG_WRITE);
    if (ioRc < 0) return cannotWrite(ioRc);
    ioOpen_ = true;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "movflags", "+faststart", 0);
    const int headerRc = avformat_write_header(format_, &options);
    av_dict_free(&options);
    return headerRc < 0 ? cannotWrite(headerRc) : QString();
}

QString ExportMuxer::drain(AVCodecContext* codec, AVStream* stream) {
    for (;;) {
        const int rc = avcodec_receive_packet(codec, packet_.get());
        // EAGAIN asks for more input and EOF ends a flush: both mean there is nothing to write for
        // now.
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return {};
        if (rc < 0) return QStringLiteral("The encoder failed (%1).").arg(av::errorString(rc));
        // Writing the header may have changed the stream's time base: if 1/30 became 1/15360,
        // timestamp 3 turns into 1536.
        av_packet_rescale_ts(packet_.get(), codec->time_base, stream->time_base);
        packet_->stream_index = stream->index;
        // Takes over the packet's data and leaves it blank, so packet_ can serve the next round.
        const int wrc = av_interleaved_write_frame(format_, packet_.get());
        if (wrc < 0) return cannotWrite(wrc);
    }
}

QString ExportMuxer::finish() {
    const int trailer = av_write_trailer(format_);
    if (trailer < 0)
        return QStringLiteral("The movie “%1” could not be finished (%2).")
            .arg(fileName_, av::errorString(trailer));
    // Closed before syncing, so that what avio still buffers has been handed to the system.
    avio_closep(&format_->pb);
    ioOpen_ = false;
    if (const int rc = syncAndName(); rc != 0)
        return QStringLiteral("The movie “%1” could not be finished (%2).")
            .arg(fileName_, QString::fromLocal8Bit(std::strerror(rc)));
    return {};
}

int ExportMuxer::syncAndName() {
    const int fd = ::open(path_.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    // errno is kept before close() can change it.
    const int synced = ::fsync(fd) == 0 ? 0 : errno;
    ::close(fd);
    if (synced != 0) return synced;
    // Renamed only after the sync: otherwise a crash could leave the target's name on incomplete
    // data.
    if (::rename(path_.constData(), target_.constData()) != 0) return errno;
    named_ = true;
    // The new name is on the disk too.
    const QByteArray folder = QFile::encodeName(QFileInfo(QFile::decodeName(target_)).absolutePath());
    // Failing to sync the folder isn't reported, as the movie already has its name.
    if (const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return 0;
}

} // namespace brisma
