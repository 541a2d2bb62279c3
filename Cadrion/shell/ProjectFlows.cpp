#include "Cadrion/shell/ProjectFlows.h"

#include "Cadrion/shell/MacAlert.h"
#include "Cadrion/shell/SheetPresenter.h"
#include "Cadrion/store/ProjectStore.h"

#include <QLineEdit>
#include <QWidget>

namespace brisma {

ProjectFlows::ProjectFlows(ProjectStore& store, SheetPresenter& sheets, QWidget* host)
    : QObject(host), store_(store), sheets_(sheets), host_(host) {}

void ProjectFlows::beginRename(const QUuid& id) {
    const std::optional<CadrionProject> project = store_.project(id);
    if (!project) return;
    renameText_ = project->name;
    renaming_ = project;
    auto* alert = new MacAlert(QStringLiteral("Rename Recording"), std::nullopt, host_->window());
    QLineEdit* field = alert->addTextField(QStringLiteral("Name"), renameText_);
    connect(field, &QLineEdit::textChanged, this, [this](const QString& text) { renameText_ = text; });
    alert->addButton(QStringLiteral("Cancel"), MacAlert::Role::cancel);
    alert->addButton(QStringLiteral("Save"), MacAlert::Role::normal, true);
    connect(alert, &QDialog::finished, this, [this](int result) {
        if (result == QDialog::Accepted)
            commitRename();
        else
            cancelRename();
    });
    sheets_.present(alert);
}

void ProjectFlows::commitRename() {
    if (renaming_) store_.rename(renaming_->id, renameText_);
    renaming_.reset();
}

void ProjectFlows::cancelRename() {
    renaming_.reset();
}

void ProjectFlows::duplicate(const QUuid& id) {
    const std::optional<CadrionProject> project = store_.project(id);
    if (!project) return;
    if (const std::optional<CadrionProject> copy = store_.duplicate(*project)) emit duplicated(copy->id);
}

void ProjectFlows::beginDelete(const QUuid& id) {
    const std::optional<CadrionProject> project = store_.project(id);
    if (!project) return;
    deleting_ = project;
    auto* alert = new MacAlert(
        QStringLiteral("Delete Recording?"),
        QStringLiteral(
            "This removes the recording and its edits from Brisma, here and on your other devices."),
        host_->window());
    alert->addButton(QStringLiteral("Cancel"), MacAlert::Role::cancel);
    alert->addButton(QStringLiteral("Delete Recording"), MacAlert::Role::destructive);
    connect(alert, &QDialog::finished, this, [this](int result) {
        if (result == QDialog::Accepted)
            confirmDelete();
        else
            cancelDelete();
    });
    sheets_.present(alert);
}

void ProjectFlows::confirmDelete() {
    if (!deleting_) return;
    const QUuid id = deleting_->id;
    deleting_.reset();
    emit aboutToDelete(id);
    store_.remove(id);
}

void ProjectFlows::cancelDelete() {
    deleting_.reset();
}

} // namespace brisma
