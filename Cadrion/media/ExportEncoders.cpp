/*
 * Each open function finds its encoder, fills a fresh context with the frame or sample format and
 * opens it. Settings must be in place before avcodec_open2, so everything is set ahead of that
 * call. Failures go through one helper that writes the sentence and yields the null both functions
 * return.
 */
#include "Cadrion/media/ExportEncoders.h"

namespace brisma {

namespace {

av::CodecPtr failed(QString* error, const QString& message) {
    // A caller may pass a null error and learn of the failure from the null result alone.
    if (error) *error = message;
    return nullptr;
}

} // namespace

av::CodecPtr openVideoEncoder(const ExportEncoderSettings& settings, QSize size,
                              const MediaTime& frameDuration, bool globalHeader, QString* error) {
    const AVCodec* encoder = avcodec_find_encoder_by_name(settings.encoder.toUtf8().constData());
    if (!encoder)
        return failed(
            error,
            QStringLiteral("Export isn't available on this device (no %1 encoder).").arg(settings.encoder));
    av::CodecPtr codec(avcodec_alloc_context3(encoder));
    AVCodecContext* vc = codec.get();
    vc->width = size.width();
    vc->height = size.height();
    // One tick is one frame, so timestamps are plain frame numbers: a duration of 1001/30000 s
    // gives this time base and a rate of 30000/1001, and frame 30 starts at 1.001 s.
    vc->time_base = AVRational{int(frameDuration.value()), frameDuration.timescale()};
    vc->framerate = AVRational{frameDuration.timescale(), int(frameDuration.value())};
    vc->pix_fmt = AV_PIX_FMT_YUV420P;
    vc->color_primaries = AVCOL_PRI_BT709;
    vc->color_trc = AVCOL_TRC_BT709;
    vc->colorspace = AVCOL_SPC_BT709;
    vc->color_range = AVCOL_RANGE_MPEG;
    vc->sample_aspect_ratio = AVRational{1, 1};
    vc->thread_count = 0;
    // Has the encoder leave its parameter sets in extradata, which ExportMuxer::addStream copies
    // to the stream.
    if (globalHeader) vc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* options = nullptr;
    av_dict_set(&options, "preset", settings.speed.toUtf8().constData(), 0);
    av_dict_set(&options, "crf", QByteArray::number(settings.crf).constData(), 0);
    av_dict_set(&options, "profile", settings.profile.toUtf8().constData(), 0);
    if (settings.encoder == QLatin1String("libx265"))
        av_dict_set(&options, "x265-params", "log-level=error", 0);
    const int rc = avcodec_open2(vc, encoder, &options);
    // avcodec_open2 takes out the entries it used and leaves the rest, so the dictionary is freed
    // on either outcome.
    av_dict_free(&options);
    if (rc < 0)
        return failed(error,
                      QStringLiteral("The video encoder could not start (%1).").arg(av::errorString(rc)));
    return codec;
}

av::CodecPtr openAudioEncoder(const AudioFormat& format, int bitRate, bool globalHeader, QString* error) {
    const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_AAC);
    if (!encoder)
        return failed(error, QStringLiteral("Export isn't available on this device (no AAC encoder)."));
    av::CodecPtr codec(avcodec_alloc_context3(encoder));
    AVCodecContext* ac = codec.get();
    ac->sample_rate = format.sampleRate;
    av_channel_layout_default(&ac->ch_layout, format.channels);
    ac->sample_fmt = AV_SAMPLE_FMT_FLTP;
    ac->bit_rate = bitRate;
    // Timestamps count samples per channel: at 48000 Hz, sample 24000 is at 0.5 s.
    ac->time_base = AVRational{1, format.sampleRate};
    if (globalHeader) ac->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    const int rc = avcodec_open2(ac, encoder, nullptr);
    if (rc < 0)
        return failed(error,
                      QStringLiteral("The sound encoder could not start (%1).").arg(av::errorString(rc)));
    return codec;
}

} // namespace brisma
