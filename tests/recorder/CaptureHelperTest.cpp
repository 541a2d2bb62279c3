/*
 * Checks how a helper program's output is cut into frames and how the link to that program starts,
 * talks and ends. A frame is a kind byte, a four-byte length with the high byte first, and the
 * payload; FrameReader takes bytes through push and hands out finished frames through next. The
 * CaptureHelper tests run a scripted program, whose writes come back through the message handler
 * into Received, while lines sent the other way are read back as commands. Messages arrive
 * asynchronously, so the tests wait on a condition before they compare. The end of the output, or
 * a broken stream, is reported as one message of kind X.
 */
#include "Cadrion/recorder/CaptureHelper.h"

#include "Cadrion/recorder/FrameReader.h"
#include "RecorderTestSupport.h"

#include <QFile>
#include <mutex>
#include <vector>

using namespace brisma;
using namespace brisma::test;

namespace {

// Collects messages in arrival order. The handler keeps a pointer to this object, so the tests
// declare it before the link, which is then destroyed first.
struct Received {
    std::mutex lock;
    std::vector<std::pair<char, QByteArray>> messages;

    CaptureHelper::MessageHandler handler() {
        return [this](char kind, const QByteArray& payload) {
            std::lock_guard guard(lock);
            messages.emplace_back(kind, payload);
        };
    }
    // Returns a copy made under the lock, so a test can read it while further messages are being
    // added.
    std::vector<std::pair<char, QByteArray>> snapshot() {
        std::lock_guard guard(lock);
        return messages;
    }
    size_t count() { return snapshot().size(); }
};

// Joins the kinds into one string, so a single comparison checks both order and count.
QByteArray kinds(const std::vector<std::pair<char, QByteArray>>& messages) {
    QByteArray k;
    for (const auto& m : messages)
        k.append(m.first);
    return k;
}

} // namespace

TEST(FrameReader, CutsFramesHoweverTheBytesArrive) {
    const QByteArray stream = frame('D', "[]") + frame('F', QByteArray(3000, 'x')) + frame('E', "") +
                              frame('R', "/tmp/iPhone A.mov");
    struct Case {
        const char* name;
        // With a five-byte header, chunks of four split the first header, while seven bytes are
        // exactly the first frame, 5 + 2.
        int chunk; // bytes per push; 0: all at once
    };
    for (const Case& c :
         {Case{"byte by byte", 1}, Case{"four at a time", 4}, Case{"odd chunks", 7}, Case{"all in one", 0}}) {
        SCOPED_TRACE(c.name);
        FrameReader reader;
        std::vector<FrameReader::Frame> frames;
        const int step = c.chunk ? c.chunk : int(stream.size());
        for (int i = 0; i < stream.size(); i += step) {
            reader.push(stream.mid(i, step));
            // One push can complete several frames, all four in the last case, so the reader is
            // drained until it has none left.
            while (auto f = reader.next())
                frames.push_back(*f);
        }
        ASSERT_EQ(frames.size(), 4u);
        EXPECT_EQ(frames[0].kind, 'D');
        EXPECT_EQ(frames[0].payload, "[]");
        EXPECT_EQ(frames[1].payload.size(), 3000);
        EXPECT_EQ(frames[2].kind, 'E');
        EXPECT_TRUE(frames[2].payload.isEmpty());
        EXPECT_EQ(frames[3].payload, "/tmp/iPhone A.mov");
        EXPECT_EQ(reader.buffered(), 0);
    }
}

TEST(FrameReader, AnAbsurdLengthBreaksTheStream) {
    FrameReader reader;
    // The size is given because the bytes contain zeros, at which a plain C string would end.
    QByteArray huge("F\x04\x00\x00\x01", 5); // 64 MiB + 1
    reader.push(frame('D', "[]") + huge + QByteArray(100, 'x'));
    // The good frame ahead of the bad header is still delivered; only the next call finds the
    // stream broken.
    ASSERT_TRUE(reader.next().has_value());
    EXPECT_FALSE(reader.next().has_value());
    EXPECT_TRUE(reader.broken());
    reader.push(frame('D', "[]"));
    // Being broken is lasting: a well-formed frame pushed afterwards is not read.
    EXPECT_FALSE(reader.next().has_value());

    FrameReader bound;
    bound.push(QByteArray("F\x04\x00\x00\x00", 5)); // exactly the bound is still a frame to wait for
    EXPECT_FALSE(bound.next().has_value());
    EXPECT_FALSE(bound.broken());
}

TEST(CaptureHelper, DeliversFramesInOrderThenOneEndMessage) {
    FakeHelper fake;
    Received received;
    CaptureHelper link(received.handler(), FakeHelper::program());
    ASSERT_TRUE(link.start());

    // One frame byte by byte (each its own read), then several in one write, a zero-length one, and a
    // trailing partial frame that the end of output discards.
    const QByteArray first = frame('D', R"([{"id":"a","name":"A"}])");
    for (char byte : first) {
        fake.write(QByteArray(1, byte));
        QThread::msleep(1);
    }
    // Waits for the first frame to arrive alone, so the frames below cannot be what completes it.
    ASSERT_TRUE(waitUntil([&] { return received.count() == 1; }));
    fake.write(frame('F', jpeg()) + frame('E', "") + frame('R', "/tmp/x.mov"));
    fake.write(frame('F', "abc").left(6));
    fake.endOutput();
    // Waits for at least five, so an extra message cannot make the wait miss its mark; the
    // comparison of kinds then checks the exact number.
    ASSERT_TRUE(waitUntil([&] { return received.count() >= 5; }));
    QThread::msleep(50); // nothing may follow the end message
    const auto messages = received.snapshot();
    EXPECT_EQ(kinds(messages), "DFERX");
    EXPECT_EQ(messages[0].second, R"([{"id":"a","name":"A"}])");
    EXPECT_TRUE(messages[2].second.isEmpty());
    EXPECT_TRUE(messages[4].second.isEmpty());
}

TEST(CaptureHelper, AGarbageLengthCountsAsTheHelperStopping) {
    FakeHelper fake;
    Received received;
    CaptureHelper link(received.handler(), FakeHelper::program());
    ASSERT_TRUE(link.start());
    // The length bytes give 4294967295, far over the 64 MiB bound. The frame before them is
    // delivered, the one after is dropped, and the end is reported although the output was never
    // closed.
    fake.write(frame('D', "[]") + QByteArray("F\xff\xff\xff\xff", 5) + frame('D', "[]"));
    ASSERT_TRUE(waitUntil([&] { return received.count() >= 2; }));
    QThread::msleep(50);
    EXPECT_EQ(kinds(received.snapshot()), "DX");
}

TEST(CaptureHelper, SendsLinesAndQuitsBeforeClosingItsInput) {
    FakeHelper fake;
    Received received;
    auto link = std::make_unique<CaptureHelper>(received.handler(), FakeHelper::program());
    ASSERT_TRUE(link->start());
    // Kept in a variable so the process can still be checked once the link has stopped.
    const pid_t pid = link->pid();
    link->send("select phone one");
    link->send("record /tmp/iPhone 1.mov 1");
    link->stop();
    link->send("stop"); // after stop nothing is written
    ASSERT_TRUE(waitUntil([&] { return reaped(pid); }));
    // Stopping writes the quit line itself, after the lines already sent, and a path with a space
    // goes through unchanged.
    EXPECT_EQ(fake.commands(), (QStringList{"select phone one", "record /tmp/iPhone 1.mov 1", "quit"}));
    fake.write(frame('D', "[]"));
    fake.endOutput();
    QThread::msleep(50);
    EXPECT_EQ(received.count(), 0u) << "no read after stop, so no end message";
}

TEST(CaptureHelper, ReapsAHelperWhoseOutputEndedAndKillsOneThatStays) {
    {
        FakeHelper fake;
        Received received;
        auto link = std::make_unique<CaptureHelper>(received.handler(), FakeHelper::program());
        ASSERT_TRUE(link->start());
        const pid_t pid = link->pid();
        fake.endOutput(); // the helper leaves on its own
        ASSERT_TRUE(waitUntil([&] { return received.count() == 1; }));
        // Without a stop first, dropping the link must still collect the exited process, or it
        // would remain as a zombie.
        link.reset(); // dropped without "quit", as the recorder does
        EXPECT_TRUE(waitUntil([&] { return reaped(pid); }));
    }
    {
        FakeHelper fake(/*stubborn*/ true);
        Received received;
        auto link = std::make_unique<CaptureHelper>(received.handler(), FakeHelper::program());
        ASSERT_TRUE(link->start());
        const pid_t pid = link->pid();
        link->stop();
        link.reset();
        // Makes sure the helper has been told to quit before the check that it is still running.
        ASSERT_TRUE(fake.waitForCommand("quit"));
        // This also shows that dropping the link does not wait out the grace period.
        EXPECT_FALSE(reaped(pid)) << "it ignores quit and its closed input";
        // The kill comes after the link object is gone; ten seconds on top of the grace period
        // allow for a slow machine.
        EXPECT_TRUE(waitUntil([&] { return reaped(pid); }, CaptureHelper::kExitGraceMs + 10000));
    }
}

TEST(CaptureHelper, DoesNotStartAMissingOrNonExecutableProgram) {
    QTemporaryDir dir;
    const QString plain = dir.filePath("BrismaCapture");
    QFile file(plain);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("#!/bin/sh\nexit 0\n");
    file.close();
    // The file holds a valid script, so only the missing execute permission can keep it from
    // starting.
    QFile::setPermissions(plain, QFile::ReadOwner | QFile::WriteOwner);
    // The directory is a case of its own: directories usually carry execute permission, so testing
    // that alone would let one pass.
    for (const QString& program : {dir.filePath("missing"), plain, dir.path(), QString()}) {
        SCOPED_TRACE(program.toStdString());
        Received received;
        CaptureHelper link(received.handler(), program);
        EXPECT_FALSE(link.start());
        EXPECT_EQ(link.pid(), 0);
        link.send("select x"); // harmless
    }
}
