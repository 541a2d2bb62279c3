// The helper's command lines and frames, as tables of cases.
#include "capture-helper/CommandLine.h"
#include "capture-helper/DeviceDiscovery.h"
#include "capture-helper/Frame.h"
#include "capture-helper/FrameBarcode.h"
#include "capture-helper/MediaTime.h"

#include <gtest/gtest.h>
#include <linux/videodev2.h>
#include <vector>

using namespace brisma::capture;
using Kind = Command::Kind;

namespace {

// Checks the building blocks of the protocol without starting the program: command lines are cut
// from a byte stream, repaired and parsed, and frames are encoded and cut apart again. It also
// covers the choice of video node and picture format, the comparison of media times and the
// barcode that numbers pictures. Where a result is optional, an empty one means no command, no
// format or nothing left over. LineSplitter and FrameCutter are used alike: feed() a piece, then
// call next() until it gives nothing. The test of the simulated phone changes the environment of
// the whole process and clears it again at its end.
struct SplitCase {
    const char* line;
    std::optional<Command> expected;
};

// This and the two builders below leave the fields that a kind doesn't use empty. The whole
// Command is compared, so a stray id, path or flag fails a case.
Command select(std::string id) {
    return {Kind::Select, std::move(id), {}, false};
}
Command record(std::string path, bool sound) {
    return {Kind::Record, {}, std::move(path), sound};
}
Command word(Kind kind) {
    return {kind, {}, {}, false};
}

} // namespace

TEST(CommandSplit, FollowsTheBlankRules) {
    // Blanks before the word are skipped, the first blank after it ends it, and the rest is the
    // argument. For record the last blank parts path and flag: "/tmp/a b/c.mov 1" gives the path
    // "/tmp/a b/c.mov" and the flag "1". Only a flag of exactly "1" means sound. An empty path is
    // accepted, but an id without anything except blanks is not.
    const SplitCase cases[] = {
        {"select ABC", select("ABC")},
        {"select id with blank", select("id with blank")},
        {"select  X", select(" X")}, // the second blank belongs to the id
        {"select \tX", select("\tX")},
        {"select A\tB", select("A\tB")}, // a tab is an ordinary character
        {"select", std::nullopt},
        {"select ", std::nullopt},
        {"select    ", std::nullopt}, // an id made only of blanks
        {"record /tmp/a b/c.mov 1", record("/tmp/a b/c.mov", true)},
        {"record /tmp/x.mov 0", record("/tmp/x.mov", false)},
        {"record /tmp/x.mov ", record("/tmp/x.mov", false)}, // empty flag
        {"record /tmp/x.mov 11", record("/tmp/x.mov", false)},
        {"record /tmp/x.mov yes", record("/tmp/x.mov", false)},
        {"record /tmp/x.mov\t1", std::nullopt}, // no blank in the argument
        {"record /tmp/x.mov", std::nullopt},
        {"record", std::nullopt},
        {"record  1", record("", true)},
        {"stop", word(Kind::Stop)},
        {"  stop", word(Kind::Stop)},
        {"stop now please", word(Kind::Stop)},
        {"list", word(Kind::List)},
        {"list x", word(Kind::List)},
        {"quit", word(Kind::Quit)},
        {"quit now", word(Kind::Quit)},
        {"QUIT", std::nullopt},
        {"Stop", std::nullopt},
        {"stopp", std::nullopt},
        {"\tstop", std::nullopt},
        {"", std::nullopt},
        {"     ", std::nullopt},
        {"hello world", std::nullopt},
    };
    for (const SplitCase& c : cases)
        EXPECT_EQ(parseCommand(c.line), c.expected) << "line: \"" << c.line << "\"";
}

TEST(CommandLines, CutAtLineFeedsWithCarriageReturnsRemoved) {
    const size_t max = LineSplitter::kMaximumLine;
    // "select " has 7 bytes, so this line is exactly kMaximumLine long without its line feed and
    // must still be given out.
    const std::string longest = "select " + std::string(max - 7, 'i');
    // The chunks are fed one by one, lines holds what next() gives over all of them, and last what
    // finish() gives at the end of input.
    struct Case {
        std::vector<std::string> chunks;
        std::vector<std::string> lines;
        std::optional<std::string> last;
    };
    // In the third case the carriage return and its line feed come in different chunks, so the
    // splitter can't decide about the return until the next chunk is there. In "x\r" no line feed
    // follows, and the return stays.
    const Case cases[] = {
        {{"stop\n"}, {"stop"}, std::nullopt},
        {{"stop\r\n"}, {"stop"}, std::nullopt},
        {{"st", "op\r", "\nlist\n"}, {"stop", "list"}, std::nullopt},
        {{"a\r\rb\n"}, {"a\r\rb"}, std::nullopt}, // only the one right before the line feed goes
        {{"\n\n"}, {"", ""}, std::nullopt},
        {{"stop\nquit"}, {"stop"}, "quit"}, // a final line without a line feed still counts
        {{"x\r"}, {}, "x\r"},
        // A line longer than the bound is dropped whole, however it arrives.
        {{longest + "\nstop\n"}, {longest, "stop"}, std::nullopt},
        {{"record " + std::string(max, 'p') + " 1\nlist\n"}, {"list"}, std::nullopt},
        {{"stop\nselect ", std::string(max, 'x'), std::string(max, 'x'), "\nlist\n"}, {"stop", "list"},
         std::nullopt},
        {{"select " + std::string(2 * max, 'x')}, {}, std::nullopt}, // and not at the end of input either
        {{"list\n" + std::string(2 * max, 'x'), "still the same line\r\nquit"}, {"list"}, "quit"},
    };
    for (const Case& c : cases) {
        // Each case needs a fresh splitter, as one that is dropping a long line carries that state
        // into the next feed().
        LineSplitter splitter;
        std::vector<std::string> lines;
        for (const std::string& chunk : c.chunks) {
            splitter.feed(chunk);
            while (auto line = splitter.next())
                lines.push_back(*line);
        }
        EXPECT_EQ(lines, c.lines);
        // Called once the whole lines are taken. It gives nothing both when no bytes are left and
        // when the unfinished line was too long.
        EXPECT_EQ(splitter.finish(), c.last);
    }
}

// A line longer than the bound is dropped whole (the table above holds how it arrives), and is not kept
// while it streams in.
TEST(CommandLines, ALineTooLongIsNotKeptWhileItStreamsIn) {
    const size_t max = LineSplitter::kMaximumLine;
    // Streamed in pieces of a pipe's size, ten megabytes of one line keep no more than the bound and a piece.
    LineSplitter splitter;
    // 160 pieces of 64 KiB make 10 MiB without a line feed.
    const std::string piece(64 * 1024, 'z');
    size_t mostKept = 0;
    for (int i = 0; i < 160; ++i) {
        splitter.feed(piece);
        // Measured before next() is called, so that the piece just fed counts too.
        mostKept = std::max(mostKept, splitter.buffered());
        EXPECT_FALSE(splitter.next());
    }
    EXPECT_LE(mostKept, max + piece.size());
    splitter.feed("\nstop\n");
    // The line feed only ends the dropped line. No empty or shortened line comes out for it before
    // "stop".
    EXPECT_EQ(splitter.next(), "stop");
}

TEST(Frames, ALongSentenceIsCutOnACharacterBoundary) {
    // With n for kMaximumSentence, the text has n - 4 letters and three characters of two bytes, n
    // + 2 bytes in all. Cut at n, two of the three fit exactly. Cut at n - 1, the second would be
    // split, so it goes whole and n - 2 bytes remain.
    const std::string text = std::string(kMaximumSentence - 4, 'a') + "\xc3\xa9\xc3\xa9\xc3\xa9";
    EXPECT_EQ(utf8Prefix(text, kMaximumSentence), std::string(kMaximumSentence - 4, 'a') + "\xc3\xa9\xc3\xa9");
    EXPECT_EQ(utf8Prefix(text, kMaximumSentence - 1), std::string(kMaximumSentence - 4, 'a') + "\xc3\xa9");
    EXPECT_EQ(utf8Prefix("short", kMaximumSentence), "short");
}

TEST(CommandLines, InvalidUtf8IsRepairedNotRejected) {
    EXPECT_EQ(repairUtf8("select caf\xc3\xa9"), "select caf\xc3\xa9");
    // The literals are broken before the "b" because a hex escape takes every hex digit that
    // follows, and "b" is one. EF BF BD is U+FFFD, the replacement character.
    EXPECT_EQ(repairUtf8("select a\xff"
                         "b"),
              "select a\xef\xbf\xbd"
              "b");
    EXPECT_EQ(repairUtf8("\xc3"), "\xef\xbf\xbd"); // truncated sequence
    // FE never occurs in UTF-8. The command survives the repair, but with another path than the
    // bytes named.
    const std::string repaired = repairUtf8("record /tmp/\xfe.mov 1");
    EXPECT_EQ(parseCommand(repaired), record("/tmp/\xef\xbf\xbd.mov", true));
    // The length is given, so the zero byte counts as a character and doesn't end the text.
    EXPECT_EQ(repairUtf8(std::string_view("a\0b", 3)), std::string("a\0b", 3));
}

TEST(Frames, HeaderIsKindAndBigEndianLength) {
    // One byte of kind, four of length and two of payload make 7. The count must be passed, since
    // the zero bytes would end a plain literal early.
    EXPECT_EQ(encodeFrame('D', "[]"), std::string("D\0\0\0\x02[]", 7));
    EXPECT_EQ(encodeFrame('R', ""), std::string("R\0\0\0\0", 5));
    // U+00E9 is no ASCII character and comes out as 'E', which keeps the kind one byte wide.
    EXPECT_EQ(encodeFrame(U'é', "x"), std::string("E\0\0\0\x01x", 6));
    // 0x010203 is 66051, with a different value in each of its three low bytes, so a swapped order
    // shows.
    const std::string frame = encodeFrame('F', std::string(0x010203, 'j'));
    EXPECT_EQ(frame.substr(0, 5), std::string("F\0\x01\x02\x03", 5));
    EXPECT_EQ(frame.size(), 5u + 0x010203);
}

TEST(Frames, CutterWaitsForWholeFramesAndKeepsTheRest) {
    // The frames take 7, 5 and 305 bytes, 317 together, which makes 318 splits. In the first and
    // the last, one of the two pieces is empty. The frame without payload shows that a bare header
    // can be a whole frame.
    const std::string stream =
        encodeFrame('D', "[]") + encodeFrame('E', "") + encodeFrame('F', std::string(300, 'x'));
    // Every way of splitting the stream in two gives the same three frames.
    for (size_t split = 0; split <= stream.size(); ++split) {
        FrameCutter cutter;
        std::vector<Frame> frames;
        cutter.feed(std::string_view(stream).substr(0, split));
        while (auto frame = cutter.next())
            frames.push_back(*frame);
        cutter.feed(std::string_view(stream).substr(split));
        while (auto frame = cutter.next())
            frames.push_back(*frame);
        ASSERT_EQ(frames.size(), 3u) << "split at " << split;
        EXPECT_EQ(frames[0].kind, 'D');
        EXPECT_EQ(frames[0].payload, "[]");
        EXPECT_EQ(frames[1].kind, 'E');
        EXPECT_EQ(frames[1].payload, "");
        EXPECT_EQ(frames[2].payload.size(), 300u);
        EXPECT_EQ(cutter.buffered(), 0u);
    }
    FrameCutter partial;
    // Four of the five header bytes: the length isn't complete, so they must stay buffered.
    partial.feed(std::string("D\0\0\0", 4));
    EXPECT_FALSE(partial.next());
    EXPECT_EQ(partial.buffered(), 4u);
}

TEST(Frames, DeviceListIsCompactJson) {
    EXPECT_EQ(devicesJson({}), "[]");
    // The text itself is compared, which fixes the key order, the escaping of quotes and that
    // letters outside ASCII are written as they are.
    const std::string json = devicesJson({{"usb-Capture_0", "Capture Card"}, {"id \"2\"", "Ünïcode"}});
    EXPECT_EQ(json, R"([{"id":"usb-Capture_0","name":"Capture Card"},{"id":"id \"2\"","name":"Ünïcode"}])");
}

TEST(Video4Linux, LargestPictureFirstAmongEquals) {
    const uint32_t yuyv = V4L2_PIX_FMT_YUYV, mjpeg = V4L2_PIX_FMT_MJPEG;
    struct Case {
        std::vector<PictureFormat> formats;
        std::optional<size_t> best;
    };
    // The result is an index into the list. 3840 x 100 is 384,000 pixels and loses to 1000 x 1000
    // with 1,000,000, while 1080 x 1920 and 1920 x 1080 tie.
    const Case cases[] = {
        {{}, std::nullopt},
        {{{yuyv, 640, 480}}, 0},
        {{{yuyv, 640, 480}, {yuyv, 1920, 1080}, {yuyv, 1280, 720}}, 1},
        {{{yuyv, 1920, 1080}, {mjpeg, 1920, 1080}}, 0}, // equal areas: the first listed
        {{{mjpeg, 1080, 1920}, {yuyv, 1920, 1080}}, 0},
        {{{yuyv, 3840, 100}, {yuyv, 1000, 1000}}, 1}, // area, not the longest side
    };
    for (const Case& c : cases)
        EXPECT_EQ(largestFormat(c.formats), c.best);
}

TEST(Video4Linux, OnlyVideoCaptureNodesStandForPhones) {
    // V4L2_CAP_DEVICE_CAPS says that the second argument, the node's own capabilities, is filled
    // in and decides. Without that flag only the first, for the whole card, can be used.
    const uint32_t withDeviceCaps = V4L2_CAP_DEVICE_CAPS | V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_META_CAPTURE;
    EXPECT_TRUE(isCaptureNode(withDeviceCaps, V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING));
    // A camera's metadata node shares the card's capabilities but not its node's.
    EXPECT_FALSE(isCaptureNode(withDeviceCaps, V4L2_CAP_META_CAPTURE | V4L2_CAP_STREAMING));
    EXPECT_FALSE(isCaptureNode(V4L2_CAP_DEVICE_CAPS, V4L2_CAP_VIDEO_OUTPUT | V4L2_CAP_STREAMING));
    EXPECT_TRUE(isCaptureNode(V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_READWRITE, 0)); // old drivers
    // Multi-planar capture has a flag of its own, which doesn't count here.
    EXPECT_FALSE(isCaptureNode(V4L2_CAP_VIDEO_CAPTURE_MPLANE | V4L2_CAP_STREAMING, 0));
}

TEST(Video4Linux, SimulatedPhoneFollowsItsVariables) {
    // Values inherited from the shell would spoil the first check, so both variables are cleared
    // before it.
    unsetenv(simulatedPlugVariable);
    unsetenv(simulatedPhoneVariable);
    // Each call discovers anew and so sees the latest variables. Devices of other kinds are passed
    // over, so real hardware doesn't disturb the test.
    auto simulated = [] {
        for (const CaptureDevice& device : discoverDevices())
            if (device.kind == CaptureDevice::Kind::Simulated) return std::optional<CaptureDevice>(device);
        return std::optional<CaptureDevice>();
    };
    EXPECT_FALSE(simulated());
    setenv(simulatedPhoneVariable, "Demo Phone", 1);
    ASSERT_TRUE(simulated());
    EXPECT_EQ(simulated()->name, "Demo Phone");
    EXPECT_EQ(simulated()->id, simulatedPhoneId);
    setenv(simulatedPlugVariable, "/nonexistent/plug", 1);
    EXPECT_FALSE(simulated());
    // The plug path only has to exist; a directory will do.
    setenv(simulatedPlugVariable, "/", 1);
    EXPECT_TRUE(simulated());
    unsetenv(simulatedPlugVariable);
    unsetenv(simulatedPhoneVariable);
}

TEST(MediaTimes, PeriodsCompareExactlyAcrossTimescales) {
    // Two pictures of a 60 Hz clock are exactly 1/30 second apart: not less.
    EXPECT_FALSE(lessThanPeriod({0, 48000}, {1600, 48000}, 30));
    // 800/48000 is 1/60 second.
    EXPECT_TRUE(lessThanPeriod({0, 48000}, {800, 48000}, 30));
    // 33,333 microseconds fall short of 1/30 second by a third of a microsecond, which a rounded
    // comparison would lose.
    EXPECT_TRUE(lessThanPeriod({1000000, 1000000}, {1033333, 1000000}, 30));
    EXPECT_FALSE(lessThanPeriod({1, 30}, {2, 30}, 30));
    EXPECT_TRUE(lessThanPeriod({5, 30}, {4, 30}, 30)); // backwards
    // From 1 second to 1.5 seconds is half a second, or 45000 ticks of 1/90000.
    EXPECT_EQ(elapsed({48000, 48000}, {1500000, 1000000}, 90000), 45000);
    EXPECT_EQ(elapsed({0, 48000}, {800, 48000}, 90000), 1500);
    EXPECT_EQ(elapsed({1600, 48000}, {0, 48000}, 48000), -1600);
}

TEST(Barcode, ReadsBackWhatItDrew) {
    // The stride is larger than the width, so code that steps from row to row by the width would
    // read the wrong pixels.
    const int width = 1179, height = 400, stride = 1216;
    std::vector<uint8_t> luma(size_t(stride) * height, 128);
    std::vector<uint8_t> cb(size_t(stride / 2) * height / 2, 90), cr = cb;
    // Each number is drawn over the one before in the same planes, so draw() must also repaint the
    // bars that change back.
    for (uint32_t number : {0u, 1u, 119u, 0x5a5a5au, 0xffffffu}) {
        FrameBarcode::draw(luma.data(), stride, cb.data(), cr.data(), stride / 2, width, number);
        EXPECT_EQ(FrameBarcode::read(luma.data(), stride, width, height), number);
        // The recorded picture loses its last column.
        EXPECT_EQ(FrameBarcode::read(luma.data(), stride, width - 1, height), number);
    }
    std::vector<uint8_t> blank(size_t(stride) * height, 128);
    // Plain gray must give nothing and not 0, because 0 is a number that can be drawn.
    EXPECT_FALSE(FrameBarcode::read(blank.data(), stride, width, height));
}
