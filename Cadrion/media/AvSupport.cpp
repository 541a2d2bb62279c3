/*
 * Connects FFmpeg with the media layer: opens files as owned format contexts, converts stream
 * times to MediaTime and back, and turns error codes into text. FFmpeg's missing timestamp and an
 * invalid MediaTime stand for each other in both directions.
 */
#include "Cadrion/media/AvSupport.h"

#include <QFileInfo>

extern "C" {
#include <libavutil/error.h>
#include <libavutil/log.h>
#include <libavutil/mathematics.h>
}

#include <limits>
#include <mutex>

namespace brisma::av {

QString errorString(int code) {
    char buffer[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, buffer, sizeof buffer);
    return QString::fromUtf8(buffer);
}

MediaTime toMediaTime(int64_t value, AVRational timeBase) {
    if (value == AV_NOPTS_VALUE || timeBase.den <= 0 || timeBase.num <= 0) return MediaTime::invalid();
    if (timeBase.num == 1) return MediaTime(value, timeBase.den);
    // Rare time bases such as 1001/30000: keep them exact at den when the product fits.
    const __int128 v = __int128(value) * timeBase.num;
    // Thirty ticks of 1001/30000 become 30030/30000, which is 1.001 s with no rounding; the
    // 1/90000 fallback below may round.
    if (v >= std::numeric_limits<int64_t>::min() && v <= std::numeric_limits<int64_t>::max())
        return MediaTime(int64_t(v), timeBase.den);
    return MediaTime(av_rescale_q(value, timeBase, AVRational{1, 90000}), 90000);
}

int64_t fromMediaTime(const MediaTime& time, AVRational timeBase) {
    if (!time.isValid()) return AV_NOPTS_VALUE;
    // PASS_MINMAX leaves the smallest and largest 64-bit values as they are instead of rescaling
    // them.
    return av_rescale_q_rnd(time.value(), AVRational{1, time.timescale()}, timeBase,
                            AVRounding(AV_ROUND_NEAR_INF | AV_ROUND_PASS_MINMAX));
}

void quietLogs() {
    // FFmpeg's warnings about odd files would otherwise flood the terminal; failures reach the caller.
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_ERROR); });
}

FormatPtr openInput(const QString& path, QString* error) {
    quietLogs();
    auto fail = [&](const QString& message) {
        if (error) *error = message;
        return FormatPtr();
    };
    const QFileInfo info(path);
    if (!info.exists() || !info.isFile())
        return fail(QStringLiteral("The movie “%1” could not be found.").arg(info.fileName()));
    AVFormatContext* raw = nullptr;
    AVDictionary* options = nullptr;
    // Only the file protocol: a movie must never make us open anything else.
    av_dict_set(&options, "protocol_whitelist", "file", 0);
    const QByteArray local = QFile::encodeName(info.absoluteFilePath());
    const int rc = avformat_open_input(&raw, local.constData(), nullptr, &options);
    // avformat_open_input leaves the options it did not use in the dictionary, so it is freed on
    // success and failure alike.
    av_dict_free(&options);
    if (rc < 0)
        return fail(
            QStringLiteral("The movie “%1” could not be opened (%2).").arg(info.fileName(), errorString(rc)));
    // Taken over only now, since a failed open has already freed the context. From here an early
    // return closes the file through the smart pointer.
    FormatPtr format(raw);
    const int info_rc = avformat_find_stream_info(format.get(), nullptr);
    if (info_rc < 0)
        return fail(QStringLiteral("The movie “%1” could not be read (%2).")
                        .arg(info.fileName(), errorString(info_rc)));
    return format;
}

} // namespace brisma::av
