/*
 * Builds the sheet that records a phone and keeps it in step with the recorder. Showing the sheet
 * starts a run, and hiding or destroying it closes that run. Clicks, the space key, the phone
 * picker and the sound switch go into the recorder; its change signals come back to refresh, which
 * sets the page, the live picture and the controls from the recorder's state. running_ marks a run
 * in progress and guards the starts that are queued for the event loop. While a recording or a
 * save is under way, Done and reject leave the sheet open.
 */
#include "Cadrion/recorder/IPhoneRecorderView.h"

#include "Cadrion/kit/ActivitySpinner.h"
#include "Cadrion/kit/Icon.h"
#include "Cadrion/kit/MacButton.h"
#include "Cadrion/kit/Palette.h"
#include "Cadrion/kit/PlainText.h"
#include "Cadrion/kit/Shapes.h"
#include "Cadrion/kit/Typography.h"
#include "Cadrion/model/Formatting.h"
#include "Cadrion/model/LinuxWording.h"
#include "Cadrion/recorder/IPhoneRecorder.h"
#include "Cadrion/recorder/LiveView.h"
#include "Cadrion/recorder/RecordButton.h"
#include "Cadrion/recorder/SoundSwitch.h"

#include <QComboBox>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QShortcut>
#include <QShowEvent>
#include <QStackedLayout>
#include <QTimer>
#include <QVBoxLayout>

namespace brisma {
namespace {

using Kind = IPhoneRecorder::Kind;

// The area the stage pages sit in: a faint rounded plate of the primary colour.
class StageArea : public QWidget {
public:
    explicit StageArea(QWidget* parent) : QWidget(parent) {
        // A fixed height keeps the sheet from resizing as pages change: 380 for the page and 12 of
        // padding above and below, 404 in all. The 12 must match the margins the view puts round
        // its page stack.
        setFixedHeight(380 + 2 * 12);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QColor fill = Palette::primary(Palette::isDarkAround(this));
        fill.setAlphaF(0.045f);
        p.fillPath(continuousRoundedRect(QRectF(rect()), 14), fill);
    }
};

// A page that says why there is nothing to show: a large icon, a title, a description and one action.
QWidget* unavailablePage(AppIcon icon, const QString& title, QLabel** descriptionOut, QWidget* action,
                         const QString& description = QString()) {
    // Created without a parent: the stacked layout becomes the owner's side of it when the view
    // adds the page, and the widgets placed here go with it.
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(48, 0, 48, 0);
    column->setSpacing(0);
    column->addStretch(1);
    auto* symbol = new Icon(icon, 44, page);
    column->addWidget(symbol, 0, Qt::AlignHCenter);
    column->addSpacing(14);
    QLabel* heading = plainLabel(title, TextStyle::title2, QFont::Bold, page);
    heading->setAlignment(Qt::AlignHCenter);
    column->addWidget(heading);
    column->addSpacing(6);
    QLabel* text = plainLabel(description, TextStyle::body, QFont::Normal, page);
    text->setWordWrap(true);
    text->setAlignment(Qt::AlignHCenter);
    setTextTone(text, TextTone::secondary);
    column->addWidget(text); // the full width, so the wrapped text gets the height it needs
    // Handed out for a page whose sentence changes later: the stopped page gets a new one with
    // each failure.
    if (descriptionOut) *descriptionOut = text;
    if (action) {
        column->addSpacing(16);
        column->addWidget(action, 0, Qt::AlignHCenter);
    }
    column->addStretch(1);
    return page;
}

// Equal stretches above and below hold the child in the middle at its own height.
QWidget* centred(QWidget* child) {
    auto* page = new QWidget;
    auto* box = new QVBoxLayout(page);
    box->addStretch(1);
    box->addWidget(child, 0, Qt::AlignHCenter);
    box->addStretch(1);
    return page;
}

// The time since the recording started, a red dot before it, ticking once a second while shown.
class ElapsedTime : public QWidget {
public:
    ElapsedTime(IPhoneRecorder& recorder, QWidget* parent)
        : QWidget(parent), recorder_(recorder), timer_(new QTimer(this)) {
        setFont(kitFont(TextStyle::title3, QFont::DemiBold));
        timer_->setInterval(1000);
        connect(timer_, &QTimer::timeout, this, [this] { update(); });
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    QString text() const {
        // A start 61500 ms ago passes 61.5 to clockText; no start passes 0.
        const auto& at = recorder_.startedAt();
        return clockText(at ? at->msecsTo(QDateTime::currentDateTimeUtc()) / 1000.0 : 0);
    }
    QSize sizeHint() const override {
        // 12 before the dot, 9 for the dot and 6 after it, the same offsets paintEvent draws with,
        // so a change there has to be made here too.
        const QFontMetricsF fm(font());
        return {int(12 + 9 + 6 + textWidth(QStringLiteral("00:00")) + 2), int(fm.height() + 2)};
    }
    // Every digit gets the cell of the widest one, so the label does not jitter as it counts.
    double digitWidth() const {
        const QFontMetricsF fm(font());
        double w = 0;
        for (char d = '0'; d <= '9'; ++d)
            w = std::max(w, fm.horizontalAdvance(QLatin1Char(d)));
        return w;
    }
    // Adds up the same cells paintEvent draws, so the hint and the drawing agree.
    double textWidth(const QString& s) const {
        const QFontMetricsF fm(font());
        double w = 0;
        for (QChar c : s)
            w += c.isDigit() ? digitWidth() : fm.horizontalAdvance(c);
        return w;
    }

protected:
    void showEvent(QShowEvent*) override {
        // Ticks follow the start of the recording, so 0:01 shows a second after it began.
        const auto& at = recorder_.startedAt();
        // Shown 2300 ms into the recording, into is 300 and the first tick comes after 700 ms, on
        // the next full second; the 1000 ms timer then keeps that beat.
        const qint64 into = at ? at->msecsTo(QDateTime::currentDateTimeUtc()) % 1000 : 0;
        QTimer::singleShot(int(1000 - into), this, [this] {
            update();
            // The widget may have been hidden while the single shot was waiting; starting the
            // timer then would leave it ticking unseen.
            if (isVisible()) timer_->start();
        });
    }
    void hideEvent(QHideEvent*) override { timer_->stop(); }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double cy = height() / 2.0;
        p.setPen(Qt::NoPen);
        p.setBrush(Palette::record());
        p.drawEllipse(QRectF(12, cy - 4.5, 9, 9));
        p.setFont(font());
        p.setPen(Palette::primary(Palette::isDarkAround(this)));
        const QFontMetricsF fm(font());
        const double cell = digitWidth();
        double x = 12 + 9 + 6;
        for (QChar c : text()) {
            const double w = c.isDigit() ? cell : fm.horizontalAdvance(c);
            // Each digit is centred in the common cell, so a narrow 1 moves x on as far as an 8.
            p.drawText(QRectF(x, 0, w, height()), Qt::AlignCenter, QString(c));
            x += w;
        }
    }

private:
    IPhoneRecorder& recorder_;
    QTimer* timer_;
};

} // namespace

// Creates the widgets first, then connects the recorder, and ends with refreshPhones, which also
// runs refresh and so shows the state the recorder is already in. Both functions touch the pages,
// the picker and the buttons without null checks, so they must not run before all of these exist.
IPhoneRecorderView::IPhoneRecorderView(IPhoneRecorder& recorder, QWidget* parent)
    : MacSheet(QStringLiteral("Record iPhone"),
               QStringLiteral("While it's recorded, your iPhone shows a clean 9:41 status bar of its own, so "
                              "nothing needs cleaning up afterwards."),
               640, parent),
      recorder_(recorder) {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);

    auto* area = new StageArea(content);
    auto* padding = new QVBoxLayout(area); // a stacked layout keeps no margins of its own
    padding->setContentsMargins(12, 12, 12, 12);
    auto* stack = new QWidget(area);
    padding->addWidget(stack);
    pages_ = new QStackedLayout(stack);
    starting_ = centred(new ActivitySpinner(28));
    denied_ = unavailablePage(
        AppIcon::record, QStringLiteral("Allow Camera Access"), nullptr, nullptr,
        QStringLiteral(
            "Brisma reads a connected iPhone's screen through its video device, like a camera. Add "
            "your account to the video group (sudo usermod -aG video $USER), log out and back in, "
            "then open Record iPhone again."));
    connect_ = unavailablePage(
        AppIcon::iphone, QStringLiteral("Connect Your iPhone"), nullptr, new ActivitySpinner(22),
        LinuxWording::connectPhoneDetail());
    auto* again = new MacButton({QStringLiteral("Try Again"), std::nullopt});
    connect(again, &MacButton::clicked, this, &IPhoneRecorderView::tryAgain);
    stopped_ = unavailablePage(AppIcon::warning, QStringLiteral("Recording Stopped"), &stoppedText_, again);
    live_ = new LiveView;
    for (QWidget* page : {starting_, denied_, connect_, stopped_, static_cast<QWidget*>(live_)})
        pages_->addWidget(page);
    column->addWidget(area);

    pickerRow_ = new QWidget(content);
    auto* row = new QHBoxLayout(pickerRow_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addStretch(1);
    row->addWidget(plainLabel(QStringLiteral("iPhone"), TextStyle::body, QFont::Normal, pickerRow_));
    picker_ = new QComboBox(pickerRow_);
    picker_->setMinimumWidth(220);
    picker_->setAccessibleName(QStringLiteral("iPhone"));
    row->addWidget(picker_);
    row->addStretch(1);
    column->addWidget(pickerRow_);
    // activated comes only from the user's own choice, not from the setCurrentIndex in refresh, so
    // the recorder is not told its own selection again.
    connect(picker_, &QComboBox::activated, this, [this](int index) {
        if (index >= 0) recorder_.setSelected(picker_->itemData(index).toString());
    });
    setContent(content);

    sound_ = new SoundSwitch(QStringLiteral("iPhone Sound"));
    // The recorder stays silent on an equal value, so refresh setting the switch cannot start an
    // endless round of signals.
    connect(sound_, &SoundSwitch::toggled, this, [this](bool on) { recorder_.setIncludeSound(on); });
    addLeading(sound_);
    elapsed_ = new ElapsedTime(recorder_, this);
    addLeading(elapsed_);

    done_ = new MacButton({QStringLiteral("Done"), std::nullopt});
    connect(done_, &MacButton::clicked, this, [this] {
        if (!isBusy()) accept();
    });
    addButton(done_);
    main_ = new RecordButton({QStringLiteral("Record"), AppIcon::recordDot});
    connect(main_, &RecordButton::clicked, this, &IPhoneRecorderView::pressMain);
    addButton(main_);
    auto* space = new QShortcut(QKeySequence(Qt::Key_Space), this);
    // Lets Space work without focus on the main button; the isEnabled test holds it to the same
    // conditions as a click.
    space->setContext(Qt::WindowShortcut);
    connect(space, &QShortcut::activated, this, [this] {
        if (main_->isEnabled()) pressMain();
    });

    // These four signals take no arguments and so share one pointer type, which the loop needs.
    // includeSoundChanged carries a bool and is connected separately below.
    for (auto signal : {&IPhoneRecorder::stageChanged, &IPhoneRecorder::screenChanged,
                        &IPhoneRecorder::startedAtChanged, &IPhoneRecorder::selectedChanged})
        connect(&recorder_, signal, this, &IPhoneRecorderView::refresh);
    connect(&recorder_, &IPhoneRecorder::includeSoundChanged, this, &IPhoneRecorderView::refresh);
    connect(&recorder_, &IPhoneRecorder::phonesChanged, this, &IPhoneRecorderView::refreshPhones);
    // A finished import clears the flag: the sheet goes, whoever presented it.
    connect(&recorder_, &IPhoneRecorder::isPresentedChanged, this, [this](bool presented) {
        if (!presented && isVisible()) accept();
    });
    refreshPhones();
    tintIcons();
}

IPhoneRecorderView::~IPhoneRecorderView() {
    // A view destroyed while still shown no longer gets its own hideEvent, so the run is closed
    // here. After an ordinary hide running_ is already false. The recorder must outlive the view,
    // which holds it by reference.
    if (running_) recorder_.close();
}

bool IPhoneRecorderView::isBusy() const {
    const Kind k = recorder_.stage().kind;
    return k == Kind::recording || k == Kind::saving;
}

QWidget* IPhoneRecorderView::stagePage() const {
    return pages_->currentWidget();
}

void IPhoneRecorderView::reject() {
    if (isBusy()) return; // no leaving while recording or saving
    MacSheet::reject();
}

void IPhoneRecorderView::showEvent(QShowEvent* event) {
    MacSheet::showEvent(event);
    // Spontaneous events come from the window system, as when a window is minimised and restored.
    // They neither begin a run here nor end one in hideEvent.
    if (event->spontaneous() || running_) return;
    running_ = true;
    // Once the sheet is up, so its first frame does not wait for the helper to start.
    QTimer::singleShot(0, this, [this] {
        // The sheet may be gone from the screen before this queued call runs; a start then would
        // have no hide to close it.
        if (running_) recorder_.start();
    });
}

void IPhoneRecorderView::hideEvent(QHideEvent* event) {
    MacSheet::hideEvent(event);
    if (event->spontaneous() || !running_) return;
    // Clearing the flag also cancels a start still waiting in the event loop.
    running_ = false;
    recorder_.close();
}

// The pages' large icons take the secondary text colour of the scheme in force.
void IPhoneRecorderView::tintIcons() {
    const QColor tone = Palette::secondary(Palette::isDark(this));
    // The search reaches every depth, so icons on pages that are not current are tinted too.
    for (Icon* icon : findChildren<Icon*>())
        icon->setColor(tone);
}

void IPhoneRecorderView::changeEvent(QEvent* event) {
    MacSheet::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) tintIcons();
}

// close drops the old helper and turns the failed stage back to starting, which brings up the
// spinner page. The new start is queued, so it runs after this click has been handled and only if
// the sheet is still up.
void IPhoneRecorderView::tryAgain() {
    recorder_.close();
    QTimer::singleShot(0, this, [this] {
        if (running_) recorder_.start();
    });
}

void IPhoneRecorderView::pressMain() {
    // refresh sets mainStops_ together with the label, so a press does what the button says. The
    // recorder checks its stage again and ignores a press that no longer fits.
    if (mainStops_)
        recorder_.stopRecording();
    else
        recorder_.record();
}

void IPhoneRecorderView::refreshPhones() {
    const auto& phones = recorder_.phones();
    // Filling an empty picker makes its first item current, whatever the recorder has selected;
    // the refresh at the end puts the index right.
    picker_->blockSignals(true);
    picker_->clear();
    for (const auto& phone : phones)
        picker_->addItem(plainMenuText(phone.name), phone.id);
    picker_->blockSignals(false);
    // One phone leaves nothing to choose, so the row appears from two on.
    pickerRow_->setVisible(phones.size() >= 2);
    refresh();
}

// Derives the controls afresh from the recorder's state on each call, so it may run repeatedly and
// after any of the signals. One operation of the recorder often sends several, and the calls
// between them see a state that is only partly updated.
void IPhoneRecorderView::refresh() {
    const auto& stage = recorder_.stage();
    const bool busy = isBusy();
    const bool hasPicture = !recorder_.screen().isNull();

    switch (stage.kind) {
    case Kind::starting:
        pages_->setCurrentWidget(starting_);
        break;
    case Kind::denied:
        pages_->setCurrentWidget(denied_);
        break;
    case Kind::searching:
        pages_->setCurrentWidget(connect_);
        break;
    case Kind::failed:
        stoppedText_->setText(stage.sentence);
        pages_->setCurrentWidget(stopped_);
        break;
    // These three share the live page, so the picture stays in place from the preview through to
    // the end of the save.
    case Kind::ready:
    case Kind::recording:
    case Kind::saving:
        pages_->setCurrentWidget(live_);
        break;
    }
    live_->setScreen(recorder_.screen());
    live_->setSaving(stage.kind == Kind::saving);

    if (const auto& id = recorder_.selected()) {
        const int index = picker_->findData(*id);
        // A new phone list is announced before the selection is adjusted to it, so the selected id
        // may be missing for a moment. findData then gives -1 and the index is left alone until
        // the next refresh.
        if (index >= 0) picker_->setCurrentIndex(index);
    }
    picker_->setEnabled(!busy);

    sound_->setChecked(recorder_.includeSound());
    // The sound choice is sent as part of the record command, so changing it later would not
    // affect the running recording.
    sound_->setEnabled(stage.kind == Kind::ready);
    // record sets the stage before the start time, so the first refresh finds a recording without
    // one. Waiting for both means the clock's showEvent has a start to align its ticks with.
    elapsed_->setVisible(stage.kind == Kind::recording && recorder_.startedAt().has_value());
    elapsed_->update();
    done_->setEnabled(!busy);

    mainStops_ = stage.kind == Kind::recording;
    main_->setLabel(mainStops_ ? MacButtonLabel{QStringLiteral("Stop Recording"), AppIcon::stop}
                               : MacButtonLabel{QStringLiteral("Record"), AppIcon::recordDot});
    // Stopping needs no picture; recording needs the ready stage and a picture, the conditions
    // record checks itself. While saving, both sides are false and the button is disabled with the
    // Record label.
    main_->setEnabled(mainStops_ || (stage.kind == Kind::ready && hasPicture));
}

} // namespace brisma
