/*
 * Opens the recorder sheet over a window and checks that its pages, controls and keys follow the
 * recorder's stage. Frames from the fake helper move the recorder, and the sheet has to show the
 * result; clicks and keys go the other way, through the sheet to the recorder and on to the helper
 * as command lines. Opening the sheet starts the recorder and closing it closes the recorder, so
 * the tests hardly ever call start() or close() themselves.
 */
#include "Cadrion/recorder/IPhoneRecorderView.h"

#include "Cadrion/kit/MacButton.h"
#include "Cadrion/model/Defaults.h"
#include "Cadrion/recorder/CaptureHelper.h"
#include "Cadrion/recorder/IPhoneRecorder.h"
#include "Cadrion/recorder/LiveView.h"
#include "Cadrion/recorder/RecordButton.h"
#include "Cadrion/recorder/SoundSwitch.h"
#include "RecorderTestSupport.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <memory>

using namespace brisma;
using namespace brisma::test;
using Kind = IPhoneRecorder::Kind;

namespace {

const QByteArray kTwoPhones = R"([{"id":"phone-a","name":"Ann's iPhone"},{"id":"phone-b","name":"Bo"}])";

// Sends both halves of a key stroke straight to the widget, so no keyboard focus is needed. Space
// carries its text as a real key would. The events are handled before sendEvent returns, and
// processEvents then runs what they left queued.
void press(QWidget* target, int key) {
    QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, key == Qt::Key_Space ? " " : QString());
    QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, key == Qt::Key_Space ? " " : QString());
    QApplication::sendEvent(target, &down);
    QApplication::sendEvent(target, &up);
    QApplication::processEvents();
}

// The sheet over a window, on a recorder that talks to the fake helper.
class Sheet : public ::testing::Test {
public:
    void SetUp() override {
        Defaults::useLocation(home.filePath("settings"));
        fake = std::make_unique<FakeHelper>();
        recorder.setHelperProgram(FakeHelper::program());
        // Reads the member at each check, so a test can change access between two openings of the
        // sheet.
        recorder.setAccessCheck([this] { return access; });
        window.resize(900, 700);
        window.show();
    }
    void TearDown() override {
        // Taken first, because closing the sheet already closes the recorder and its helper with
        // it.
        const pid_t pid = recorder.helper() ? recorder.helper()->pid() : 0;
        if (sheet) sheet->accept();
        sheet.reset();
        recorder.close();
        if (pid) {
            EXPECT_TRUE(waitUntil([&] { return reaped(pid); }));
        }
    }

    // The sheet starts the recorder by itself. Waiting only for the end of starting lets the same
    // method serve granted and denied access; the caller checks which stage came.
    void open() {
        sheet = std::make_unique<IPhoneRecorderView>(recorder, &window);
        sheet->open();
        ASSERT_TRUE(waitUntil([&] { return recorder.stage().kind != Kind::starting; }));
    }
    bool reach(Kind kind) {
        return waitUntil([&] { return recorder.stage().kind == kind; });
    }

    QTemporaryDir home;
    std::unique_ptr<FakeHelper> fake;
    IPhoneRecorder recorder;
    CameraAccess access = CameraAccess::granted;
    QWidget window;
    // Declared after the recorder it refers to and the window that is its parent, so it is
    // destroyed before both. A window destroyed first would delete its child, and this pointer
    // would do so again.
    std::unique_ptr<IPhoneRecorderView> sheet;
};

// What the sheet should show in one stage. picker, elapsed and page are about what is visible;
// pickerEnabled, sound, done and mainEnabled are about what can be used.
struct Shown {
    QWidget* page;
    bool picker;
    bool pickerEnabled;
    bool sound;
    bool elapsed;
    bool done;
    QString main;
    bool mainEnabled;
};

void expectShown(const IPhoneRecorderView& s, const Shown& want) {
    EXPECT_EQ(s.stagePage(), want.page);
    EXPECT_EQ(s.phoneRow()->isVisible(), want.picker);
    // The picker's state matters only while its row is visible, so pickerEnabled is ignored in the
    // other cases.
    if (want.picker) {
        EXPECT_EQ(s.phonePicker()->isEnabled(), want.pickerEnabled);
    }
    EXPECT_EQ(s.soundSwitch()->isEnabled(), want.sound);
    EXPECT_EQ(s.elapsedTime()->isVisible(), want.elapsed);
    EXPECT_EQ(s.doneButton()->isEnabled(), want.done);
    EXPECT_EQ(s.mainButton()->label().title, want.main);
    EXPECT_EQ(s.mainButton()->isEnabled(), want.mainEnabled);
    // Being busy and being able to press Done must be exact opposites, which ties the rule for
    // leaving the sheet to the button the user sees.
    EXPECT_EQ(s.isBusy(), !want.done);
}

} // namespace

// Walks one recorder through its stages in the order a user meets them. The first check uses a
// sheet that is built but not opened, because opening it would leave the starting stage at once.
TEST_F(Sheet, EachStageShowsItsPageAndControls) {
    sheet = std::make_unique<IPhoneRecorderView>(recorder, &window);
    expectShown(*sheet, {sheet->startingPage(), false, false, false, false, true, "Record", false});
    sheet.reset();

    access = CameraAccess::denied;
    open();
    expectShown(*sheet, {sheet->deniedPage(), false, false, false, false, true, "Record", false});
    sheet->accept();
    sheet.reset();

    access = CameraAccess::granted;
    open();
    expectShown(*sheet, {sheet->connectPage(), false, false, false, false, true, "Record", false});

    fake->send('D', kTwoPhones);
    ASSERT_TRUE(reach(Kind::ready));
    // A phone alone is not enough: the live view is up and the phone and sound can be chosen, but
    // Record stays disabled until the first picture.
    expectShown(*sheet, {sheet->liveView(), true, true, true, false, true, "Record", false});
    EXPECT_EQ(sheet->phonePicker()->currentText(), "Ann's iPhone");

    fake->send('F', jpeg());
    // Waits for the view's picture rather than the recorder's, so the sheet has taken the frame
    // before its button is checked.
    ASSERT_TRUE(waitUntil([&] { return !sheet->liveView()->screen().isNull(); }));
    expectShown(*sheet, {sheet->liveView(), true, true, true, false, true, "Record", true});

    sheet->mainButton()->click();
    EXPECT_EQ(recorder.stage().kind, Kind::recording);
    // While recording, the picker stays visible but is locked together with the sound switch and
    // Done, and the main button turns into the stop button.
    expectShown(*sheet, {sheet->liveView(), true, false, false, true, false, "Stop Recording", true});

    sheet->mainButton()->click();
    EXPECT_EQ(recorder.stage().kind, Kind::saving);
    expectShown(*sheet, {sheet->liveView(), true, false, false, false, false, "Record", false});
    EXPECT_TRUE(sheet->liveView()->saving());

    fake->send('E', "The recording couldn't be finished.");
    ASSERT_TRUE(reach(Kind::failed));
    // A failure unlocks the picker, the sound switch and Done again, but Record stays disabled
    // although a picture had been shown.
    expectShown(*sheet, {sheet->stoppedPage(), true, true, false, false, true, "Record", false});
    EXPECT_EQ(sheet->stoppedSentence()->text(), "The recording couldn't be finished.");
}

TEST_F(Sheet, ThePickerAppearsWithASecondPhoneAndSelectsIt) {
    open();
    fake->send('D', R"([{"id":"phone-a","name":"Ann's iPhone"}])");
    ASSERT_TRUE(reach(Kind::ready));
    EXPECT_FALSE(sheet->phoneRow()->isVisible());
    fake->send('D', kTwoPhones);
    ASSERT_TRUE(waitUntil([&] { return sheet->phoneRow()->isVisible(); }));
    EXPECT_EQ(sheet->phonePicker()->currentIndex(), 0);
    sheet->phonePicker()->setCurrentIndex(1);
    // Setting the index from code does not emit activated, which Qt keeps for choices made by the
    // user, so the test emits it to act as one.
    emit sheet->phonePicker()->activated(1);
    EXPECT_EQ(recorder.selected(), "phone-b");
    EXPECT_TRUE(fake->waitForCommand("select phone-b"));
}

TEST_F(Sheet, KeysFollowTheStage) {
    open();
    fake->send('D', kTwoPhones);
    ASSERT_TRUE(reach(Kind::ready));
    press(sheet.get(), Qt::Key_Space); // no picture yet
    EXPECT_EQ(recorder.stage().kind, Kind::ready);

    fake->send('F', jpeg());
    ASSERT_TRUE(waitUntil([&] { return !recorder.screen().isNull(); }));
    // Clicked while still ready, when the switch is enabled. The choice must reach the helper as
    // the 0 at the end of the "record" line.
    sheet->soundSwitch()->click(); // off before recording: the record line says so
    EXPECT_FALSE(recorder.includeSound());
    press(sheet.get(), Qt::Key_Space);
    ASSERT_EQ(recorder.stage().kind, Kind::recording);
    EXPECT_TRUE(fake->waitForCommand("record " + recorder.recordingPath() + " 0"));
    sheet->soundSwitch()->click(); // disabled while recording
    EXPECT_FALSE(recorder.includeSound());

    press(sheet.get(), Qt::Key_Escape);
    EXPECT_TRUE(sheet->isVisible()) << "no leaving while recording";
    press(sheet.get(), Qt::Key_Space);
    EXPECT_EQ(recorder.stage().kind, Kind::saving);
    press(sheet.get(), Qt::Key_Escape);
    EXPECT_TRUE(sheet->isVisible()) << "no leaving while saving";

    fake->send('E', "Nothing was recorded. Check that the iPhone is unlocked.");
    ASSERT_TRUE(reach(Kind::failed));
    // After the failure Escape works again and takes the helper along, so its pid has to be read
    // before the key.
    const pid_t pid = recorder.helper()->pid();
    press(sheet.get(), Qt::Key_Escape);
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(recorder.stage().kind, Kind::starting) << "closing the sheet closes the recorder";
    EXPECT_TRUE(waitUntil([&] { return reaped(pid); }));
}

TEST_F(Sheet, TryAgainStartsANewHelper) {
    open();
    const pid_t first = recorder.helper()->pid();
    fake->endOutput();
    ASSERT_TRUE(reach(Kind::failed));
    EXPECT_EQ(sheet->stoppedSentence()->text(), IPhoneRecorder::kStopped);
    // The old fake has ended its output, so a new one must be in place before the click starts the
    // next helper.
    fake = std::make_unique<FakeHelper>();
    auto* again = sheet->stoppedPage()->findChild<MacButton*>();
    ASSERT_NE(again, nullptr);
    again->click();
    ASSERT_TRUE(reach(Kind::searching));
    // Another pid proves that a second process was started; the wait after it makes sure that the
    // first one was collected and not left behind.
    EXPECT_NE(recorder.helper()->pid(), first);
    EXPECT_TRUE(waitUntil([&] { return reaped(first); }));
}

TEST_F(Sheet, AFinishedImportClosesTheSheetAndTheRecorder) {
    // Without this the later setPresented(false) would change nothing, and the sheet would have no
    // signal to react to.
    recorder.setPresented(true);
    open();
    ASSERT_EQ(recorder.stage().kind, Kind::searching);
    const pid_t pid = recorder.helper()->pid();
    recorder.setPresented(false); // what a finished import does last
    // Checked without waiting: the sheet hides and the recorder returns to starting within the
    // setPresented call. Only the end of the process takes time.
    EXPECT_FALSE(sheet->isVisible());
    EXPECT_EQ(recorder.stage().kind, Kind::starting);
    EXPECT_TRUE(waitUntil([&] { return reaped(pid); }));
}
