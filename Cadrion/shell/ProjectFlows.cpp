/*
 * Runs the rename, duplicate and delete flows between the alerts and the project store. Rename and
 * delete work in two steps: the begin method keeps a copy of the project and presents an alert,
 * and the alert's result leads to the commit or the cancel method. That kept copy marks a flow as
 * pending, so a commit without one does nothing. Duplicating needs no question and goes straight
 * to the store. Store failures are handed to the sheet presenter.
 */
#include "Cadrion/shell/ProjectFlows.h"

#include "Cadrion/shell/MacAlert.h"
#include "Cadrion/shell/SheetPresenter.h"
#include "Cadrion/store/ProjectStore.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>
#include <QWidget>
#include <utility>

namespace brisma {

ProjectFlows::ProjectFlows(ProjectStore& store, SheetPresenter& sheets, QWidget* host)
    : QObject(host), store_(store), sheets_(sheets), host_(host) {}

// An id the store no longer knows ends the flow silently, before any state changes. Otherwise the
// text starts as the current name and follows the field from then on.
void ProjectFlows::beginRename(const QUuid& id) {
    const std::optional<CadrionProject> project = store_.project(id);
    if (!project) return;
    renameText_ = project->name;
    renaming_ = project;
    auto* alert = new MacAlert(QStringLiteral("Rename Recording"), QString(), host_->window());
    alert->subtitleLabel()->hide();
    QLineEdit* field = alert->addTextField(QStringLiteral("Name"), renameText_);
    alert->addButton(QStringLiteral("Cancel"), MacAlert::Role::cancel);
    QAbstractButton* save = alert->addButton(QStringLiteral("Save"), MacAlert::Role::normal, true);
    // A blank name would be thrown away on saving: say so, and offer no Save until there is a name.
    connect(field, &QLineEdit::textChanged, this, [this, alert, save](const QString& text) {
        renameText_ = text;
        const bool blank = text.trimmed().isEmpty();
        save->setEnabled(!blank);
        alert->setSubtitle(blank ? QStringLiteral("A recording needs a name.") : QString());
        alert->subtitleLabel()->setVisible(blank);
    });
    // Whatever result is not Accepted counts as a cancel, so the pending copy is cleared however
    // the alert ends.
    connect(alert, &QDialog::finished, this, [this](int result) {
        if (result == QDialog::Accepted)
            commitRename();
        else
            cancelRename();
    });
    sheets_.present(alert);
}

void ProjectFlows::commitRename() {
    // Takes the pending project and clears it in one step, before the store is called. A second
    // commit then finds nothing and returns, and a failed rename leaves no flow pending.
    const std::optional<CadrionProject> renaming = std::exchange(renaming_, std::nullopt);
    if (!renaming) return;
    const StoreOutcome renamed = store_.rename(renaming->id, renameText_);
    if (!renamed) sheets_.presentFailure(QStringLiteral("Couldn't Rename Recording"), renamed.failure);
}

void ProjectFlows::cancelRename() {
    renaming_.reset();
}

void ProjectFlows::duplicate(const QUuid& id) {
    const std::optional<CadrionProject> project = store_.project(id);
    if (!project) return;
    const ProjectResult copy = store_.duplicate(*project);
    if (copy)
        emit duplicated(copy.project->id);
    else
        sheets_.presentFailure(QStringLiteral("Couldn't Duplicate Recording"), copy.failure);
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
    // The id is copied out first because the reset destroys the project it belongs to; the signals
    // and store calls below still need it.
    const QUuid id = deleting_->id;
    deleting_.reset();
    const QString title = QStringLiteral("Couldn't Delete Recording");
    // A recording whose folder cannot go stays, and its editor with it.
    if (const StoreOutcome check = store_.removable(id); !check) {
        sheets_.presentFailure(title, check.failure);
        return;
    }
    // The order matters: the check above comes before this signal, so listeners are not told to
    // let go of a recording that is known to stay. Removal can still fail afterwards, and
    // deleteFailed then takes the announcement back.
    emit aboutToDelete(id);
    const StoreOutcome removed = store_.remove(id);
    if (!removed) {
        emit deleteFailed(id);
        sheets_.presentFailure(title, removed.failure);
    }
}

void ProjectFlows::cancelDelete() {
    deleting_.reset();
}

} // namespace brisma
