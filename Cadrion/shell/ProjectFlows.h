#pragma once

#include "Cadrion/model/CadrionProject.h"

#include <QObject>
#include <QUuid>
#include <optional>

class QWidget;

namespace brisma {

class ProjectStore;
class SheetPresenter;

// The sidebar's rename, duplicate and delete flows of a recording, with their alerts; when the store
// cannot do one, an alert says what could not be done and why. GUI thread only.
class ProjectFlows : public QObject {
    Q_OBJECT
public:
    ProjectFlows(ProjectStore& store, SheetPresenter& sheets, QWidget* host);

    const std::optional<CadrionProject>& renaming() const { return renaming_; }
    const QString& renameText() const { return renameText_; }
    void setRenameText(const QString& text) { renameText_ = text; }
    const std::optional<CadrionProject>& deleting() const { return deleting_; }

    void beginRename(const QUuid& id);
    void commitRename();
    void cancelRename();
    void duplicate(const QUuid& id);
    void beginDelete(const QUuid& id);
    void confirmDelete();
    void cancelDelete();

signals:
    void duplicated(const QUuid& copy);
    // Emitted before the store removes the project, so the window can let go of it first.
    void aboutToDelete(const QUuid& id);
    // The store could not remove it after all: it is listed again, and its hand-overs count again.
    void deleteFailed(const QUuid& id);

private:
    ProjectStore& store_;
    SheetPresenter& sheets_;
    QWidget* host_;
    std::optional<CadrionProject> renaming_;
    QString renameText_;
    std::optional<CadrionProject> deleting_;
};

} // namespace brisma
