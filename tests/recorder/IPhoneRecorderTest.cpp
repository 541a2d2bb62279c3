/*
 * Drives one IPhoneRecorder through its stages against a scripted capture helper and checks what
 * it shows, sends and keeps. The fake writes frames marked by a letter: D carries a phone list, F
 * a picture, E an error sentence, R the path of a finished movie. The recorder answers with text
 * lines such as "select", "record", "stop" and "quit". The fixture's to... methods build on one
 * another, so a test starts from the stage it needs, and table tests call reset() between rows
 * because the recorder object is shared. The last tests check text shortening and camera access
 * without a recorder.
 */
#include "Cadrion/recorder/IPhoneRecorder.h"

#include "Cadrion/model/Defaults.h"
#include "Cadrion/recorder/CaptureHelper.h"
#include "Cadrion/store/ProjectStore.h"
#include "RecorderTestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <memory>

using namespace brisma;
using namespace brisma::test;
using Kind = IPhoneRecorder::Kind;
using Stage = IPhoneRecorder::Stage;

namespace {

const QByteArray kOnePhone = R"([{"id":"phone-a","name":"Ann's iPhone"}])";
// phone-a comes first, so it is the one chosen from a fresh list, and it is also the phone in
// kOnePhone, so sending this list after that one adds a phone without losing the chosen one.
const QByteArray kTwoPhones = R"([{"name":"Ann's iPhone","id":"phone-a"},{"id":"phone-b","name":"Bo"}])";

// A file that can't be opened and an empty file both give empty bytes, so comparing contents
// proves that a file survived only when it had some bytes before.
QByteArray contentOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A recorder on the fake helper, with a store in a temporary folder.
class Recorder : public QObject, public ::testing::Test {
public:
    // The settings location is moved into the temporary folder before the store and any run, so
    // the tests work on their own settings. A failed ASSERT here makes the framework skip the test
    // body, yet TearDown still runs.
    void SetUp() override {
        ASSERT_TRUE(home.isValid());
        Defaults::useLocation(home.filePath("settings"));
        store = std::make_unique<ProjectStore>(
            ProjectStore::Locations{home.filePath("Brisma"), home.filePath("Documents/Projects")});
        fake = std::make_unique<FakeHelper>();
        recorder.setHelperProgram(FakeHelper::program());
        recorder.setAccessCheck([] { return CameraAccess::granted; });
        recorder.setStore(store.get());
    }
    // Ending each test the same way as a table row means that a helper process which outlives its
    // close fails the test that started it.
    void TearDown() override { reset(); }

    // Back to a closed recorder and a new fake helper (the old one has been collected).
    void reset() {
        // The pid has to be read before close(), since the recorder may have no helper to ask
        // afterwards. Zero means that there was no process to wait for.
        const pid_t pid = recorder.helper() ? recorder.helper()->pid() : 0;
        recorder.close();
        if (pid) {
            EXPECT_TRUE(waitUntil([&] { return reaped(pid); }));
        }
        fake = std::make_unique<FakeHelper>();
        // The new fake starts with an empty command list; a count kept from the old one would make
        // newCommands() skip the first commands of the next run.
        sent = 0;
    }

    // Compares the kind alone. Tests that care about the sentence compare the whole stage
    // afterwards.
    bool reach(Kind kind) {
        return waitUntil([&] { return recorder.stage().kind == kind; });
    }
    // The commands the recorder sent since the last call; a marker line written behind them proves
    // that all of them have arrived.
    QStringList newCommands() {
        // The counter is static, so a marker differs from those of earlier calls and tests, and
        // waiting for it can't be satisfied by an old line.
        static int n = 0;
        QStringList lines;
        // Without a helper there is nothing to carry a marker, so the lines that have arrived so
        // far are taken as they are.
        if (recorder.helper()) {
            const QString mark = QStringLiteral("sync %1").arg(++n);
            recorder.helper()->send(mark);
            EXPECT_TRUE(fake->waitForCommand(mark));
        }
        lines = fake->commands();
        // Markers go before the list is cut, so sent counts real commands only. With "select
        // phone-a" and "sync 1" the first call returns one line and sets sent to 1; after "stop"
        // and "sync 2" the filtered list has two lines and mid(1) returns just "stop".
        lines.removeIf([](const QString& l) { return l.startsWith("sync "); });
        const QStringList fresh = lines.mid(sent);
        sent = int(lines.size());
        return fresh;
    }
    // Every frame the fake wrote before this point has been handled: a list with a second phone, which
    // (the first still listed) changes nothing but the phones.
    void handled() {
        // This proves something only while the recorder does not already show two phones;
        // otherwise the wait below ends at once. It also relies on the frames being handled in the
        // order they were written.
        fake->send('D', kTwoPhones);
        ASSERT_TRUE(waitUntil([&] { return recorder.phones().size() == 2; }));
    }

    // The stage is checked without waiting: start() must have reached searching by the time it
    // returns. A failed ASSERT in this and the following helpers leaves only that helper, and the
    // calling test goes on, so the first reported failure is the one to look at.
    void toSearching() {
        recorder.start();
        ASSERT_EQ(recorder.stage().kind, Kind::searching);
    }
    void toReady() { toReadyWith(kOnePhone); }
    void toReadyWith(const QByteArray& list) {
        toSearching();
        fake->send('D', list);
        ASSERT_TRUE(reach(Kind::ready));
    }
    // The picture is what makes record() possible; at ready without one, the call is ignored.
    void toReadyWithPicture() {
        toReady();
        fake->send('F', jpeg());
        ASSERT_TRUE(waitUntil([&] { return !recorder.screen().isNull(); }));
    }
    // Like start(), record() changes the stage before it returns, without waiting for an answer
    // from the helper. stopRecording() in toSaving() does the same.
    void toRecording() {
        toReadyWithPicture();
        recorder.record();
        ASSERT_EQ(recorder.stage().kind, Kind::recording);
    }
    void toSaving() {
        toRecording();
        recorder.stopRecording();
        ASSERT_EQ(recorder.stage().kind, Kind::saving);
    }
    // Fails by an error frame and not by the end of the output, so the helper is still running and
    // phone-a is still selected afterwards.
    void toFailed() {
        toReady();
        fake->send('E', "This iPhone can't be recorded right now. Unlock it, then plug it in again.");
        ASSERT_TRUE(reach(Kind::failed));
    }
    // A real little movie where the recorder asked the helper to write one.
    void writeMovie() {
        // Both inputs are endless test sources, and "-t 1" ends the movie after one second. The
        // size has even sides because yuv420p encoding needs them. The path comes from the
        // recorder, so a recording must have been started before.
        ASSERT_TRUE(ffmpeg({"-f",      "lavfi",     "-i",        "testsrc=size=118x256:rate=30",
                            "-f",      "lavfi",     "-i",        "sine=frequency=440",
                            "-t",      "1",         "-c:v",      "libx264",
                            "-preset", "ultrafast", "-pix_fmt",  "yuv420p",
                            "-c:a",    "aac",       "-shortest", recorder.recordingPath()}));
    }

    // Members are destroyed from the bottom up: the recorder goes before the fake and the store it
    // points to, and the folder goes last.
    QTemporaryDir home;
    std::unique_ptr<ProjectStore> store;
    std::unique_ptr<FakeHelper> fake;
    IPhoneRecorder recorder;
    // How many commands of the current fake newCommands() has already returned, markers not
    // counted.
    int sent = 0;
};

using SetUpStage = void (Recorder::*)();

} // namespace

namespace brisma {
// Lets a failed comparison print the stage's number and sentence. It has to stand in the namespace
// of the recorder, where the test framework finds it by argument lookup.
inline void PrintTo(const IPhoneRecorder::Stage& s, std::ostream* os) {
    *os << "stage " << int(s.kind) << " \"" << s.sentence.toStdString() << '"';
}
} // namespace brisma

// A refusal must be noticed before any process is started, so no helper exists. The two bad
// programs are a path with no file and a folder, which exists but can't be run; both must fail
// within start() and leave no helper behind.
TEST_F(Recorder, StartsSearchingWithAHelperOrExplainsWhyNot) {
    toSearching();
    EXPECT_NE(recorder.helper()->pid(), 0);

    IPhoneRecorder denied;
    denied.setHelperProgram(FakeHelper::program());
    denied.setAccessCheck([] { return CameraAccess::denied; });
    denied.start();
    EXPECT_EQ(denied.stage().kind, Kind::denied);
    EXPECT_EQ(denied.helper(), nullptr);

    QTemporaryDir dir;
    for (const QString& program : {dir.filePath("BrismaCapture"), dir.path()}) {
        IPhoneRecorder missing;
        missing.setHelperProgram(program);
        missing.setAccessCheck([] { return CameraAccess::granted; });
        missing.start();
        EXPECT_EQ(missing.stage(), Stage::failed(IPhoneRecorder::kCouldNotStart));
        EXPECT_EQ(missing.helper(), nullptr);
    }
}

// Each row brings the recorder to a stage, sends one list and checks everything the list may
// touch. While recording or saving, the stage, the chosen phone and the picture stay even if the
// phone is no longer listed. After a failure the phones are updated, but no "select" is sent.
TEST_F(Recorder, PhoneListsChooseAPhoneOnlyWhenTheChosenOneIsGone) {
    struct Case {
        const char* name;
        SetUpStage setUp;
        // Must decode to other phones than the ones the set-up left, or the wait in the loop is
        // over before the list has been handled.
        QByteArray list;
        Kind stage;
        std::optional<QString> selected;
        // The expected count, written out by hand: the wait compares with decodePhones() itself
        // and would not notice a mistake made there.
        int phones;
        QStringList commands; // sent in answer to the list
        // False also for the rows whose set-up never showed a picture.
        bool keepsPicture;
    };
    const QList<Case> cases = {
        {"first list with two phones",
         &Recorder::toSearching,
         kTwoPhones,
         Kind::ready,
         "phone-a",
         2,
         {"select phone-a"},
         false},
        {"list still holding the chosen phone",
         &Recorder::toReadyWithPicture,
         kTwoPhones,
         Kind::ready,
         "phone-a",
         2,
         {},
         true},
        {"list without the chosen phone",
         &Recorder::toReadyWithPicture,
         R"([{"id":"phone-b","name":"Bo"}])",
         Kind::ready,
         "phone-b",
         1,
         {"select phone-b"},
         false},
        {"empty list", &Recorder::toReadyWithPicture, "[]", Kind::searching, std::nullopt, 0, {}, false},
        {"list that does not decode",
         &Recorder::toReady,
         R"([{"id":"phone-a"}])",
         Kind::searching,
         std::nullopt,
         0,
         {},
         false},
        {"list after a failure", &Recorder::toFailed, kTwoPhones, Kind::failed, "phone-a", 2, {}, false},
        {"empty list while recording", &Recorder::toRecording, "[]", Kind::recording, "phone-a", 0, {}, true},
        {"new phone while saving", &Recorder::toSaving, kTwoPhones, Kind::saving, "phone-a", 2, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        (this->*c.setUp)();
        // Drops what the set-up caused, such as the first "select phone-a", so that the later call
        // returns only the answer to this row's list.
        newCommands();
        fake->send('D', c.list);
        // The list is handled in one go: once the phones show, all of its effects are there.
        ASSERT_TRUE(waitUntil([&] { return recorder.phones() == decodePhones(c.list); }));
        EXPECT_EQ(recorder.phones().size(), c.phones);
        EXPECT_EQ(recorder.stage().kind, c.stage);
        EXPECT_EQ(recorder.selected(), c.selected);
        EXPECT_EQ(newCommands(), c.commands);
        EXPECT_EQ(!recorder.screen().isNull(), c.keepsPicture);
        reset();
    }
}

// Choosing the phone that is already chosen sends nothing: two calls give one "select phone-b".
// The "select phone-a" before it is the answer to the list.
TEST_F(Recorder, ChoosingAnotherPhoneSelectsItInTheHelper) {
    toReadyWith(kTwoPhones);
    recorder.setSelected(QString("phone-b"));
    recorder.setSelected(QString("phone-b"));
    EXPECT_EQ(newCommands(), (QStringList{"select phone-a", "select phone-b"}));
}

TEST_F(Recorder, LiveFramesShowOnlyWhileAPhoneIsReady) {
    struct Case {
        const char* name;
        SetUpStage setUp;
        bool shows;
    };
    for (const Case& c :
         {Case{"searching", &Recorder::toSearching, false}, Case{"ready", &Recorder::toReady, true},
          Case{"recording", &Recorder::toRecording, true}, Case{"saving", &Recorder::toSaving, true},
          Case{"failed", &Recorder::toFailed, false}}) {
        SCOPED_TRACE(c.name);
        (this->*c.setUp)();
        int screens = 0;
        // Connected after the set-up, whose own picture would otherwise be counted.
        auto counting = connect(&recorder, &IPhoneRecorder::screenChanged, [&] { ++screens; });
        fake->send('F', jpeg({60, 130}, Qt::red));
        // An error touches no picture, so it marks the point where the frame has been handled.
        fake->send('E', "marker");
        // The whole stage is compared, not just its kind: in the last row the recorder has already
        // failed with another sentence, and waiting for the kind would prove nothing.
        ASSERT_TRUE(waitUntil([&] { return recorder.stage() == Stage::failed("marker"); }));
        const bool shown = !recorder.screen().isNull() && recorder.screen().size() == QSize(60, 130);
        EXPECT_EQ(shown, c.shows);
        EXPECT_EQ(screens > 0, c.shows);
        // The lambda refers to a counter that lives for one row, so the connection has to end
        // first; reset() closes the recorder and may change the screen again.
        disconnect(counting);
        reset();
    }
    // A frame that is no picture clears the live view.
    toReadyWithPicture();
    fake->send('F', "not a jpeg");
    ASSERT_TRUE(waitUntil([&] { return recorder.screen().isNull(); }));
}

// The sound choice is set before the run starts and ends up as the last word of the "record" line,
// 1 for on and 0 for off.
TEST_F(Recorder, RecordNeedsAPictureAndSendsTheSoundChoice) {
    toReady();
    newCommands();
    recorder.record();
    EXPECT_EQ(recorder.stage().kind, Kind::ready) << "no picture yet";
    EXPECT_TRUE(newCommands().isEmpty());
    reset();

    for (bool sound : {true, false}) {
        SCOPED_TRACE(sound);
        recorder.setIncludeSound(sound);
        toReadyWithPicture();
        newCommands();
        recorder.record();
        EXPECT_EQ(recorder.stage().kind, Kind::recording);
        EXPECT_TRUE(recorder.startedAt().has_value());
        const QString path = recorder.recordingPath();
        EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(QDir::tempPath()).absoluteFilePath());
        // The name holds a UUID in capitals without braces, in groups of 8, 4, 4, 4 and 12 digits,
        // directly in the temporary folder.
        EXPECT_TRUE(
            QRegularExpression("^iPhone [0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.mov$")
                .match(QFileInfo(path).fileName())
                .hasMatch())
            << path.toStdString();
        recorder.record(); // already recording
        recorder.stopRecording();
        recorder.stopRecording();
        EXPECT_EQ(recorder.stage().kind, Kind::saving);
        // The exact list proves that the repeated record() and stopRecording() calls sent nothing.
        EXPECT_EQ(newCommands(), (QStringList{"record " + path + (sound ? " 1" : " 0"), "stop"}));
        reset();
    }
}

TEST_F(Recorder, TheFinishedMovieBecomesAProjectAndClosesTheSheet) {
    // Set first so that the end of the import has something to change; without it there would be
    // no "presented" signal to put in order.
    recorder.setPresented(true);
    toSaving();
    writeMovie();
    const QString path = recorder.recordingPath();

    // A path we did not ask for is left alone, and saving goes on.
    QTemporaryDir other;
    const QString stranger = other.filePath("iPhone elsewhere.mov");
    // The stranger is a copy of a real movie, so only its path can be the reason for ignoring it.
    ASSERT_TRUE(QFile::copy(path, stranger));
    fake->send('R', stranger.toUtf8());
    handled();
    EXPECT_EQ(recorder.stage().kind, Kind::saving);
    EXPECT_TRUE(QFile::exists(stranger));

    QList<QString> order;
    QObject listening; // the connections end with the test
    connect(&recorder, &IPhoneRecorder::stageChanged, &listening, [&] { order << "stage"; });
    connect(&recorder, &IPhoneRecorder::finishedChanged, &listening, [&] { order << "finished"; });
    connect(&recorder, &IPhoneRecorder::isPresentedChanged, &listening, [&] { order << "presented"; });
    fake->send('R', path.toUtf8());
    ASSERT_TRUE(waitUntil([&] { return recorder.finished().has_value(); }, 60000));
    // The order is a rule for listeners: when finished is announced the stage has already moved
    // on, and the sheet closes last. Each signal comes exactly once.
    EXPECT_EQ(order, (QList<QString>{"stage", "finished", "presented"}));
    EXPECT_EQ(recorder.stage().kind, Kind::ready);
    EXPECT_FALSE(recorder.isPresented());
    EXPECT_FALSE(recorder.startedAt().has_value());
    ASSERT_TRUE(store->project(*recorder.finished()).has_value());
    EXPECT_TRUE(QFile::exists(store->folder(*recorder.finished()) + "/recording.mp4"));
    // Once the project holds its own recording.mp4, the movie in the temporary folder is removed.
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_FALSE(store->project(*recorder.finished())->cleanStatusBar);
}

// The movie is the only copy of the recording: a save that fails keeps it and says which file and why.
TEST_F(Recorder, AFailedSaveKeepsTheMovieAndSaysWhichAndWhy) {
    struct Case {
        const char* name;
        bool keepStore;
        bool movie; // a real movie, else bytes that are none
        // Without a fixed text the sentence must contain the movie's file name in curly quotes.
        const char* reason; // none: the file's name, as the store names it
    };
    for (const Case& c : {Case{"import fails", true, false, nullptr},
                          Case{"store gone", false, true, "The recording couldn't be saved."}}) {
        SCOPED_TRACE(c.name);
        // Set for every row, since the recorder is shared and would keep the choice of the row
        // before.
        recorder.setStore(c.keepStore ? store.get() : nullptr);
        toSaving();
        const QString path = recorder.recordingPath();
        if (c.movie) {
            writeMovie();
        } else {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("no movie");
        }
        // Both branches have written some bytes, so a movie that was deleted, moved or changed
        // would no longer match this copy.
        const QByteArray before = contentOf(path);
        fake->send('R', path.toUtf8());
        ASSERT_TRUE(waitUntil([&] { return recorder.stage().kind == Kind::failed; }, 60000));
        const QString sentence = recorder.stage().sentence;
        const QString reason = c.reason ? QString(c.reason) : "“" + QFileInfo(path).fileName() + "”";
        EXPECT_TRUE(sentence.contains(reason)) << sentence.toStdString();
        EXPECT_TRUE(sentence.endsWith(IPhoneRecorder::kKeptAt.arg(path))) << sentence.toStdString();
        EXPECT_EQ(contentOf(path), before);
        EXPECT_FALSE(recorder.finished().has_value());
        EXPECT_TRUE(store->projects().isEmpty());
        // The recorder leaves the file on purpose, and it lies in the system's temporary folder
        // rather than in home, so the test has to remove it.
        QFile::remove(path);
        reset();
    }
}

// Each stage is ended in two ways. An error frame shows the helper's own sentence and keeps the
// helper; the end of its output shows kStopped, drops the helper and collects the process. Both
// clear the start time.
TEST_F(Recorder, ErrorsAndTheEndOfTheHelperStopTheRun) {
    struct Case {
        const char* name;
        SetUpStage setUp;
    };
    const QString sentence = "Nothing was recorded. Check that the iPhone is unlocked.";
    for (const Case& c : {Case{"searching", &Recorder::toSearching}, Case{"ready", &Recorder::toReady},
                          Case{"recording", &Recorder::toRecording}, Case{"saving", &Recorder::toSaving}}) {
        SCOPED_TRACE(c.name);
        (this->*c.setUp)();
        fake->send('E', sentence.toUtf8());
        ASSERT_TRUE(reach(Kind::failed));
        EXPECT_EQ(recorder.stage(), Stage::failed(sentence));
        EXPECT_FALSE(recorder.startedAt().has_value());
        EXPECT_NE(recorder.helper(), nullptr) << "the link stays";
        reset();

        (this->*c.setUp)();
        // Read before the output ends, because the recorder has no helper afterwards.
        const pid_t pid = recorder.helper()->pid();
        fake->endOutput();
        ASSERT_TRUE(reach(Kind::failed));
        EXPECT_EQ(recorder.stage(), Stage::failed(IPhoneRecorder::kStopped));
        EXPECT_FALSE(recorder.startedAt().has_value());
        EXPECT_EQ(recorder.helper(), nullptr);
        EXPECT_TRUE(waitUntil([&] { return reaped(pid); }));
        reset();
    }
}

TEST_F(Recorder, CloseQuitsTheHelperAndKeepsASaveGoing) {
    toReadyWithPicture();
    pid_t pid = recorder.helper()->pid();
    recorder.close();
    EXPECT_EQ(recorder.stage().kind, Kind::starting);
    EXPECT_TRUE(recorder.phones().isEmpty());
    EXPECT_FALSE(recorder.selected().has_value());
    EXPECT_TRUE(recorder.screen().isNull());
    EXPECT_TRUE(waitUntil([&] { return reaped(pid); }));
    // Read from the fake directly: with the helper gone there is no link left to send a marker.
    // The wait for the process above comes first, so "quit" has been written by now.
    EXPECT_EQ(fake->commands(), (QStringList{"select phone-a", "quit"}));
    reset();

    // Closing during a save is different: the helper is quit as before, but the stage stays at
    // saving instead of going back to starting.
    toSaving();
    pid = recorder.helper()->pid();
    recorder.close();
    EXPECT_EQ(recorder.stage().kind, Kind::saving);
    EXPECT_TRUE(waitUntil([&] { return reaped(pid); }));
    // Gives a pending end of output the chance to arrive; it must not turn the save into a
    // kStopped failure.
    QCoreApplication::processEvents();
    EXPECT_EQ(recorder.stage().kind, Kind::saving) << "the end of output after a close is expected";

    // Try Again: a new helper, a new run.
    recorder.start();
    EXPECT_EQ(recorder.stage().kind, Kind::searching);
    EXPECT_NE(recorder.helper()->pid(), pid);
}

TEST_F(Recorder, AStopThatIsNeverAnsweredEndsInAFailure) {
    // A short limit, so that the missing answer is noticed quickly. Nothing is sent after the
    // stop.
    recorder.setSavingTimeout(200);
    toSaving();
    ASSERT_TRUE(reach(Kind::failed));
    EXPECT_EQ(recorder.stage(), Stage::failed(IPhoneRecorder::kCouldNotSave));
    // A late answer changes nothing any more.
    writeMovie();
    // The path is the one that was asked for and the movie is real, so only the failed stage can
    // keep it from being imported.
    fake->send('R', recorder.recordingPath().toUtf8());
    handled();
    EXPECT_EQ(recorder.stage(), Stage::failed(IPhoneRecorder::kCouldNotSave));
    EXPECT_TRUE(store->projects().isEmpty());
    QFile::remove(recorder.recordingPath());
}

// A phone names itself. An id with a line break would end the "select" line and start a command of its
// own, so such a phone is never addressed; the other phones stay usable.
TEST_F(Recorder, AnIdThatCouldEndTheSelectLineIsNeverSent) {
    toSearching();
    const QString decoy = home.filePath("decoy.mov");
    QJsonArray list;
    // Besides the line feed, a carriage return, a tab and the line separator U+2028 rule an id
    // out. Such phones are dropped from the list itself, which leaves phone-b as the first and
    // only choice.
    for (const QString& id : {"phone-x\nrecord " + decoy + " 1", QString("phone-y\r"), QString("tab\tid"),
                              QString("line\u2028sep"), QString("phone-b")})
        list.append(QJsonObject{{"id", id}, {"name", "Phone"}});
    fake->send('D', QJsonDocument(list).toJson(QJsonDocument::Compact));
    ASSERT_TRUE(reach(Kind::ready));
    EXPECT_EQ(recorder.phones(), (QList<IPhoneRecorder::Phone>{{"phone-b", "Phone"}}));
    EXPECT_EQ(recorder.selected(), "phone-b");

    // Chosen by hand, the same ids go nowhere either.
    recorder.setSelected(QString("phone-x\nrecord " + decoy + " 1"));
    EXPECT_EQ(newCommands(), QStringList{"select phone-b"});
    EXPECT_FALSE(QFile::exists(decoy));
}

// What the helper says is shown within bounds: a flood of a sentence or a name does not become a label
// of megabytes, and line breaks in a name do not break the picker's row.
TEST_F(Recorder, TextsOfTheHelperAreShownWithinBounds) {
    toReady();
    // 50 MiB without a single space, so both the limit and the wrapping are put to work.
    fake->send('E', QByteArray(50 * 1024 * 1024, 'a'));
    ASSERT_TRUE(reach(Kind::failed));
    const QString sentence = recorder.stage().sentence;
    EXPECT_EQ(QString(sentence).remove(QChar(0x200B)), QString(IPhoneRecorder::kMaximumSentence, u'a') + u'…');
    // One long run, given places to wrap so the sheet shows all of it.
    EXPECT_EQ(sentence.count(QChar(0x200B)), IPhoneRecorder::kMaximumSentence / 48);
    reset();

    toSearching();
    const QString longName(500, u'é');
    // In the raw string \n stays a JSON escape, so the decoded name holds a line break, which is
    // shown as a space. The long name takes two bytes per letter in UTF-8, which shows that its
    // limit counts characters and not bytes.
    fake->send('D', R"([{"id":"a","name":"Ann's\niPhone"},{"id":"b","name":")" + longName.toUtf8() + R"("}])");
    ASSERT_TRUE(reach(Kind::ready));
    ASSERT_EQ(recorder.phones().size(), 2);
    EXPECT_EQ(recorder.phones()[0].name, "Ann's iPhone");
    EXPECT_EQ(recorder.phones()[1].name, longName.left(IPhoneRecorder::kMaximumPhoneName) + u'…');

    // A list far longer than any real one is no list.
    QJsonArray many;
    // Each entry is well formed, so only the size, nearly 1.2 million bytes of JSON, can be the
    // reason for refusing the list. It then counts as empty, which brings a ready recorder back to
    // searching.
    for (int i = 0; i < 40000; ++i)
        many.append(QJsonObject{{"id", QString::number(i)}, {"name", "Phone"}});
    fake->send('D', QJsonDocument(many).toJson(QJsonDocument::Compact));
    ASSERT_TRUE(reach(Kind::searching));
    EXPECT_TRUE(recorder.phones().isEmpty());
}

TEST(ShownText, CutsWhereTheUserSeesACharacterEnd) {
    struct Case {
        QByteArray text;
        // Counted in characters as a reader sees them, with the ellipsis coming on top: 13 letters
        // and spaces at a limit of 12 keep 12 and gain "…", while exactly 10 at a limit of 10 stay
        // as they are.
        int limit;
        QString shown;
    };
    const QString flag = QString::fromUtf8("\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA"); // one flag, two code points
    // Each control character becomes one space, so "\r\n" gives two. A flag takes four UTF-16
    // units but counts as one character: three flags at a limit of 2 keep two whole ones, and no
    // flag is cut in half.
    for (const Case& c : {Case{"short", 10, "short"}, Case{"exactly10!", 10, "exactly10!"},
                          Case{"one more char", 12, "one more cha…"}, Case{"a\r\nb\tc", 10, "a  b c"},
                          Case{(flag + flag + flag).toUtf8(), 2, flag + flag + u'…'}}) {
        EXPECT_EQ(shownText(c.text, c.limit), c.shown) << c.text.toStdString();
    }
}

// A folder without any video node means that no camera is there, which is not the same as being
// refused. A plain file named video0 is enough as a node, since it can be opened.
TEST(CameraAccess, NoNodesOrAnOpenableOneAreNoRefusal) {
    QTemporaryDir dev;
    EXPECT_EQ(cameraAccess(dev.path()), CameraAccess::granted);
    QFile node(dev.filePath("video0"));
    ASSERT_TRUE(node.open(QIODevice::WriteOnly));
    node.close();
    EXPECT_EQ(cameraAccess(dev.path()), CameraAccess::granted);
}

TEST(CameraAccess, NodesThatCannotBeOpenedAreARefusal) {
    if (::geteuid() == 0) GTEST_SKIP() << "root opens every node";
    QTemporaryDir dev;
    QFile node(dev.filePath("video0"));
    ASSERT_TRUE(node.open(QIODevice::WriteOnly));
    node.close();
    // Takes away every permission, so even the owner can't open the node. The temporary folder can
    // still delete it, because that depends on the folder's permissions.
    QFile::setPermissions(node.fileName(), QFileDevice::Permissions());
    EXPECT_EQ(cameraAccess(dev.path()), CameraAccess::denied);
}
