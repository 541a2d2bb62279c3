// The capture helper with the simulated phone (1179 x 2556, 60 Hz): preview frames per second and the delay
// from a picture's capture to its "F" frame, then the pictures dropped while recording, each beside what the
// ffmpeg command does with the same work on this machine in the same run.
#include "capture-helper/Frame.h"
#include "capture-helper/FrameBarcode.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <optional>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

using namespace brisma::capture;

namespace {

// Shared by the preview run, the recording and ffmpeg's test source, so that all three cover the
// same span: 600 pictures at 60 Hz.
constexpr int seconds = 10;

// Filled by the benchmarks and printed by main after they have run. The figures of a benchmark
// that didn't run stay 0.
struct Results {
    double previewFps = 0, previewMs = 0, recordingPreviewFps = 0;
    size_t dropped = 0, total = 0;
    double ffmpegEncodeFps = 0, ffmpegPreviewFps = 0;
} results;

// On Linux the steady clock counts from one origin for all processes, which lets an arrival here
// be set against a time taken in the helper.
int64_t monotonicMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// One run of the capture helper, living as long as this object. Commands go to its standard input
// as lines; its standard output is cut into frames.
class Helper {
public:
    Helper() {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("BRISMA_SIMULATED_PHONE", "Bench Phone");
        // Keeps a value set in the caller's environment from reaching the helper and changing the
        // run.
        env.remove("BRISMA_SIMULATED_PHONE_PLUG");
        process_.setProcessEnvironment(env);
        QString bin = qEnvironmentVariable("BRISMA_BIN");
        if (bin.isEmpty()) bin = QCoreApplication::applicationDirPath();
        process_.start(bin + "/BrismaCapture", {});
        process_.waitForStarted();
    }
    ~Helper() {
        // The end of its input is what tells the helper to finish. If it is still running after 10
        // seconds, QProcess kills it when destroyed.
        process_.closeWriteChannel();
        process_.waitForFinished(10000);
    }
    void send(const QByteArray& line) {
        process_.write(line + "\n");
        // No event loop runs here, so without this wait the line could stay in QProcess's buffer.
        process_.waitForBytesWritten();
    }
    // The next frame with the moment its last byte was read.
    std::optional<std::pair<Frame, int64_t>> next(int timeoutMs) {
        QElapsedTimer clock;
        clock.start();
        for (;;) {
            // Frames already received go out before more is read, so readAt_ still belongs to the
            // read that completed this one. Frames completed by the same read share one time.
            if (auto frame = cutter_.next()) return std::make_pair(std::move(*frame), readAt_);
            const int left = timeoutMs - int(clock.elapsed());
            // The limit covers the whole call, not each read: with 1000 ms allowed and 300 spent,
            // the next wait gets 700.
            if (left <= 0 || !process_.waitForReadyRead(left)) return std::nullopt;
            const QByteArray bytes = process_.readAllStandardOutput();
            readAt_ = monotonicMs();
            cutter_.feed(std::string_view(bytes.constData(), size_t(bytes.size())));
        }
    }

private:
    QProcess process_;
    FrameCutter cutter_;
    int64_t readAt_ = 0;
};

struct Preview {
    std::string jpeg;
    int64_t arrivedMs;
};

// Gathers the previews that arrive within `ms` milliseconds. Each wait gets only the time left, so
// a steady stream of frames doesn't lengthen the measurement. An 'R' or 'E' frame is kept only
// when the caller passes `stopAnswer`.
std::vector<Preview> previewsFor(Helper& helper, int ms, std::optional<Frame>* stopAnswer = nullptr) {
    std::vector<Preview> previews;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        auto frame = helper.next(int(ms - clock.elapsed()));
        if (!frame) continue;
        if (frame->first.kind == 'F')
            previews.push_back({std::move(frame->first.payload), frame->second});
        else if (stopAnswer && (frame->first.kind == 'R' || frame->first.kind == 'E'))
            *stopAnswer = frame->first;
    }
    return previews;
}

// The delay of each preview: its arrival minus the capture time the simulated phone drew into it.
std::vector<double> delays(const std::vector<Preview>& previews) {
    std::vector<double> ms;
    for (const Preview& preview : previews) {
        QImage image;
        if (!image.loadFromData(QByteArray::fromStdString(preview.jpeg), "JPEG")) continue;
        // Brings the preview to the phone's picture size, one grey byte per pixel, before the
        // barcode is read. A preview that can't be decoded or read gives no delay instead of a
        // false one.
        const QImage gray = image.scaled(1179, 2556, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                .convertToFormat(QImage::Format_Grayscale8);
        const auto captured =
            FrameBarcode::read(gray.constBits(), int(gray.bytesPerLine()), gray.width(), gray.height(), 1);
        // The times are compared in their low 24 bits, and the mask keeps the difference right
        // when they wrap: captured at 0xfffff0 and arrived at 0x000010 gives 32 ms. This holds for
        // delays under 2^24 ms, about 4.6 hours.
        if (captured) ms.push_back(double((uint32_t(preview.arrivedMs) - *captured) & 0xffffffu));
    }
    return ms;
}

// Decodes the whole recording and returns the numbers read from its pictures, in the order shown.
// A picture without a readable barcode is left out, and a file that can't be opened gives an empty
// list.
std::vector<uint32_t> frameNumbers(const QString& path) {
    std::vector<uint32_t> numbers;
    AVFormatContext* input = nullptr;
    if (avformat_open_input(&input, path.toUtf8().constData(), nullptr, nullptr) < 0) return numbers;
    avformat_find_stream_info(input, nullptr);
    const int index = av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVCodec* codec = avcodec_find_decoder(input->streams[index]->codecpar->codec_id);
    AVCodecContext* decoder = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(decoder, input->streams[index]->codecpar);
    decoder->thread_count = 0;
    avcodec_open2(decoder, codec, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    // One packet may yield no picture or several, so this takes pictures until the decoder has no
    // more to give.
    auto drain = [&] {
        while (avcodec_receive_frame(decoder, frame) >= 0) {
            if (auto number =
                    FrameBarcode::read(frame->data[0], frame->linesize[0], frame->width, frame->height))
                numbers.push_back(*number);
            av_frame_unref(frame);
        }
    };
    while (av_read_frame(input, packet) >= 0) {
        if (packet->stream_index == index && avcodec_send_packet(decoder, packet) >= 0) drain();
        av_packet_unref(packet);
    }
    // An empty packet flushes the decoder. Without it the pictures still held for reordering or by
    // its threads would be missing and count as dropped.
    avcodec_send_packet(decoder, nullptr);
    drain();
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    avformat_close_input(&input);
    return numbers;
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    // For an even count this is the upper of the two middle values: 30 for 10, 20, 30, 40.
    return values[values.size() / 2];
}

void BM_HelperPreview(benchmark::State& state) {
    for (auto _ : state) {
        Helper helper;
        helper.send("select simulated-phone");
        // The first preview is awaited outside the measured span, so the helper's start-up doesn't
        // lower the rate.
        while (auto frame = helper.next(10000)) {
            if (frame->first.kind == 'F') break;
        }
        const std::vector<Preview> previews = previewsFor(helper, seconds * 1000);
        results.previewFps = double(previews.size()) / seconds;
        results.previewMs = median(delays(previews));
    }
    state.counters["preview_fps"] = results.previewFps;
    state.counters["preview_ms"] = results.previewMs;
}

void BM_HelperRecording(benchmark::State& state) {
    for (auto _ : state) {
        QTemporaryDir dir;
        const QString path = dir.filePath("bench recording.mov");
        Helper helper;
        helper.send("select simulated-phone");
        while (auto frame = helper.next(10000)) {
            if (frame->first.kind == 'F') break;
        }
        helper.send("record " + path.toUtf8() + " 1");
        // Previews are counted while the recording runs, so this rate shows what recording costs
        // the preview.
        const std::vector<Preview> previews = previewsFor(helper, seconds * 1000);
        results.recordingPreviewFps = double(previews.size()) / seconds;
        helper.send("stop");
        std::optional<Frame> answer;
        // Previews may still arrive after "stop" and are passed over. The file is read only once
        // the helper has answered, or when no frame comes for 60 seconds.
        while (!answer) {
            auto frame = helper.next(60000);
            if (!frame) break;
            if (frame->first.kind == 'R' || frame->first.kind == 'E') answer = frame->first;
        }
        const std::vector<uint32_t> numbers = frameNumbers(path);
        if (!numbers.empty()) {
            // Both ends count: numbers 100 to 699 make 600 pictures, and 597 read among them mean
            // 3 dropped. Losses before the first or after the last picture read don't show.
            results.total = numbers.back() - numbers.front() + 1;
            results.dropped = results.total - numbers.size();
        }
    }
    state.counters["record_dropped"] = double(results.dropped);
    state.counters["record_total"] = double(results.total);
}

// The same work by the ffmpeg command: 10 seconds of 60 Hz pictures of this size through libx265 with the
// helper's settings, and through the scaler and JPEG encoder at preview size.
double ffmpegFps(const QStringList& output) {
    QStringList arguments{"-hide_banner",
                          "-loglevel",
                          "error",
                          "-f",
                          "lavfi",
                          "-i",
                          QString("testsrc2=size=1179x2556:rate=60:duration=%1").arg(seconds)};
    arguments += output;
    QProcess ffmpeg;
    QElapsedTimer clock;
    clock.start();
    ffmpeg.start("ffmpeg", arguments);
    ffmpeg.waitForFinished(300000);
    // The time includes ffmpeg's start-up and the making of the test pictures; 600 pictures in 5
    // seconds give 120.
    return 60.0 * seconds / (double(clock.elapsed()) / 1000.0);
}

void BM_FfmpegReference(benchmark::State& state) {
    for (auto _ : state) {
        // One column is cropped because 4:2:0 video needs an even width and 1179 is odd. The null
        // output keeps the disk out of the figure.
        results.ffmpegEncodeFps = ffmpegFps(
            {"-vf", "crop=1178:2556:0:0", "-pix_fmt", "yuv420p", "-c:v", "libx265", "-preset", "ultrafast",
             "-b:v", "27120636", "-x265-params",
             "log-level=none:bframes=0:keyint=120:open-gop=0:scenecut=0:rc-lookahead=5", "-f", "null", "-"});
        results.ffmpegPreviewFps =
            ffmpegFps({"-vf", "scale=415:900", "-q:v", "4", "-c:v", "mjpeg", "-f", "null", "-"});
    }
    state.counters["ffmpeg_x265_fps"] = results.ffmpegEncodeFps;
    state.counters["ffmpeg_preview_fps"] = results.ffmpegPreviewFps;
}

} // namespace

// The benchmarks run one after another, so ffmpeg and the helper don't compete for the processor.
// One iteration each is enough, as it already spans hundreds of pictures.
BENCHMARK(BM_FfmpegReference)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_HelperPreview)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_HelperRecording)->Iterations(1)->Unit(benchmark::kSecond);

int main(int argc, char** argv) {
    // Must exist before the benchmarks run: Helper asks it for the program's folder when
    // BRISMA_BIN is not set.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The rate is turned into time per picture, so 250 per second prints as 4.0 ms; a rate of 0
    // prints 0.0 instead of dividing by it.
    std::printf(
        "reference ffmpeg_x265_fps=%.1f (60 keeps up with the phone) ffmpeg_preview_ms=%.1f (scale and JPEG "
        "of one picture)\n",
        results.ffmpegEncodeFps, results.ffmpegPreviewFps > 0 ? 1000.0 / results.ffmpegPreviewFps : 0.0);
    std::printf("capture preview_fps=%.1f preview_ms=%.0f record_dropped=%zu/%zu\n", results.previewFps,
                results.previewMs, results.dropped, results.total);
    return 0;
}
