#pragma once

#include "Cadrion/model/CadrionProject.h"
#include "Cadrion/store/MovieIntake.h"

#include <QFuture>
#include <QObject>
#include <QStringList>
#include <QUuid>
#include <optional>

class QWidget;

namespace brisma {

class MacActions;
class ProjectStore;
class SheetPresenter;

// The window's imports: the file importer opened for the hub's two import flags, and the import of the
// movie chosen in it. `importing` holds while one runs; a failure presents "Couldn't Import Video".
// GUI thread only.
class ImportFlow : public QObject {
    Q_OBJECT
public:
    ImportFlow(ProjectStore& store, MacActions& actions, SheetPresenter& sheets, QWidget* host);

    // A movie chosen in the file importer, imported under the file's name; the store copies it into the
    // project off the GUI thread and the file stays as it is.
    void importFile(const QString& path);
    // A video picked from the library, imported the same way under the store's name.
    void importPicked(const QString& path);

    // Recordings imported without the user (a screen broadcast's) that could not be: the same alert,
    // with a sentence for each. Nothing for an empty list.
    void showFailures(const QStringList& failures);

    bool importing() const { return importing_; }
    bool importFailed() const { return importFailed_; }

signals:
    void importingChanged(bool importing);
    // A movie became this project.
    void imported(const QUuid& id);

private:
    void openFileImporter(bool library);
    void finishWhenDone(QFuture<ImportResult> import);
    // The alert says `reason` (which file and why) before its advice.
    void fail(const QString& reason);
    void setImporting(bool on);
    void setImportFailed(bool on);
    void presentFailure(const QString& message);

    ProjectStore& store_;
    MacActions& actions_;
    SheetPresenter& sheets_;
    QWidget* host_;
    bool importing_ = false;
    bool importFailed_ = false;
    QString failure_;
    static inline const QString kTitle = QStringLiteral("Couldn't Import Video");
};

} // namespace brisma
