#pragma once

#include "Cadrion/kit/MacSheet.h"

#include <QDateTime>
#include <optional>

class QComboBox;
class QLabel;
class QStackedLayout;
class QTimer;
class QWidget;

namespace brisma {

class ActivitySpinner;
class IPhoneRecorder;
class LiveView;
class MacButton;
class RecordButton;
class SoundSwitch;

// The sheet in which the user records a cabled iPhone: what the recorder is doing (starting, access,
// connect, the live picture, why it stopped), the choice of phone, the sound switch, the elapsed time,
// "Done" and "Record" / "Stop Recording". Showing it starts the recorder; hiding it closes the recorder.
class IPhoneRecorderView : public MacSheet {
    Q_OBJECT
public:
    explicit IPhoneRecorderView(IPhoneRecorder& recorder, QWidget* parent = nullptr);
    ~IPhoneRecorderView() override;

    IPhoneRecorder& recorder() const { return recorder_; }
    // Recording or saving: the sheet cannot be left.
    bool isBusy() const;

    // The parts, for tests and screenshots.
    QWidget* stagePage() const;
    LiveView* liveView() const { return live_; }
    QComboBox* phonePicker() const { return picker_; }
    QWidget* phoneRow() const { return pickerRow_; }
    SoundSwitch* soundSwitch() const { return sound_; }
    QWidget* elapsedTime() const { return elapsed_; }
    MacButton* doneButton() const { return done_; }
    RecordButton* mainButton() const { return main_; }
    QWidget* deniedPage() const { return denied_; }
    QWidget* connectPage() const { return connect_; }
    QWidget* stoppedPage() const { return stopped_; }
    QWidget* startingPage() const { return starting_; }
    QLabel* stoppedSentence() const { return stoppedText_; }

    // Escape: closes unless busy.
    void reject() override;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void refresh();
    void refreshPhones();
    void pressMain();
    void tryAgain();
    void tintIcons();

    IPhoneRecorder& recorder_;
    bool running_ = false; // started by the last show, not yet closed

    QStackedLayout* pages_;
    QWidget* starting_;
    QWidget* denied_;
    QWidget* connect_;
    QWidget* stopped_;
    QLabel* stoppedText_;
    LiveView* live_;
    QWidget* pickerRow_;
    QComboBox* picker_;
    SoundSwitch* sound_;
    QWidget* elapsed_;
    MacButton* done_;
    RecordButton* main_;
    bool mainStops_ = false; // the main button was last drawn as "Stop Recording"
};

} // namespace brisma
