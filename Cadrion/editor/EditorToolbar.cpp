/*
 * Lays out a row of buttons around a title and wires each click to an operation of the editor
 * model or of the shared MacActions. Nothing is changed here directly: a click goes to the model,
 * the model signals the change, and sync reads the new state back into the tooltips, icons and
 * title. The sidebar toggle follows MacActions instead of the model. The constructor reads the
 * model at once, so it needs one that is not null, while later updates tolerate a model that has
 * gone.
 */
#include "Cadrion/editor/EditorToolbar.h"

#include "Cadrion/actions/MacActions.h"
#include "Cadrion/editor/EditorModel.h"
#include "Cadrion/kit/AppIcon.h"
#include "Cadrion/kit/PlainText.h"
#include "Cadrion/kit/ToolbarButton.h"

#include <QHBoxLayout>
#include <QLabel>

namespace brisma {

EditorToolbar::EditorToolbar(EditorModel* model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("editorToolbar"));
    // Has to exist before the first addButton call, which appends to whatever layout() returns.
    // The order of the calls below is the order of the buttons from left to right.
    auto* bar = new QHBoxLayout(this);
    bar->setContentsMargins(16, 12, 14, 2);
    bar->setSpacing(4);

    MacActions& actions = MacActions::shared();
    toggle_ = addButton(QStringLiteral("sidebarToggle"), int(AppIcon::sidebar), QStringLiteral("Sidebar"));
    toggle_->setToolTip(QStringLiteral("Show Sidebar"));
    // The signal connected below only reports later changes, so the starting visibility is read
    // once here.
    toggle_->setVisible(actions.sidebarHidden());
    connect(toggle_, &QAbstractButton::clicked, this, [] { MacActions::shared().setSidebarHidden(false); });
    // With the button itself as receiver, the connection ends with it, although the shared
    // MacActions lives on.
    connect(&actions, &MacActions::sidebarHiddenChanged, toggle_, &QWidget::setVisible);

    title_ = plainLabel(model->project().name, TextStyle::headline, QFont::DemiBold);
    title_->setObjectName(QStringLiteral("editorTitle"));
    bar->addSpacing(4);
    // The title takes all the spare width, which pushes the buttons after it to the right edge.
    bar->addWidget(title_, 1);

    undo_ = addButton(QStringLiteral("undo"), int(AppIcon::undo), QStringLiteral("Undo"));
    connect(undo_, &QAbstractButton::clicked, model, &EditorModel::undo);
    redo_ = addButton(QStringLiteral("redo"), int(AppIcon::redo), QStringLiteral("Redo"));
    connect(redo_, &QAbstractButton::clicked, model, &EditorModel::redo);
    ToolbarButton* settings = addButton(QStringLiteral("settings"), int(AppIcon::settings), QStringLiteral("Settings"));
    settings->setToolTip(QStringLiteral("Settings"));
    connect(settings, &QAbstractButton::clicked, this, [] { MacActions::shared().setShowSettings(true); });
    ToolbarButton* shuffle =
        addButton(QStringLiteral("shuffle"), int(AppIcon::shuffle), QStringLiteral("Shuffle Background"));
    shuffle->setToolTip(QStringLiteral("Try another background"));
    // Naming the model as context ends the connection with the model, so the captured pointer is
    // not used after that.
    connect(shuffle, &QAbstractButton::clicked, model, [model] { model->shuffleBackground(); });
    ToolbarButton* zoom = addButton(QStringLiteral("addZoom"), int(AppIcon::zoom), QStringLiteral("Add Zoom"));
    zoom->setToolTip(QStringLiteral("Add a zoom at the playhead"));
    connect(zoom, &QAbstractButton::clicked, model, &EditorModel::addZoom);
    inspector_ = addButton(QStringLiteral("inspector"), int(AppIcon::inspector), QStringLiteral("Inspector"));
    connect(inspector_, &QAbstractButton::clicked, model, &EditorModel::toggleInspector);
    bar->addSpacing(6);
    ToolbarButton* exportButton = addButton(QStringLiteral("export"), int(AppIcon::share), QStringLiteral("Export"));
    exportButton->setToolTip(QStringLiteral("Save the finished video"));
    connect(exportButton, &QAbstractButton::clicked, model, &EditorModel::showExportSheet);

    connect(model, &EditorModel::historyChanged, this, &EditorToolbar::sync);
    connect(model, &EditorModel::showsInspectorChanged, this, &EditorToolbar::sync);
    connect(model, &EditorModel::projectChanged, this, &EditorToolbar::sync);
    // Fills in the undo, redo and inspector tooltips, which have no text until the first sync.
    sync();
}

// The icon travels as an int, so the header can do without the AppIcon type; callers must pass the
// value of a real AppIcon.
ToolbarButton* EditorToolbar::addButton(const QString& name, int icon, const QString& title) {
    auto* button = new ToolbarButton(AppIcon(icon), title, this);
    button->setObjectName(name);
    layout()->addWidget(button);
    return button;
}

ToolbarButton* EditorToolbar::button(const QString& objectName) const {
    // Matches the object names given in addButton, such as "undo" or "export"; an unknown name
    // gives null.
    return findChild<ToolbarButton*>(objectName);
}

void EditorToolbar::sync() {
    // EditorView deletes the model before its child widgets go, so the toolbar can outlive the
    // model for a short while.
    if (!model_) return;
    // Undo and Redo stay enabled with empty stacks: the grey icon and the help text say there is nothing.
    undo_->setTinted(!model_->canUndo());
    undo_->setToolTip(model_->canUndo() ? QStringLiteral("Undo") : QStringLiteral("Nothing to Undo"));
    redo_->setTinted(!model_->canRedo());
    redo_->setToolTip(model_->canRedo() ? QStringLiteral("Redo") : QStringLiteral("Nothing to Redo"));
    inspector_->setToolTip(model_->showsInspector() ? QStringLiteral("Hide Inspector")
                                                    : QStringLiteral("Show Inspector"));
    title_->setText(model_->project().name);
}

} // namespace brisma
