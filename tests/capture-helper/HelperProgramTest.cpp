// The real BrismaCapture program: its device lists, its commands and how it ends.
#include "HelperProcess.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace brisma::capture;
using brisma::capture::test::HelperProcess;

namespace {

// Drives the real program through its pipes: a test starts a fresh HelperProcess whose environment
// simulates a phone, writes text commands to its input and checks the frames that come back. A 'D'
// frame carries the device list as JSON, an 'E' frame an error sentence and an 'F' frame a preview
// picture. The start-up list is taken before any command is sent, so that later lists can be
// counted as answers. Waits for an expected frame end as soon as it comes, while collect() runs
// its full window to show that nothing more arrives.
const char* const cantSelect = "This iPhone can't be recorded right now. Unlock it, then plug it in again.";

// No plug variable is set here, so the phone counts as present from the start.
QMap<QString, QString> simulatedPhone() {
    return {{"BRISMA_SIMULATED_PHONE", "Test Phone"}};
}

// A payload that is no JSON array gives an empty list, for which listsThePhone() answers false.
QJsonArray listOf(const Frame& frame) {
    return QJsonDocument::fromJson(QByteArray::fromStdString(frame.payload)).array();
}

// A second device makes this false too, so the tests hold only where the simulated phone is the
// whole list.
bool listsThePhone(const Frame& frame) {
    const QJsonArray list = listOf(frame);
    return list.size() == 1 && list[0].toObject()["id"].toString() == "simulated-phone";
}

} // namespace

// The plug variable names a file, and the phone counts as plugged in while that file exists. It is
// missing at first, so the program starts with an empty list.
TEST(HelperProgram, WithoutPhonePollsTwentyMoreTimesThenWaitsForAPlug) {
    QTemporaryDir dir;
    const QString plug = dir.filePath("plugged");
    HelperProcess helper({{"BRISMA_SIMULATED_PHONE", "Test Phone"}, {"BRISMA_SIMULATED_PHONE_PLUG", plug}});
    ASSERT_TRUE(helper.started());

    const std::optional<Frame> first = helper.next(5000);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->kind, 'D');
    EXPECT_EQ(first->payload, "[]");
    // The polling lasts about ten seconds; waiting well past it shows that it stops.
    const std::vector<Frame> more = helper.collect(13000);
    // The first list was taken above and isn't among the twenty. Each poll sends its list though
    // nothing changed, about one every half second.
    EXPECT_EQ(more.size(), 20u);
    for (const Frame& frame : more) {
        EXPECT_EQ(frame.kind, 'D');
        EXPECT_EQ(frame.payload, "[]");
    }

    // Plugging and unplugging are announced after the polling has ended.
    QFile(plug).open(QIODevice::WriteOnly);
    // The file just made is empty: its existence alone stands for the plug.
    std::optional<Frame> plugged = helper.nextOf('D', 5000);
    ASSERT_TRUE(plugged);
    EXPECT_TRUE(listsThePhone(*plugged)) << plugged->payload;
    QFile::remove(plug);
    std::optional<Frame> unplugged = helper.nextOf('D', 5000);
    ASSERT_TRUE(unplugged);
    EXPECT_EQ(unplugged->payload, "[]");

    helper.closeInput();
    // A timeout or a crash gives an empty optional, which never equals 0, so both fail here.
    EXPECT_EQ(helper.waitForExit(10000), 0);
}

TEST(HelperProgram, PhonePresentIsListedOnceCompact) {
    HelperProcess helper(simulatedPhone());
    ASSERT_TRUE(helper.started());
    // One frame in two full seconds also shows that a phone found at the start prevents the
    // polling, which would have added about four lists.
    const std::vector<Frame> frames = helper.collect(2000);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0].kind, 'D');
    EXPECT_TRUE(listsThePhone(frames[0]));
    const QJsonObject phone = listOf(frames[0])[0].toObject();
    EXPECT_EQ(phone["name"].toString(), "Test Phone");
    EXPECT_EQ(phone.size(), 2);
    // Parsing the payload and writing it again must give the same bytes, so a blank between tokens
    // or a name placed before the id fails.
    EXPECT_EQ(QByteArray::fromStdString(frames[0].payload),
              QJsonDocument(listOf(frames[0])).toJson(QJsonDocument::Compact));

    // "list" answers even when nothing changed.
    helper.sendLine("list");
    const std::optional<Frame> listed = helper.next(5000);
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->payload, frames[0].payload);
}

// Each line is followed by "list": the number of lists that come back shows whether the line was one.
TEST(HelperProgram, CommandLinesAreSplitByTheBlankRules) {
    HelperProcess helper(simulatedPhone()); // a phone is there, so no start-up polling gets in between
    ASSERT_TRUE(helper.started());
    ASSERT_TRUE(helper.nextOf('D', 5000));
    // Two lists mean that the line itself was obeyed as "list", one that only the "list" after it
    // was. A null error means that no 'E' frame may come.
    struct Case {
        QByteArray line;
        int lists;
        const char* error;
    };
    // One program takes all the cases in turn, so their order counts: the two failing selects need
    // different ids, because a repeat of the same failed id is silent.
    const Case cases[] = {
        {"list\r\n", 2, nullptr},
        {"   list\n", 2, nullptr},
        {"list of everything\n", 2, nullptr},
        {"LIST\n", 1, nullptr},
        {"\tlist\n", 1, nullptr},
        {"\n", 1, nullptr},
        {"li\xffst\n", 1, nullptr},
        {"list\xff\n", 1, nullptr}, // repaired into another word
        {"select\n", 1, nullptr},
        {"select    \n", 1, nullptr},
        {"select nothing-here\n", 1, cantSelect},
        {"select simulated-phone\tx\n", 1, cantSelect}, // a tab belongs to the id
        {"record /tmp/never-made.mov\n", 1, nullptr},
        {"stop\r\n", 1, "Nothing was recorded. Check that the iPhone is unlocked."},
    };
    for (const Case& c : cases) {
        helper.write(c.line);
        helper.sendLine("list");
        // Errors come from the capture queue and may land on either side of the list.
        int lists = 0;
        std::vector<std::string> errors;
        for (const Frame& frame : helper.collect(700)) {
            if (frame.kind == 'D')
                ++lists;
            else if (frame.kind == 'E')
                errors.push_back(frame.payload);
        }
        EXPECT_EQ(lists, c.lists) << c.line.toStdString();
        // Comparing the whole vector makes a second error fail as well as a wrong one.
        if (c.error)
            EXPECT_EQ(errors, std::vector<std::string>{c.error}) << c.line.toStdString();
        else
            EXPECT_TRUE(errors.empty()) << c.line.toStdString();
    }
}

TEST(HelperProgram, SelectingTheSameFailedIdAgainDoesNothing) {
    HelperProcess helper(simulatedPhone());
    ASSERT_TRUE(helper.started());
    ASSERT_TRUE(helper.nextOf('D', 5000));
    helper.sendLine("select  simulated-phone"); // the id begins with a blank: no such device
    const std::optional<Frame> error = helper.next(5000);
    ASSERT_TRUE(error);
    EXPECT_EQ(error->kind, 'E');
    EXPECT_EQ(error->payload, cantSelect);
    helper.sendLine("select  simulated-phone");
    helper.sendLine("select simulated-phone\t");
    // Three selects give two errors, this one for the id with the tab. Had the repeat been
    // answered too, its error would be read here and the other would arrive in the 500 ms below.
    const std::optional<Frame> second = helper.next(5000);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->payload, cantSelect);
    EXPECT_FALSE(helper.next(500));
}

TEST(HelperProgram, ListsDuringStreamingKeepTheFramingWhole) {
    HelperProcess helper(simulatedPhone());
    ASSERT_TRUE(helper.started());
    ASSERT_TRUE(helper.nextOf('D', 5000));
    helper.sendLine("select simulated-phone");
    ASSERT_TRUE(helper.nextOf('F', 10000));
    // All the lines go out in one write, so the lists are asked for while previews are being sent.
    QByteArray lines;
    for (int i = 0; i < 200; ++i)
        lines += "list\n";
    helper.write(lines);
    int lists = 0, previews = 0;
    // Any number of previews may come between the lists. Bytes of one frame inside another would
    // break a JPEG or shift the next header, and the checks on kind and content would fail.
    while (lists < 200) {
        std::optional<Frame> frame = helper.next(10000);
        ASSERT_TRUE(frame);
        if (frame->kind == 'D') {
            ++lists;
            EXPECT_TRUE(listsThePhone(*frame)) << frame->payload.substr(0, 80);
        } else {
            ASSERT_EQ(frame->kind, 'F');
            ++previews;
            ASSERT_GE(frame->payload.size(), 4u);
            // FF D8 opens a JPEG and FF D9 closes it.
            EXPECT_EQ(frame->payload.substr(0, 2), "\xff\xd8");
            EXPECT_EQ(frame->payload.substr(frame->payload.size() - 2), "\xff\xd9");
        }
    }
    // All 200 answers are in, so one list more than was asked for fails here.
    for (const Frame& frame : helper.collect(1000)) {
        ASSERT_EQ(frame.kind, 'F');
        EXPECT_EQ(frame.payload.substr(frame.payload.size() - 2), "\xff\xd9");
    }
}

TEST(HelperProgram, QuitInCapitalsIsIgnoredAndQuitEndsSilently) {
    HelperProcess helper(simulatedPhone());
    ASSERT_TRUE(helper.started());
    ASSERT_TRUE(helper.nextOf('D', 5000));
    helper.sendLine("QUIT");
    helper.sendLine("list");
    ASSERT_TRUE(helper.nextOf('D', 5000)); // still there
    helper.sendLine("quit");
    EXPECT_EQ(helper.waitForExit(10000), 0);
    // No frame and no leftover byte: "quit" is answered by nothing at all, not even part of a
    // frame.
    EXPECT_FALSE(helper.next(100));
    EXPECT_EQ(helper.leftover(), 0u);
}

TEST(HelperProgram, EndOfInputEndsItWithStatusZero) {
    struct Case {
        const char* name;
        bool streaming;
    };
    for (const Case c : {Case{"idle", false}, Case{"streaming", true}}) {
        HelperProcess helper(simulatedPhone());
        ASSERT_TRUE(helper.started());
        ASSERT_TRUE(helper.nextOf('D', 5000));
        // Here the input ends while previews are being produced, and the program must still stop
        // by itself, without a "quit".
        if (c.streaming) {
            helper.sendLine("select simulated-phone");
            ASSERT_TRUE(helper.nextOf('F', 10000));
        }
        helper.closeInput();
        EXPECT_EQ(helper.waitForExit(10000), 0) << c.name;
    }
}

// The application is the helper's only writer, but a line without its line feed must still not grow the
// helper's memory: 600 MB of one line cost it no more than a little, and the commands after it are obeyed.
TEST(HelperProgram, AnEndlessLineIsDroppedAndCommandsAfterItStillWork) {
    HelperProcess helper(simulatedPhone());
    ASSERT_TRUE(helper.started());
    ASSERT_TRUE(helper.nextOf('D', 5000));
    // The peak never falls again, so even a short growth during the writes below will show.
    const std::optional<qint64> before = helper.peakMemoryKiB();
    ASSERT_TRUE(before);

    const QByteArray piece(4 * 1024 * 1024, 'x');
    helper.write("record /tmp/");
    for (int i = 0; i < 150; ++i)
        helper.write(piece);
    const std::optional<qint64> after = helper.peakMemoryKiB();
    ASSERT_TRUE(after);
    // The limit is 16 MiB, which keeping just four of the 150 pieces would reach.
    EXPECT_LT(*after - *before, 16 * 1024) << "KiB more at the peak";

    // The " 1" would complete a valid record command if the start of the line had been kept. The
    // line feed ends the dropped line, and "list" is obeyed again.
    helper.write(" 1\nlist\n");
    const std::optional<Frame> listed = helper.nextOf('D', 10000);
    ASSERT_TRUE(listed);
    EXPECT_TRUE(listsThePhone(*listed)) << listed->payload;
    helper.sendLine("quit");
    EXPECT_EQ(helper.waitForExit(10000), 0);
}
