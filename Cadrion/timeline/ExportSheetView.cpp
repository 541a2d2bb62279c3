/*
 * Builds the widgets for all phases once and then shows or hides them as the ExportSheet changes
 * phase. User actions go to the controller as calls, and its signals come back to refresh() and
 * refreshPickers(), which read its state anew instead of carrying values along. Showing and hiding
 * the window drives appear() and disappear(), and with them the background render. After a
 * successful save the buttons work on the path kept in the phase. presentExportSheet() ties the
 * lifetimes of controller and view together.
 */
#include "Cadrion/timeline/ExportSheetView.h"

#include "Cadrion/engine/Exporter.h"
#include "Cadrion/kit/Icon.h"
#include "Cadrion/kit/MacButton.h"
#include "Cadrion/kit/MacFormRow.h"
#include "Cadrion/kit/Motion.h"
#include "Cadrion/kit/Palette.h"
#include "Cadrion/kit/PillPicker.h"
#include "Cadrion/kit/PlainText.h"
#include "Cadrion/model/LinuxWording.h"
#include "Cadrion/timeline/EngineExportBackend.h"
#include "Cadrion/timeline/ExportPosterArea.h"
#include "Cadrion/timeline/ExportProgressRow.h"
#include "Cadrion/timeline/ExportSheet.h"
#include "Cadrion/timeline/PlainButton.h"
#include "Cadrion/updates/MacUpdates.h"

#include <QApplication>
#include <QClipboard>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QGraphicsOpacityEffect>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QShortcut>
#include <QShowEvent>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace brisma {
namespace {

using Kind = ExportPhase::Kind;

// Width over height, so a Story canvas is 9 / 16 = 0.5625 and a Portrait one 4 / 5 = 0.8. Wide
// leaves the switch and takes the value after it.
double aspectRatio(CanvasAspect aspect) {
    switch (aspect) {
    case CanvasAspect::Story:
        return 0.5625;
    case CanvasAspect::Portrait:
        return 0.8;
    case CanvasAspect::Square:
        return 1;
    case CanvasAspect::Wide:
        break;
    }
    return 16.0 / 9.0;
}

// Escape presses the button while it is on screen and enabled, like a cancel action.
void cancelAction(MacButton* button) {
    // The shortcut is a child of the button and goes with it. Its window context makes the key
    // work wherever the focus is in the sheet. Cancel and Stop both bind Escape, which works
    // because refresh() shows them in different phases.
    auto* key = new QShortcut(QKeySequence(Qt::Key_Escape), button);
    key->setContext(Qt::WindowShortcut);
    QObject::connect(key, &QShortcut::activated, button, [button] {
        if (button->isEnabled() && button->isVisible()) button->animateClick();
    });
}

// A failed save counts as editable: the pickers and the save button stay, so the user can change
// the settings and try again.
bool isEditable(Kind kind) {
    return kind == Kind::options || kind == Kind::failed;
}

} // namespace

ExportSheetView::ExportSheetView(ExportSheet& sheet, QWidget* parent)
    : MacSheet(ExportSheet::title(sheet.phase()), sheet.subtitle(), 600, parent), sheet_(sheet) {
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(22);
    poster_ = new ExportPosterArea(aspectRatio(sheet.project().aspect), content);
    column->addWidget(poster_);

    section_ = new QWidget(content);
    auto* sectionColumn = new QVBoxLayout(section_);
    sectionColumn->setContentsMargins(0, 0, 0, 0);
    sectionColumn->setSpacing(12);
    progress_ = new ExportProgressRow(section_);
    sectionColumn->addWidget(progress_);
    options_ = makeOptions();
    sectionColumn->addWidget(options_);
    notice_ = plainLabel(QString(), TextStyle::callout, QFont::Normal, section_);
    notice_->setWordWrap(true);
    setTextTone(notice_, TextTone::secondary);
    sectionColumn->addWidget(notice_);
    column->addWidget(section_);
    fade_ = new QGraphicsOpacityEffect(section_);
    fade_->setOpacity(1);
    // The effect is enabled only while a fade runs; the rest of the time the section is painted
    // without it.
    fade_->setEnabled(false);
    section_->setGraphicsEffect(fade_);
    fadeIn_ = new QVariantAnimation(this);
    Motion::configure(fadeIn_, Motion::Spring::smooth);
    connect(fadeIn_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { fade_->setOpacity(v.toDouble()); });
    connect(fadeIn_, &QVariantAnimation::finished, this, [this] { fade_->setEnabled(false); });
    setContent(content);
    // The buttons must exist before the first refresh() below, which sets the visibility of each
    // of them.
    makeButtons();

    connect(&sheet_, &ExportSheet::phaseChanged, this, &ExportSheetView::refresh);
    connect(&sheet_, &ExportSheet::remainingChanged, this, &ExportSheetView::refresh);
    connect(&sheet_, &ExportSheet::qualityRawChanged, this, &ExportSheetView::refreshPickers);
    connect(&sheet_, &ExportSheet::fpsChanged, this, &ExportSheetView::refreshPickers);
    connect(&sheet_, &ExportSheet::posterChanged, this, [this] { poster_->setPoster(sheet_.poster()); });
    // The controller emits this after the phase has become done, so refresh() has already shown
    // the badge when it bounces.
    connect(&sheet_, &ExportSheet::successTicksChanged, this, [this] {
        poster_->bounceBadge();
    });
    // Closes with done() and not with reject(), whose override below refuses while a save is
    // running.
    connect(&sheet_, &ExportSheet::dismissRequested, this, [this] { done(QDialog::Accepted); });
    // The controller emits nothing for its initial state, so both are called once by hand.
    refreshPickers();
    refresh();
}

QWidget* ExportSheetView::makeOptions() {
    auto* box = new QWidget(section_);
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(14);

    auto* gridHolder = new QWidget(box);
    auto* centring = new QHBoxLayout(gridHolder);
    centring->setContentsMargins(0, 0, 0, 0);
    auto* grid = MacFormRow::makeGrid();
    grid->setHorizontalSpacing(14);
    grid->setVerticalSpacing(14);
    // Without stretch in the field column, the equal stretches on both sides keep the form at its
    // own width in the middle.
    grid->setColumnStretch(1, 0);
    QList<PillPicker::Option> qualities;
    // The raw value serves as both value and label, so a selection can be stored and compared
    // without translation.
    for (Exporter::Quality q : Exporter::allQualities())
        qualities << PillPicker::Option{Exporter::rawValue(q), Exporter::rawValue(q)};
    resolution_ = new PillPicker(sheet_.qualityRaw(), qualities, box);
    resolution_->setFixedWidth(200);
    resolution_->setAccessibleName(QStringLiteral("Resolution"));
    frameRate_ = new PillPicker(sheet_.fps(), {{30, QStringLiteral("30 fps")}, {60, QStringLiteral("60 fps")}}, box);
    frameRate_->setFixedWidth(200);
    frameRate_->setAccessibleName(QStringLiteral("Frame Rate"));
    MacFormRow{QStringLiteral("Resolution"), resolution_}.addTo(grid);
    MacFormRow{QStringLiteral("Frame Rate"), frameRate_}.addTo(grid);
    centring->addStretch(1);
    centring->addLayout(grid);
    centring->addStretch(1);
    column->addWidget(gridHolder);
    // A choice is not kept here. It goes through the controller into the shared settings, whose
    // signal updates every open sheet, this one included, and comes back as refreshPickers().
    connect(resolution_, &PillPicker::selectionChanged, this,
            [this](const QVariant& v) { sheet_.setQualityRaw(v.toString()); });
    connect(frameRate_, &PillPicker::selectionChanged, this, [this](const QVariant& v) { sheet_.setFps(v.toInt()); });

    // The failure row lives inside the options box, so it can be seen only in a phase that shows
    // the pickers too.
    failed_ = new QWidget(box);
    auto* row = new QHBoxLayout(failed_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    failedIcon_ = new Icon(AppIcon::warning, 15, failed_);
    failedIcon_->setColor(Palette::record());
    // Aligned to the top so that the icon stays beside the first line when a long message wraps.
    row->addWidget(failedIcon_, 0, Qt::AlignTop);
    failedText_ = plainLabel(QString(), TextStyle::callout, QFont::Normal, failed_);
    failedText_->setWordWrap(true);
    QPalette red = failedText_->palette();
    red.setColor(QPalette::WindowText, Palette::record());
    failedText_->setPalette(red);
    row->addWidget(failedText_, 1);
    column->addWidget(failed_);
    return box;
}

void ExportSheetView::makeButtons() {
    finder_ = new PlainButton({LinuxWording::showInFileManager(), AppIcon::film});
    connect(finder_, &PlainButton::clicked, this, &ExportSheetView::openFolder);
    addLeading(finder_);
    share_ = new PlainButton({QStringLiteral("Share…"), AppIcon::share});
    shareMenu_ = new QMenu(this);
    shareMenu_->addAction(QStringLiteral("Copy Video"), this, &ExportSheetView::copyToClipboard);
    // The path is read when the entry is chosen, because no video has been saved yet when the menu
    // is built.
    shareMenu_->addAction(QStringLiteral("Open Video"), this, [this] {
        QDesktopServices::openUrl(QUrl::fromLocalFile(sheet_.phase().savedPath));
    });
    // The menu opens at the button's lower left corner: x 0 and y equal to its height, mapped to
    // the screen.
    connect(share_, &PlainButton::clicked, this,
            [this] { shareMenu_->popup(share_->mapToGlobal(QPoint(0, share_->height()))); });
    addLeading(share_);

    cancel_ = new MacButton({QStringLiteral("Cancel"), std::nullopt});
    cancelAction(cancel_);
    connect(cancel_, &MacButton::clicked, &sheet_, &ExportSheet::close);
    addButton(cancel_);
    save_ = new MacButton({QStringLiteral("Save Video"), std::nullopt});
    macPrimaryButton(save_, true);
    connect(save_, &MacButton::clicked, &sheet_, &ExportSheet::save);
    addButton(save_);
    stop_ = new MacButton({QStringLiteral("Stop"), std::nullopt});
    cancelAction(stop_);
    connect(stop_, &MacButton::clicked, &sheet_, &ExportSheet::stop);
    addButton(stop_);
    // Serves as a label during a save: it is disabled, has no slot connected and is shown together
    // with Stop.
    saving_ = new MacButton({QStringLiteral("Saving…"), std::nullopt});
    macPrimaryButton(saving_, false);
    saving_->setEnabled(false);
    addButton(saving_);
    done_ = new MacButton({QStringLiteral("Done"), std::nullopt});
    macPrimaryButton(done_, true);
    connect(done_, &MacButton::clicked, &sheet_, &ExportSheet::dismiss);
    addButton(done_);
}

void ExportSheetView::refreshPickers() {
    // Both pickers are silenced until the function returns, so a selection set from the controller
    // is not taken for a user's choice and written back to the settings.
    const QSignalBlocker a(resolution_), b(frameRate_);
    resolution_->setSelection(sheet_.qualityRaw());
    frameRate_->setSelection(sheet_.fps());
}

void ExportSheetView::refresh() {
    const ExportPhase& phase = sheet_.phase();
    setTitle(ExportSheet::title(phase));
    setSubtitle(sheet_.subtitle());

    // This runs for each progress report as well as for a new phase, because the progress is part
    // of the phase. Everything set here therefore has to bear being repeated.
    progress_->setVisible(phase.kind == Kind::exporting);
    progress_->setProgress(phase.progress);
    progress_->setRemaining(sheet_.remaining());
    options_->setVisible(isEditable(phase.kind));
    failed_->setVisible(phase.kind == Kind::failed);
    failedText_->setText(phase.message);
    // A notice from openFolder() survives further refreshes in the done phase and is cleared in
    // any other, so it cannot turn up beside a later save.
    if (phase.kind != Kind::done) notice_->clear();
    notice_->setVisible(!notice_->text().isEmpty());
    poster_->setBadgeShown(phase.kind == Kind::done);

    cancel_->setVisible(isEditable(phase.kind));
    save_->setVisible(isEditable(phase.kind));
    stop_->setVisible(phase.kind == Kind::exporting);
    saving_->setVisible(phase.kind == Kind::exporting);
    done_->setVisible(phase.kind == Kind::done);
    finder_->setVisible(phase.kind == Kind::done);
    share_->setVisible(phase.kind == Kind::done);
    // Only a change of kind fades. Going from 0.41 to 0.42 while exporting keeps the same kind,
    // and without this test each report would restart the fade. The initial -1 keeps the
    // constructor's refresh() from animating.
    if (int(phase.kind) != lastKind_) {
        if (lastKind_ >= 0) animatePhase();
        lastKind_ = int(phase.kind);
    }
}

// A new phase's section fades in with the default spring.
void ExportSheetView::animatePhase() {
    // Returning before the effect is enabled shows the new section at full opacity at once.
    if (Motion::reduceMotion()) return;
    // A phase may change while the last fade is still running; stopping it first lets the new one
    // begin at 0.
    fadeIn_->stop();
    fade_->setEnabled(true);
    fade_->setOpacity(0);
    fadeIn_->setStartValue(0.0);
    fadeIn_->setEndValue(1.0);
    fadeIn_->start();
}

// During a save the way out is Stop or the end of the save. In other phases this path does not
// call ExportSheet::close(); the render is cancelled by hideEvent() instead.
void ExportSheetView::reject() {
    if (sheet_.phase().kind == Kind::exporting) return;
    MacSheet::reject();
}

void ExportSheetView::showEvent(QShowEvent* event) {
    MacSheet::showEvent(event);
    // Spontaneous events come from the window system, as when a minimised window is restored, and
    // must not count as a new appearance. The flag pairs each appear() with one disappear().
    if (event->spontaneous() || appeared_) return;
    appeared_ = true;
    sheet_.appear();
}

void ExportSheetView::hideEvent(QHideEvent* event) {
    MacSheet::hideEvent(event);
    // Minimising the window must not cancel the render, so only a hide by the application gets
    // past this test.
    if (event->spontaneous() || !appeared_) return;
    appeared_ = false;
    sheet_.disappear();
}

bool ExportSheetView::showInFinder(const QString& savedPath) {
    // The folder is opened, not the file, which would start a video player.
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(savedPath).absolutePath()));
}

void ExportSheetView::openFolder() {
    const QString saved = sheet_.phase().savedPath;
    if (showInFinder(saved)) return;
    notice_->setText(QStringLiteral("No file manager opened the folder. The video is at “%1”.")
                         .arg(QDir::toNativeSeparators(saved)));
    // No signal follows a failed attempt, so refresh() will not run and the label has to be shown
    // here.
    notice_->setVisible(true);
}

void ExportSheetView::copyVideo(const QString& savedPath) {
    const QUrl url = QUrl::fromLocalFile(savedPath);
    // The clipboard takes ownership in setMimeData(), so this is not deleted here. The same file
    // is offered as a URL list, as the word copy followed on the next line by the encoded URL, and
    // as a plain path for text fields.
    auto* data = new QMimeData;
    data->setUrls({url});
    // File managers of the GNOME family paste only this form.
    data->setData(QStringLiteral("x-special/gnome-copied-files"), "copy\n" + url.toEncoded());
    data->setText(savedPath);
    QApplication::clipboard()->setMimeData(data);
}

void ExportSheetView::copyToClipboard() {
    copyVideo(sheet_.phase().savedPath);
    share_->setLabel({QStringLiteral("Copied"), AppIcon::check});
    // The button is the timer's context, so if the sheet is closed within the 1.6 seconds the
    // pending call is dropped with it.
    QTimer::singleShot(1600, share_, [this] { share_->setLabel({QStringLiteral("Share…"), AppIcon::share}); });
}

ExportSheetView* presentExportSheet(const CadrionProject& project, QWidget* parent) {
    auto* sheet = new ExportSheet(project, EngineExportBackend::shared(), MacUpdates::shared());
    auto* view = new ExportSheetView(*sheet, parent);
    // The view needs the controller to be built, so the parent is set afterwards. From then on
    // deleting the view deletes the controller, which gives up any render it still holds.
    sheet->setParent(view);
    view->setAttribute(Qt::WA_DeleteOnClose);
    // open() does not block: the function returns while the sheet is on screen. As the view
    // deletes itself on closing, the returned pointer is valid only until then.
    view->open();
    return view;
}

} // namespace brisma
