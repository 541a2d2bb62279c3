/*
 * Opens the window's dialogs without blocking and keeps the flags behind them in step. Each hub
 * sheet is tied to its flag both ways by bindSheet(): a raised flag makes and opens the sheet, a
 * lowered one accepts it, and a sheet that finishes lowers its flag. The recorder's sheet and the
 * alerts take separate paths. The dialogs delete themselves on closing, so they are held in
 * QPointers, which turn null on their own.
 */
#include "Cadrion/shell/SheetPresenter.h"

#include "Cadrion/actions/MacActions.h"
#include "Cadrion/kit/MacButton.h"
#include "Cadrion/kit/MacSheet.h"
#include "Cadrion/model/Defaults.h"
#include "Cadrion/recorder/IPhoneRecorder.h"
#include "Cadrion/shell/AboutBrismaSheet.h"
#include "Cadrion/shell/IPhoneRecorderOpener.h"
#include "Cadrion/shell/ImportAdviceSheet.h"
#include "Cadrion/shell/MacAlert.h"
#include "Cadrion/shell/MacSettingsView.h"
#include "Cadrion/shell/MacWelcomeView.h"

#include <QAbstractButton>
#include <QTimer>
#include <QWidget>
#include <memory>
#include <utility>

namespace brisma {

SheetPresenter::SheetPresenter(MacActions& actions, IPhoneRecorder& recorder, QWidget* host)
    : QObject(host), actions_(actions), recorder_(recorder), host_(host) {
    connect(&recorder_, &IPhoneRecorder::isPresentedChanged, this, [this](bool on) {
        if (on) presentRecorder();
    });
    bindHubSheets();
}

QWidget* SheetPresenter::window() const {
    return host_->window();
}

void SheetPresenter::present(QDialog* dialog) {
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    alert_ = dialog;
    dialog->open();
}

void SheetPresenter::presentFailure(const QString& title, const QString& sentence) {
    // Only the alert presented last is compared, and by title alone, so a repeat with a different
    // sentence is dropped as well.
    if (const auto* shown = qobject_cast<MacAlert*>(alert_.data());
        shown && shown->isVisible() && shown->title() == title)
        return;
    auto* alert = new MacAlert(title, sentence, window());
    alert->addButton(QStringLiteral("OK"), MacAlert::Role::cancel, true);
    present(alert);
}

void SheetPresenter::setAside() {
    for (const QPointer<QDialog>& dialog : std::as_const(sheets_))
        if (dialog && dialog->isVisible()) {
            // hide() does not emit finished, so the flag stays raised and the sheet lives on until
            // bringBack().
            dialog->hide();
            setAside_.append(dialog);
        }
}

void SheetPresenter::bringBack() {
    // The list is emptied before the loop, so a second call shows nothing; sheets deleted while
    // set aside are skipped.
    for (const QPointer<QDialog>& dialog : std::exchange(setAside_, {}))
        if (dialog) dialog->show();
}

QDialog* SheetPresenter::sheet(const QString& name) const {
    // An unknown name, a deleted sheet and a hidden one, including one set aside, all give
    // nullptr.
    QDialog* dialog = sheets_.value(name);
    return dialog && dialog->isVisible() ? dialog : nullptr;
}

void SheetPresenter::bindHubSheets() {
    bindSheet(&MacActions::showSettings, &MacActions::setShowSettings, &MacActions::showSettingsChanged,
              [this] { return new MacSettingsView(MacSettingsPane::general, actions_, window()); });
    bindSheet(&MacActions::showImportAdvice, &MacActions::setShowImportAdvice,
              &MacActions::showImportAdviceChanged,
              [this] { return new ImportAdviceSheet(actions_, window()); });
    bindSheet(&MacActions::showAbout, &MacActions::setShowAbout, &MacActions::showAboutChanged,
              [this] { return new AboutBrismaSheet(window()); });
    bindSheet(&MacActions::showWelcome, &MacActions::setShowWelcome, &MacActions::showWelcomeChanged, [this] {
        return new MacWelcomeView(
            [this] {
                // The stamp is stored first, because lowering the flag leads bindSheet()'s handler
                // to close this sheet.
                Defaults::standard().set(MacWelcomeView::kStampKey, MacWelcomeView::installStamp());
                actions_.setShowWelcome(false);
            },
            window());
    });
}

void SheetPresenter::bindSheet(bool (MacActions::*flag)() const, void (MacActions::*setFlag)(bool),
                               void (MacActions::*changed)(bool), std::function<QDialog*()> make) {
    // The lambdas below outlive this call and must see the same current sheet, so they share one
    // pointer on the heap.
    auto shown = std::make_shared<QPointer<QDialog>>();
    auto present = [this, setFlag, make, shown] {
        // A sheet that is set aside still counts, so raising the flag again does not make a second
        // one.
        if (*shown) return;
        QDialog* dialog = make();
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        *shown = dialog;
        // The key is the dialog's object name, so sheet() finds it only under the name its class
        // gave it. A later sheet of the same name replaces the old entry.
        sheets_.insert(dialog->objectName(), dialog);
        // The pointer is cleared before the flag: lowering the flag can run the handler below,
        // which would accept the same dialog again if the pointer were still set.
        connect(dialog, &QDialog::finished, this, [actions = &actions_, setFlag, shown] {
            // Gone at once, though deleted later: the next request makes a new sheet.
            *shown = nullptr;
            (actions->*setFlag)(false);
        });
        dialog->open();
    };
    connect(&actions_, changed, this, [present, shown](bool on) {
        if (on)
            present();
        else if (*shown)
            // Cleared by the sheet's own action (the welcome's "Continue"): the sheet goes with the flag.
            (*shown)->accept();
    });
    // A flag already raised at binding sends no change signal, so its sheet opens from the event
    // loop, once construction is over. If a signal has opened it by then, present() does nothing.
    if ((actions_.*flag)()) QTimer::singleShot(0, this, present);
}

void SheetPresenter::presentRecorder() {
    if (recorderSheet_) return;
    QDialog* sheet = nullptr;
    if (const IPhoneRecorderOpener::SheetFactory& factory = IPhoneRecorderOpener::sheetFactory())
        sheet = factory(window());
    // Reached both when no factory is registered and when the factory returns null, so a request
    // always ends in a sheet whose closing resets the recorder.
    if (!sheet) {
        auto* unavailable =
            new MacSheet(QStringLiteral("Record iPhone"),
                         QStringLiteral("Recording a cabled iPhone isn't available in this build of "
                                        "Brisma yet. You can import a screen recording instead."),
                         520, window());
        auto* ok = new MacButton({QStringLiteral("OK"), std::nullopt});
        macPrimaryButton(ok, true);
        connect(ok, &QAbstractButton::clicked, unavailable, &QDialog::accept);
        unavailable->addButton(ok);
        sheet = unavailable;
    }
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    // Connected for either sheet and for any way of closing it, so the recorder does not stay
    // marked as presented.
    connect(sheet, &QDialog::finished, this, [this] { recorder_.setPresented(false); });
    recorderSheet_ = sheet;
    sheet->open();
}

} // namespace brisma
