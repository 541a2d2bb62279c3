/*
 * Keeps one recording sheet in step with the recorder's presented flag, in both directions, and
 * passes each finished project's id to the callback once.
 */
#include "Cadrion/recorder/RecorderOpener.h"

#include "Cadrion/recorder/IPhoneRecorder.h"
#include "Cadrion/recorder/IPhoneRecorderView.h"

#include <QWidget>

namespace brisma {

RecorderOpener::RecorderOpener(QWidget* window, IPhoneRecorder& recorder, ProjectStore* store, Opened opened)
    : QObject(window), window_(window), recorder_(recorder), opened_(std::move(opened)) {
    recorder_.setStore(store);
    connect(&recorder_, &IPhoneRecorder::isPresentedChanged, this, [this](bool presented) {
        if (presented)
            present();
        else
            dismiss();
    });
    connect(&recorder_, &IPhoneRecorder::finishedChanged, this, &RecorderOpener::takeFinished);
    // A flag raised before the connection above sends no signal here, so it is checked once by
    // hand.
    if (recorder_.isPresented()) present();
}

RecorderOpener::~RecorderOpener() {
    if (sheet_) delete sheet_.data();
}

void RecorderOpener::present() {
    if (sheet_) return; // one sheet at a time
    auto* sheet = new IPhoneRecorderView(recorder_, window_);
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet_ = sheet;
    // However the sheet goes (Done, Escape, the window), the flag follows.
    connect(sheet, &QDialog::finished, this, [this] { recorder_.setPresented(false); });
    sheet->open();
}

void RecorderOpener::dismiss() {
    // When the user closes the sheet, it is already hidden by the time the flag drops and leads
    // here, so it is not accepted twice.
    if (sheet_ && sheet_->isVisible()) sheet_->accept();
}

void RecorderOpener::takeFinished() {
    const auto id = recorder_.finished();
    if (!id) return;
    // Cleared before the callback runs, so a nested call finds no id and returns.
    recorder_.setFinished(std::nullopt);
    if (opened_) opened_(*id);
}

} // namespace brisma
