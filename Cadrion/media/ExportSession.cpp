#include "Cadrion/media/ExportSession.h"

#include "Cadrion/media/AvSupport.h"
#include "Cadrion/media/CompositionAudioReader.h"
#include "Cadrion/media/FrameConverter.h"
#include "Cadrion/media/VideoCompositionReader.h"

#include <QFile>
#include <QFileInfo>
#include <QPainter>

extern "C" {
#include <libavutil/opt.h>
}

#include <chrono>
#include <condition_variable>
#include <deque>
#include <vector>

namespace brisma {

namespace {

// Both sides even: 4:2:0 needs it.
QSize evenSize(QSize s) {
    return QSize(std::max(2, s.width() & ~1), std::max(2, s.height() & ~1));
}

struct Output {
    av::FormatPtr format;
    AVStream* video = nullptr;
    AVStream* audio = nullptr;
    av::CodecPtr videoCodec;
    av::CodecPtr audioCodec;
    bool headerWritten = false;
    bool ioOpen = false;

    ~Output() {
        if (format && ioOpen) avio_closep(&format->pb);
    }
};

} // namespace

ExportEncoderSettings ExportEncoderSettings::forPreset(ExportPreset preset) {
    ExportEncoderSettings s;
    switch (preset) {
    case ExportPreset::H264HighestQuality:
        s.encoder = QStringLiteral("libx264");
        s.speed = QStringLiteral("medium");
        s.crf = 18;
        s.profile = QStringLiteral("high");
        s.tag = QStringLiteral("avc1");
        break;
    case ExportPreset::HEVCHighestQuality:
        s.encoder = QStringLiteral("libx265");
        s.speed = QStringLiteral("fast");
        s.crf = 20;
        s.profile = QStringLiteral("main");
        s.tag = QStringLiteral("hvc1");
        break;
    }
    return s;
}

ExportSession::ExportSession(Composition composition, ExportPreset preset)
    : m_composition(std::move(composition)), m_settings(ExportEncoderSettings::forPreset(preset)) {}

ExportSession::~ExportSession() {
    cancelExport();
    waitUntilFinished();
}

void ExportSession::setVideoComposition(VideoComposition video) {
    m_video = std::move(video);
}

void ExportSession::setOutputPath(const QString& path) {
    m_outputPath = path;
}

void ExportSession::setEncoderSettings(const ExportEncoderSettings& settings) {
    m_settings = settings;
}

void ExportSession::setFramesInFlight(int frames) {
    m_framesInFlight = std::max(1, frames);
}

void ExportSession::setProgressHandler(std::function<void(double)> handler, double interval) {
    m_progressHandler = std::move(handler);
    m_progressInterval = std::max(0.0, interval);
}

void ExportSession::exportAsynchronously(std::function<void()> completion) {
    waitUntilFinished();
    m_thread = std::thread([this, completion = std::move(completion)] {
        run();
        if (completion) completion();
    });
}

bool ExportSession::exportNow() {
    return run();
}

void ExportSession::waitUntilFinished() {
    if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id()) m_thread.join();
}

void ExportSession::cancelExport() {
    m_cancelled = true;
    std::lock_guard lock(m_mutex);
    if (m_cancelReader) m_cancelReader();
}

QString ExportSession::error() const {
    std::lock_guard lock(m_mutex);
    return m_error;
}

void ExportSession::fail(const QString& message) {
    {
        std::lock_guard lock(m_mutex);
        if (m_error.isEmpty()) m_error = message;
    }
    m_status = Status::Failed;
}

bool ExportSession::run() {
    m_status = Status::Exporting;
    m_progress = 0.0;
    const QString fileName = QFileInfo(m_outputPath).fileName();
    auto finishFailed = [&](const QString& message) {
        QFile::remove(m_outputPath); // a partial movie is no use to anyone
        if (m_cancelled) {
            m_status = Status::Cancelled;
            return false;
        }
        fail(message);
        return false;
    };
    if (m_outputPath.isEmpty()) return finishFailed(QStringLiteral("The export has no file to write to."));
    if (m_cancelled) return finishFailed({});

    // The video composition, or the first track upright at its own size.
    VideoComposition video;
    if (m_video) {
        video = *m_video;
    } else {
        video =
            VideoComposition::withFilterHandler(m_composition, [](VideoCompositionFilterRequest& request) {
                QImage out(request.renderSize(), QImage::Format_RGBA8888_Premultiplied);
                out.fill(Qt::black);
                if (!request.sourceImage().isNull()) {
                    QPainter p(&out);
                    p.setRenderHint(QPainter::SmoothPixmapTransform);
                    p.drawImage(QRect(QPoint(0, 0), request.renderSize()), request.sourceImage());
                }
                request.finish(out);
            });
        video.renderSize = evenSize(video.renderSize);
    }
    if (!video.renderSize.isEmpty() && (video.renderSize.width() % 2 || video.renderSize.height() % 2))
        return finishFailed(
            QStringLiteral("A picture of %1 × %2 pixels cannot be exported: both sides must be even.")
                .arg(video.renderSize.width())
                .arg(video.renderSize.height()));

    VideoCompositionReaderOptions readerOptions;
    readerOptions.framesInFlight = m_framesInFlight;
    VideoCompositionReader reader(m_composition, video, readerOptions);
    if (!reader.error().isEmpty()) return finishFailed(reader.error());
    {
        std::lock_guard lock(m_mutex);
        m_cancelReader = [&reader] { reader.cancel(); };
    }
    struct ClearCancel {
        ExportSession* self;
        ~ClearCancel() {
            std::lock_guard lock(self->m_mutex);
            self->m_cancelReader = nullptr;
        }
    } clearCancel{this};
    if (m_cancelled) reader.cancel();

    const int64_t frameCount = reader.frameCount();
    if (frameCount <= 0)
        return finishFailed(QStringLiteral("There is nothing to export: the video is empty."));
    CompositionAudioReader audio(m_composition);

    // ---- the file and its streams ----
    Output out;
    const QByteArray path = QFile::encodeName(m_outputPath);
    AVFormatContext* rawFormat = nullptr;
    if (avformat_alloc_output_context2(&rawFormat, nullptr, "mp4", path.constData()) < 0 || !rawFormat)
        return finishFailed(QStringLiteral("The movie “%1” could not be created.").arg(fileName));
    out.format.reset(rawFormat);
    // avformat_close_input would try to close a muxer's pb; free it by hand instead.
    struct MuxerFree {
        Output& out;
        ~MuxerFree() {
            if (out.ioOpen) avio_closep(&out.format->pb);
            out.ioOpen = false;
            avformat_free_context(out.format.release());
        }
    } muxerFree{out};

    const AVCodec* videoEncoder = avcodec_find_encoder_by_name(m_settings.encoder.toUtf8().constData());
    if (!videoEncoder)
        return finishFailed(
            QStringLiteral("Export isn't available on this device (no %1 encoder).").arg(m_settings.encoder));
    out.videoCodec.reset(avcodec_alloc_context3(videoEncoder));
    AVCodecContext* vc = out.videoCodec.get();
    const MediaTime fd = video.frameDuration;
    vc->width = video.renderSize.width();
    vc->height = video.renderSize.height();
    vc->time_base = AVRational{int(fd.value()), fd.timescale()};
    vc->framerate = AVRational{fd.timescale(), int(fd.value())};
    vc->pix_fmt = AV_PIX_FMT_YUV420P;
    vc->color_primaries = AVCOL_PRI_BT709;
    vc->color_trc = AVCOL_TRC_BT709;
    vc->colorspace = AVCOL_SPC_BT709;
    vc->color_range = AVCOL_RANGE_MPEG;
    vc->sample_aspect_ratio = AVRational{1, 1};
    vc->thread_count = 0;
    if (out.format->oformat->flags & AVFMT_GLOBALHEADER) vc->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    AVDictionary* videoOptions = nullptr;
    av_dict_set(&videoOptions, "preset", m_settings.speed.toUtf8().constData(), 0);
    av_dict_set(&videoOptions, "crf", QByteArray::number(m_settings.crf).constData(), 0);
    av_dict_set(&videoOptions, "profile", m_settings.profile.toUtf8().constData(), 0);
    if (m_settings.encoder == QLatin1String("libx265"))
        av_dict_set(&videoOptions, "x265-params", "log-level=error", 0);
    const int videoOpen = avcodec_open2(vc, videoEncoder, &videoOptions);
    av_dict_free(&videoOptions);
    if (videoOpen < 0)
        return finishFailed(
            QStringLiteral("The video encoder could not start (%1).").arg(av::errorString(videoOpen)));
    out.video = avformat_new_stream(out.format.get(), nullptr);
    avcodec_parameters_from_context(out.video->codecpar, vc);
    const QByteArray tag = m_settings.tag.toLatin1();
    if (tag.size() == 4) out.video->codecpar->codec_tag = MKTAG(tag[0], tag[1], tag[2], tag[3]);
    out.video->time_base = vc->time_base;
    out.video->avg_frame_rate = vc->framerate;

    AVCodecContext* ac = nullptr;
    const AudioFormat audioFormat = audio.format();
    if (audio.hasAudio()) {
        const AVCodec* audioEncoder = avcodec_find_encoder(AV_CODEC_ID_AAC);
        if (!audioEncoder)
            return finishFailed(QStringLiteral("Export isn't available on this device (no AAC encoder)."));
        out.audioCodec.reset(avcodec_alloc_context3(audioEncoder));
        ac = out.audioCodec.get();
        ac->sample_rate = audioFormat.sampleRate;
        av_channel_layout_default(&ac->ch_layout, audioFormat.channels);
        ac->sample_fmt = AV_SAMPLE_FMT_FLTP;
        ac->bit_rate = m_settings.audioBitRate;
        ac->time_base = AVRational{1, audioFormat.sampleRate};
        if (out.format->oformat->flags & AVFMT_GLOBALHEADER) ac->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        const int audioOpen = avcodec_open2(ac, audioEncoder, nullptr);
        if (audioOpen < 0)
            return finishFailed(
                QStringLiteral("The sound encoder could not start (%1).").arg(av::errorString(audioOpen)));
        out.audio = avformat_new_stream(out.format.get(), nullptr);
        avcodec_parameters_from_context(out.audio->codecpar, ac);
        out.audio->time_base = ac->time_base;
    }

    const int ioRc = avio_open(&out.format->pb, path.constData(), AVIO_FLAG_WRITE);
    if (ioRc < 0)
        return finishFailed(
            QStringLiteral("The movie “%1” could not be written (%2).").arg(fileName, av::errorString(ioRc)));
    out.ioOpen = true;
    AVDictionary* muxOptions = nullptr;
    av_dict_set(&muxOptions, "movflags", "+faststart", 0);
    const int headerRc = avformat_write_header(out.format.get(), &muxOptions);
    av_dict_free(&muxOptions);
    if (headerRc < 0)
        return finishFailed(QStringLiteral("The movie “%1” could not be written (%2).")
                                .arg(fileName, av::errorString(headerRc)));
    out.headerWritten = true;

    // ---- encoding ----
    QString writeError;
    av::PacketPtr packet = av::makePacket();
    auto drain = [&](AVCodecContext* codec, AVStream* stream) {
        for (;;) {
            const int rc = avcodec_receive_packet(codec, packet.get());
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return true;
            if (rc < 0) {
                writeError = QStringLiteral("The encoder failed (%1).").arg(av::errorString(rc));
                return false;
            }
            av_packet_rescale_ts(packet.get(), codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            const int wrc = av_interleaved_write_frame(out.format.get(), packet.get());
            if (wrc < 0) {
                writeError = QStringLiteral("The movie “%1” could not be written (%2).")
                                 .arg(fileName, av::errorString(wrc));
                return false;
            }
        }
    };

    const int audioChunk = ac && ac->frame_size > 0 ? ac->frame_size : 1024;
    const bool smallLast = ac && (ac->codec->capabilities & AV_CODEC_CAP_SMALL_LAST_FRAME);
    std::vector<float> interleaved(size_t(audioChunk) * size_t(audioFormat.channels));
    int64_t audioPts = 0;
    av::FramePtr audioFrame = av::makeFrame();
    // Encodes sound up to the given sample; at the end (limit < 0) everything left.
    auto encodeAudio = [&](int64_t limit) {
        if (!ac) return true;
        const int64_t until = limit < 0 ? audio.totalFrames() : std::min(limit, audio.totalFrames());
        while (audioPts < until) {
            int64_t n = audio.read(interleaved.data(), audioChunk);
            if (n <= 0) break;
            int frameSamples = int(n);
            if (n < audioChunk && !smallLast) {
                std::fill(interleaved.begin() + n * audioFormat.channels, interleaved.end(), 0.0f);
                frameSamples = audioChunk;
            }
            av_frame_unref(audioFrame.get());
            audioFrame->format = AV_SAMPLE_FMT_FLTP;
            audioFrame->nb_samples = frameSamples;
            audioFrame->sample_rate = audioFormat.sampleRate;
            av_channel_layout_copy(&audioFrame->ch_layout, &ac->ch_layout);
            if (av_frame_get_buffer(audioFrame.get(), 0) < 0) {
                writeError = QStringLiteral("There is not enough memory to export.");
                return false;
            }
            for (int c = 0; c < audioFormat.channels; ++c) {
                float* plane = reinterpret_cast<float*>(audioFrame->data[c]);
                for (int i = 0; i < frameSamples; ++i)
                    plane[i] = interleaved[size_t(i) * audioFormat.channels + c];
            }
            audioFrame->pts = audioPts;
            audioPts += n;
            if (avcodec_send_frame(ac, audioFrame.get()) < 0 || !drain(ac, out.audio)) return false;
        }
        return true;
    };

    // The picture side (decoding, compositing, conversion to YUV) runs on a thread of its own a few frames
    // ahead of the encoder, so the two overlap; the queue between them stays short.
    struct Handoff {
        std::mutex mutex;
        std::condition_variable changed;
        std::deque<av::FramePtr> frames;
        bool ended = false;
        bool stop = false;
        QString error;
    } handoff;
    constexpr size_t kAhead = 3;
    const QSize size = video.renderSize;
    std::thread producer([&handoff, &reader, size, this] {
        EncoderFrameConverter converter(size, AV_PIX_FMT_YUV420P, 4);
        QString error;
        for (;;) {
            std::optional<ComposedFrame> composed = reader.next();
            if (!composed) break;
            if (!composed->isValid()) {
                if (!composed->cancelled && !m_cancelled)
                    error = composed->error.isEmpty() ? QStringLiteral("This frame couldn't be drawn.")
                                                      : composed->error;
                break;
            }
            av::FramePtr frame = av::makeFrame();
            frame->format = AV_PIX_FMT_YUV420P;
            frame->width = size.width();
            frame->height = size.height();
            frame->color_primaries = AVCOL_PRI_BT709;
            frame->color_trc = AVCOL_TRC_BT709;
            frame->colorspace = AVCOL_SPC_BT709;
            frame->color_range = AVCOL_RANGE_MPEG;
            if (av_frame_get_buffer(frame.get(), 0) < 0 || !converter.convert(composed->image, frame.get())) {
                error = QStringLiteral("A frame of the video could not be converted for the encoder.");
                break;
            }
            composed.reset(); // the RGBA picture is no longer needed
            std::unique_lock lock(handoff.mutex);
            handoff.changed.wait(lock, [&] { return handoff.frames.size() < kAhead || handoff.stop; });
            if (handoff.stop) break;
            handoff.frames.push_back(std::move(frame));
            handoff.changed.notify_all();
        }
        std::lock_guard lock(handoff.mutex);
        handoff.ended = true;
        handoff.error = error;
        handoff.changed.notify_all();
    });
    struct JoinProducer {
        Handoff& handoff;
        VideoCompositionReader& reader;
        std::thread& thread;
        ~JoinProducer() {
            {
                std::lock_guard lock(handoff.mutex);
                handoff.stop = true;
                handoff.changed.notify_all();
            }
            if (!handoff.ended) reader.cancel();
            thread.join();
        }
    } joinProducer{handoff, reader, producer};

    int64_t index = 0;
    const auto started = std::chrono::steady_clock::now();
    auto lastReport = started - std::chrono::hours(1);
    while (!m_cancelled) {
        av::FramePtr frame;
        QString error;
        {
            std::unique_lock lock(handoff.mutex);
            handoff.changed.wait(lock, [&] { return !handoff.frames.empty() || handoff.ended; });
            if (!handoff.frames.empty()) {
                frame = std::move(handoff.frames.front());
                handoff.frames.pop_front();
                handoff.changed.notify_all();
            } else {
                error = handoff.error;
            }
        }
        if (!frame) {
            if (!error.isEmpty()) return finishFailed(error);
            break;
        }
        frame->pts = index;
        if (avcodec_send_frame(vc, frame.get()) < 0 || !drain(vc, out.video))
            return finishFailed(writeError.isEmpty() ? QStringLiteral("The video encoder failed.")
                                                     : writeError);
        ++index;
        // Keep the sound a frame ahead of the picture so the muxer interleaves without buffering much.
        const MediaTime videoEnd = reader.frameTime(index) + fd;
        const int64_t audioLimit = int64_t(videoEnd.seconds() * audioFormat.sampleRate);
        if (!encodeAudio(audioLimit)) return finishFailed(writeError);
        m_progress = std::min(0.999, double(index) / double(frameCount));
        const auto now = std::chrono::steady_clock::now();
        if (m_progressHandler &&
            std::chrono::duration<double>(now - lastReport).count() >= m_progressInterval) {
            lastReport = now;
            m_progressHandler(m_progress.load());
        }
    }
    if (m_cancelled) return finishFailed({});
    if (index < frameCount)
        return finishFailed(QStringLiteral("The export stopped before the end of the video."));

    if (!encodeAudio(-1)) return finishFailed(writeError);
    avcodec_send_frame(vc, nullptr);
    if (!drain(vc, out.video)) return finishFailed(writeError);
    if (ac) {
        avcodec_send_frame(ac, nullptr);
        if (!drain(ac, out.audio)) return finishFailed(writeError);
    }
    const int trailer = av_write_trailer(out.format.get());
    if (trailer < 0)
        return finishFailed(QStringLiteral("The movie “%1” could not be finished (%2).")
                                .arg(fileName, av::errorString(trailer)));
    avio_closep(&out.format->pb);
    out.ioOpen = false;
    if (m_cancelled) return finishFailed({});
    // Status first: whoever sees 1.0 then also sees the export completed.
    m_status = Status::Completed;
    m_progress = 1.0;
    if (m_progressHandler) m_progressHandler(1.0);
    return true;
}

} // namespace brisma
