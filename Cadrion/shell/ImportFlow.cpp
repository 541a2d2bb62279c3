/*
 * Takes an import from the hub's flag to a new project or an alert. A raised flag opens the file
 * dialog, whose end lowers the flag and passes an accepted file to the store; the store's future
 * then reports back on this object's thread. The importing and failed states change only through
 * their setters, which ignore a repeated value, and raising the failed state is what presents the
 * alert.
 */
#include "Cadrion/shell/ImportFlow.h"

#include "Cadrion/actions/MacActions.h"
#include "Cadrion/kit/MediaSourcePicker.h"
#include "Cadrion/shell/MacAlert.h"
#include "Cadrion/shell/SheetPresenter.h"
#include "Cadrion/store/ProjectMedia.h"
#include "Cadrion/store/ProjectStore.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>

namespace brisma {

ImportFlow::ImportFlow(ProjectStore& store, MacActions& actions, SheetPresenter& sheets, QWidget* host)
    : QObject(host), store_(store), actions_(actions), sheets_(sheets), host_(host) {
    // Only a raised flag opens a dialog. The dialog's finished handler lowers the flag again, and
    // that change must not open another one.
    connect(&actions_, &MacActions::importFromFilesChanged, this, [this](bool on) {
        if (on) openFileImporter(false);
    });
    connect(&actions_, &MacActions::importFromPhotosChanged, this, [this](bool on) {
        if (on) openFileImporter(true);
    });
}

// completeBaseName drops only the last suffix, so "demo.final.mov" is imported under the name
// "demo.final".
void ImportFlow::importFile(const QString& path) {
    setImporting(true);
    // Copied once, off the GUI thread, straight into the new project's folder; the file stays as it is.
    finishWhenDone(store_.importRecording(MovieSource::usersOwn(path), QFileInfo(path).completeBaseName()));
}

void ImportFlow::importPicked(const QString& path) {
    setImporting(true);
    finishWhenDone(store_.importRecording(MovieSource::usersOwn(path)));
}

// Given this object as context, the continuation runs on its thread and may touch widgets and emit
// signals. The guarded pointer turns it into a no-op once the flow has gone.
void ImportFlow::finishWhenDone(QFuture<ImportResult> import) {
    QPointer<ImportFlow> self(this);
    import.then(this, [self](const ImportResult& result) {
        if (!self) return;
    if (!result) {
        self->fail(result.failure);
        return;
    }
    // Emitted before the importing state ends, so a directly connected listener still sees
    // importing() as true.
    emit self->imported(result.project->id);
    self->setImporting(false);
});
} // namespace brisma

void ImportFlow::showFailures(const QStringList& failures) {
    if (failures.isEmpty()) return;
    // The recordings stay where the producer left them, to be tried again; the sentences say which.
    presentFailure(failures.join(u'\n'));
}

void ImportFlow::fail(const QString& reason) {
    // Stored first, because raising the failed state builds the alert text from it at once.
    failure_ = reason;
    setImportFailed(true);
    setImporting(false);
}

void ImportFlow::openFileImporter(bool library) {
    auto* dialog = new QFileDialog(host_->window(), library ? QStringLiteral("Import from Photos")
                                                            : QStringLiteral("Import Video"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setNameFilter(QStringLiteral("Videos (") +
                          MediaSourcePicker::contentTypes(MediaSourcePicker::Kind::video).join(u' ') + u')');
    // Both commands start where recordings and downloaded videos are kept; the library one also keeps the
    // Videos and Pictures folders in its sidebar.
    const QString movies = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    // writableLocation only names a folder and does not create it, hence the check before falling
    // back to the home folder.
    dialog->setDirectory(QDir(movies).exists() ? movies : QDir::homePath());
    if (library) {
        const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
        dialog->setSidebarUrls({QUrl::fromLocalFile(movies), QUrl::fromLocalFile(pictures)});
    }
    // finished comes for a cancelled dialog as well as an accepted one, so the flag is lowered
    // before the result is looked at; otherwise a cancel would leave it raised.
    connect(dialog, &QFileDialog::finished, this, [this, dialog, library](int result) {
        const QStringList files = dialog->selectedFiles();
        if (library)
            actions_.setImportFromPhotos(false);
        else
            actions_.setImportFromFiles(false);
        if (result != QDialog::Accepted || files.isEmpty()) return;
        if (library)
            importPicked(files.first());
        else
            importFile(files.first());
    });
    // open() returns at once, so the choice arrives only through the handler above.
    dialog->open();
}

void ImportFlow::setImporting(bool on) {
    if (importing_ == on) return;
    importing_ = on;
    emit importingChanged(on);
}

void ImportFlow::setImportFailed(bool on) {
    if (importFailed_ == on) return;
    importFailed_ = on;
    if (!on) return;
    // Which file and why first, then what to do.
    const QString advice = QStringLiteral("Choose a different video, or record a new one.");
    presentFailure(failure_.isEmpty() ? advice : failure_ + u' ' + advice);
}

void ImportFlow::presentFailure(const QString& message) {
    auto* alert = new MacAlert(kTitle, message, host_->window());
    alert->addButton(QStringLiteral("OK"), MacAlert::Role::cancel, true);
    connect(alert, &QDialog::finished, this, [this] { setImportFailed(false); });
    sheets_.present(alert);
}

} // namespace brisma
