// Previews and recordings of the simulated phone through the real program, checked by decoding them.
#include "HelperProcess.h"
#include "capture-helper/FrameBarcode.h"

#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

using namespace brisma::capture;
using brisma::capture::test::HelperProcess;
using brisma::capture::test::runTool;

namespace {

// Records the simulated phone through the real program and judges the results by decoding them:
// previews as JPEG pictures, movies with ffprobe and libavcodec. The phone's pictures carry their
// frame number as a barcode, so a lost or doubled picture shows as a jump or a repeat. The usual
// path is to build a Streaming, send "record", read previews while the recording runs, send "stop"
// and wait for the 'R' frame, which holds the movie's path. The file is examined only after that
// frame, since it is unfinished until then. A "stop" that finds no recording is answered by an 'E'
// frame with this sentence.
const char* const nothingRecorded = "Nothing was recorded. Check that the iPhone is unlocked.";

// A helper with the simulated phone selected and its first preview received.
struct Streaming {
    HelperProcess helper{{{"BRISMA_SIMULATED_PHONE", "Test Phone"}}};
    std::optional<Frame> firstPreview;
    // The ASSERT_ macros can't be used in a constructor. A failed start leaves firstPreview empty
    // instead, so tests assert it before they go on.
    Streaming() {
        if (!helper.started() || !helper.nextOf('D', 5000)) return;
        helper.sendLine("select simulated-phone");
        firstPreview = helper.nextOf('F', 10000);
    }
};

// Keeps reading previews for ms, the way the application does while it records.
std::vector<Frame> previewsFor(HelperProcess& helper, int ms) {
    std::vector<Frame> previews;
    // The collected vector lives until the loop ends, so its frames can be moved out instead of
    // copied. Frames of other kinds, errors among them, are dropped without notice.
    for (Frame& frame : helper.collect(ms)) {
        if (frame.kind == 'F') previews.push_back(std::move(frame));
    }
    return previews;
}

QJsonObject probe(const QString& path) {
    const std::optional<QByteArray> json =
        runTool("ffprobe", {"-v", "error", "-print_format", "json", "-show_format", "-show_streams", path});
    // A failed ffprobe gives an empty object, and the failure then shows in the caller's checks on
    // streams and fields.
    return json ? QJsonDocument::fromJson(*json).object() : QJsonObject();
}

std::vector<QJsonObject> streamsOf(const QJsonObject& probed, const QString& type) {
    std::vector<QJsonObject> streams;
    for (const QJsonValue& stream : probed["streams"].toArray()) {
        if (stream["codec_type"].toString() == type) streams.push_back(stream.toObject());
    }
    return streams;
}

// Presentation times of the video key frames.
std::vector<double> keyFrameTimes(const QString& path) {
    std::vector<double> times;
    const std::optional<QByteArray> json =
        runTool("ffprobe", {"-v", "error", "-select_streams", "v:0", "-show_entries", "packet=pts_time,flags",
                            "-print_format", "json", path});
    if (!json) return times;
    for (const QJsonValue& packet : QJsonDocument::fromJson(*json).object()["packets"].toArray()) {
        if (packet["flags"].toString().startsWith('K'))
            times.push_back(packet["pts_time"].toString().toDouble());
    }
    return times;
}

// The frame number of every decoded picture of the movie, in presentation order.
std::vector<std::optional<uint32_t>> frameNumbers(const QString& path) {
    std::vector<std::optional<uint32_t>> numbers;
    AVFormatContext* input = nullptr;
    if (avformat_open_input(&input, path.toUtf8().constData(), nullptr, nullptr) < 0) return numbers;
    avformat_find_stream_info(input, nullptr);
    const int index = av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const AVCodec* codec = avcodec_find_decoder(input->streams[index]->codecpar->codec_id);
    AVCodecContext* decoder = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(decoder, input->streams[index]->codecpar);
    avcodec_open2(decoder, codec, nullptr);
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    // A packet may yield no picture or several, so pictures are taken until the decoder has none
    // ready. One without a readable barcode is kept as an empty entry, so that the positions still
    // match the movie.
    auto drain = [&] {
        while (avcodec_receive_frame(decoder, frame) >= 0) {
            numbers.push_back(
                FrameBarcode::read(frame->data[0], frame->linesize[0], frame->width, frame->height));
            av_frame_unref(frame);
        }
    };
    while (av_read_frame(input, packet) >= 0) {
        if (packet->stream_index == index && avcodec_send_packet(decoder, packet) >= 0) drain();
        av_packet_unref(packet);
    }
    // A null packet tells the decoder that the input is over. Without it, pictures it still holds
    // back would be missing at the end of the list.
    avcodec_send_packet(decoder, nullptr);
    drain();
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    avformat_close_input(&input);
    return numbers;
}

// The frame number drawn into a preview, read at the phone's own size.
std::optional<uint32_t> previewNumber(const QImage& preview) {
    // A preview has only 415 x 900 pixels. Stretching it back puts the bars where read() looks for
    // them; the ratio is ignored because the width was rounded. Grayscale stands in for the luma
    // plane.
    const QImage gray = preview.scaled(1179, 2556, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                            .convertToFormat(QImage::Format_Grayscale8);
    // QImage pads its rows to a multiple of four bytes, so 1179 pixels take 1180 and the stride
    // must be passed on its own.
    return FrameBarcode::read(gray.constBits(), int(gray.bytesPerLine()), gray.width(), gray.height());
}

} // namespace

TEST(Previews, AreWholeJpegsAtMost900HighAboutThirtyASecond) {
    Streaming streaming;
    ASSERT_TRUE(streaming.firstPreview);
    std::vector<Frame> previews = previewsFor(streaming.helper, 2000);
    // Streaming has already taken the first preview, so it is put back in front to check the first
    // step too.
    previews.insert(previews.begin(), *streaming.firstPreview);
    // Two seconds allow about 60 previews; the low bound leaves room for a slow machine.
    ASSERT_GE(previews.size(), 20u);

    std::vector<uint32_t> numbers;
    for (const Frame& frame : previews) {
        QImage image;
        ASSERT_TRUE(image.loadFromData(QByteArray::fromStdString(frame.payload), "JPEG"));
        // 1179 x 900 / 2556 is 415.1, cut to 415.
        EXPECT_EQ(image.size(), QSize(415, 900));
        const std::optional<uint32_t> number = previewNumber(image);
        ASSERT_TRUE(number);
        numbers.push_back(*number);
    }
    // At most one preview per 1/30 second of the phone's 60 Hz clock: two pictures apart or more, and
    // while encoding keeps up, nearly always exactly two.
    int exactlyTwo = 0;
    for (size_t i = 1; i < numbers.size(); ++i) {
        EXPECT_GE(numbers[i] - numbers[i - 1], 2u) << "previews " << i - 1 << " and " << i;
        exactlyTwo += numbers[i] - numbers[i - 1] == 2;
    }
    // With 60 previews there are 59 steps, and 59 * 3 / 4 in whole numbers asks for 44 of exactly
    // two.
    EXPECT_GE(exactlyTwo, int(numbers.size() - 1) * 3 / 4);
}

TEST(Recording, TwoSecondsWithSoundMakeAnHevcAndAacMovie) {
    QTemporaryDir dir;
    // The name has blanks and a 1 before its ending, so the path comes out right only if the line
    // is cut at its last blank.
    const QString path = dir.filePath("iPhone with blanks 1.mov");
    {
        // A file already at the path is replaced.
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("not a movie");
    }
    Streaming streaming;
    ASSERT_TRUE(streaming.firstPreview);
    streaming.helper.sendLine("record " + path.toStdString() + " 1");
    // The previews are thrown away, but they must be read: a program whose output pipe is full
    // could be held up.
    previewsFor(streaming.helper, 2000);
    streaming.helper.sendLine("stop");
    // Previews still on their way are skipped. The wait is long because the movie has to be
    // completed before this answer.
    const std::optional<Frame> done = streaming.helper.nextOf('R', 20000);
    ASSERT_TRUE(done);
    EXPECT_EQ(done->payload, path.toStdString());

    const QJsonObject probed = probe(path);
    // ffprobe gives one list of names, starting with mov, for QuickTime and MP4 alike. The brand
    // below, padded with two blanks, tells them apart.
    EXPECT_TRUE(probed["format"]["format_name"].toString().startsWith("mov"));
    EXPECT_EQ(probed["format"]["tags"]["major_brand"].toString(), "qt  ");
    const double duration = probed["format"]["duration"].toString().toDouble();
    EXPECT_NEAR(duration, 2.0, 0.3);

    const auto videos = streamsOf(probed, "video");
    ASSERT_EQ(videos.size(), 1u);
    const QJsonObject& video = videos[0];
    EXPECT_EQ(video["codec_name"].toString(), "hevc");
    // HEVC may also be tagged hev1, which QuickTime players don't accept.
    EXPECT_EQ(video["codec_tag_string"].toString(), "hvc1");
    EXPECT_EQ(video["width"].toInt(), 1178); // 1179 rounded down to even
    EXPECT_EQ(video["height"].toInt(), 2556);
    EXPECT_EQ(video["pix_fmt"].toString(), "yuv420p");
    // Without B-frames the pictures are stored in the order in which they are shown.
    EXPECT_EQ(video["has_b_frames"].toInt(), 0);
    EXPECT_EQ(video["color_primaries"].toString(), "bt709");
    EXPECT_EQ(video["color_transfer"].toString(), "bt709");
    EXPECT_EQ(video["color_space"].toString(), "bt709");

    const auto sounds = streamsOf(probed, "audio");
    ASSERT_EQ(sounds.size(), 1u);
    EXPECT_EQ(sounds[0]["codec_name"].toString(), "aac");
    EXPECT_EQ(sounds[0]["sample_rate"].toString(), "48000");
    EXPECT_EQ(sounds[0]["channels"].toInt(), 2);
    EXPECT_NEAR(sounds[0]["duration"].toString().toDouble(), duration, 0.1);

    const std::vector<double> keys = keyFrameTimes(path);
    ASSERT_FALSE(keys.empty());
    // The movie must open with a key frame at time zero, as decoding can't start on any other
    // picture.
    EXPECT_EQ(keys.front(), 0.0);
    // The small addition allows for rounding when the times are turned from text into doubles.
    for (size_t i = 1; i < keys.size(); ++i)
        EXPECT_LE(keys[i] - keys[i - 1], 2.0 + 1e-6) << "key frames at " << keys[i - 1] << " and " << keys[i];

    // Every picture from the first to the last, none missing, none twice.
    const std::vector<std::optional<uint32_t>> numbers = frameNumbers(path);
    // Two seconds at 60 Hz are about 120 pictures; 100 leaves the same room as the duration check
    // above.
    ASSERT_GE(numbers.size(), 100u);
    ASSERT_TRUE(numbers.front());
    for (size_t i = 0; i < numbers.size(); ++i) {
        ASSERT_TRUE(numbers[i]) << "picture " << i;
        // If the first picture is number 40, picture 5 must be 45. A lost one before it would give
        // 46, a doubled one 44. Unlike previews, a recording may skip nothing.
        EXPECT_EQ(*numbers[i], *numbers.front() + i) << "picture " << i;
    }

    // The finished movie is the only answer; a second stop finds nothing.
    streaming.helper.sendLine("stop");
    const std::optional<Frame> again = streaming.helper.nextOf('E', 5000);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->payload, nothingRecorded);
}

TEST(Recording, OnlyTheFlagOneRecordsSound) {
    QTemporaryDir dir;
    Streaming streaming;
    ASSERT_TRUE(streaming.firstPreview);
    // One program makes all four movies in turn, so a finished recording must also leave it ready
    // for the next.
    for (const char* flag : {"0", "", "11", "yes"}) {
        const QString path = dir.filePath(QString("flag %1.mov").arg(flag));
        // The blank before the flag is sent even when the flag is empty. Without it the line would
        // be cut at the blank in "flag .mov", leaving ".mov" as the flag.
        streaming.helper.sendLine("record " + path.toStdString() + " " + flag);
        previewsFor(streaming.helper, 500);
        streaming.helper.sendLine("stop");
        const std::optional<Frame> done = streaming.helper.nextOf('R', 20000);
        ASSERT_TRUE(done) << "flag \"" << flag << "\"";
        const QJsonObject probed = probe(path);
        EXPECT_EQ(streamsOf(probed, "video").size(), 1u) << "flag \"" << flag << "\"";
        EXPECT_TRUE(streamsOf(probed, "audio").empty()) << "flag \"" << flag << "\"";
    }
}

TEST(Recording, StopWithoutRecordingSaysNothingWasRecorded) {
    struct Case {
        const char* name;
        bool select;
        bool askFirst;
    };
    for (const Case c : {Case{"before any select", false, false}, Case{"while streaming", true, false},
                         Case{"record before any select", false, true}}) {
        HelperProcess helper({{"BRISMA_SIMULATED_PHONE", "Test Phone"}});
        ASSERT_TRUE(helper.nextOf('D', 5000));
        if (c.select) {
            helper.sendLine("select simulated-phone");
            ASSERT_TRUE(helper.nextOf('F', 10000));
        }
        // With no phone selected this request can't start. The "stop" drops it, and the file must
        // never be made.
        if (c.askFirst) helper.sendLine("record /tmp/never written.mov 1");
        helper.sendLine("stop");
        const std::optional<Frame> answer = helper.nextOf('E', 5000);
        ASSERT_TRUE(answer) << c.name;
        EXPECT_EQ(answer->payload, nothingRecorded) << c.name;
        EXPECT_FALSE(QFile::exists("/tmp/never written.mov"));
    }
}

TEST(Recording, UnwritableFolderEndsInASentence) {
    QTemporaryDir dir;
    Streaming streaming;
    ASSERT_TRUE(streaming.firstPreview);
    // Only the outer folder exists, and the program doesn't create the missing one.
    streaming.helper.sendLine("record " + dir.filePath("missing folder/x.mov").toStdString() + " 1");
    // This error comes by itself, without a "stop".
    const std::optional<Frame> error = streaming.helper.nextOf('E', 10000);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->payload, "The movie file couldn't be created (No such file or directory).");
    // The request is used up.
    streaming.helper.sendLine("stop");
    const std::optional<Frame> stop = streaming.helper.nextOf('E', 5000);
    ASSERT_TRUE(stop);
    EXPECT_EQ(stop->payload, nothingRecorded);
}

TEST(Recording, EndOfInputMidRecordingLeavesTheFileUnfinished) {
    QTemporaryDir dir;
    const QString path = dir.filePath("cut short.mov");
    Streaming streaming;
    ASSERT_TRUE(streaming.firstPreview);
    streaming.helper.sendLine("record " + path.toStdString() + " 1");
    previewsFor(streaming.helper, 1000);
    // No "stop" was sent, so the end of input must end the program cleanly without finishing the
    // movie.
    streaming.helper.closeInput();
    EXPECT_EQ(streaming.helper.waitForExit(10000), 0);
    EXPECT_TRUE(QFile::exists(path));
    // Takes the frames that were still waiting. Previews are fine, but an 'R' would claim a
    // finished movie.
    while (std::optional<Frame> frame = streaming.helper.next(100))
        EXPECT_NE(frame->kind, 'R');
}

TEST(Recording, RecordDuringARecordingWaitsAndIsDroppedByStop) {
    QTemporaryDir dir;
    const QString running = dir.filePath("running.mov"), waiting = dir.filePath("waiting.mov");
    Streaming streaming;
    ASSERT_TRUE(streaming.firstPreview);
    streaming.helper.sendLine("record " + running.toStdString() + " 0");
    previewsFor(streaming.helper, 500);
    // This second request neither ends nor replaces the running recording.
    streaming.helper.sendLine("record " + waiting.toStdString() + " 0");
    previewsFor(streaming.helper, 500);
    streaming.helper.sendLine("stop");
    const std::optional<Frame> done = streaming.helper.nextOf('R', 20000);
    ASSERT_TRUE(done);
    EXPECT_EQ(done->payload, running.toStdString());
    // Had the first "stop" left the waiting request in place, its recording would have begun by
    // now, and this one could bring an 'R' frame and a second file.
    streaming.helper.sendLine("stop");
    const std::optional<Frame> again = streaming.helper.nextOf('E', 5000);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->payload, nothingRecorded);
    EXPECT_FALSE(QFile::exists(waiting));
}
