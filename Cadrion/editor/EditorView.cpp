/*
 * Assembles the editor screen and ties the lifetimes of its parts together. The player is created
 * first, the model is built on it, and the widgets are then built on the model. Signals from the
 * model drive the inspector's visibility and the opening of the export sheet. Teardown runs in a
 * fixed order of its own, because the model still needs the player for its last work.
 */
#include "Cadrion/editor/EditorView.h"

#include "Cadrion/actions/EditorCommands.h"
#include "Cadrion/actions/UIDriver.h"
#include "Cadrion/editor/EditorFocus.h"
#include "Cadrion/editor/EditorInspector.h"
#include "Cadrion/editor/EditorModel.h"
#include "Cadrion/editor/EditorToolbar.h"
#include "Cadrion/editor/PreviewColumn.h"
#include "Cadrion/kit/MacPanel.h"
#include "Cadrion/preview/PreviewPlayer.h"
#include "Cadrion/timeline/ExportSheetView.h"

#include <QSplitter>
#include <QVBoxLayout>

namespace brisma {

EditorView::EditorView(const CadrionProject& project, const QString& folder, HandOver onDone, QWidget* parent)
    : QWidget(parent) {
    setObjectName(QStringLiteral("editorView"));
    setWindowTitle(project.name);
    macWindowBackground(this);
    player_ = new PreviewPlayer(this);
    model_ = new EditorModel(project, folder, std::move(onDone), EditorModel::standardServices(player_), this);
    // Not kept in a member: the model is its parent and deletes it.
    new EditorFocus(*model_, FocusedEditor::shared(), UIDriver::shared(), model_);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    toolbar_ = new EditorToolbar(model_, this);
    column->addWidget(toolbar_);

    splitter_ = new QSplitter(Qt::Horizontal, this);
    splitter_->setObjectName(QStringLiteral("editorSplitter"));
    splitter_->setChildrenCollapsible(false);
    splitter_->setHandleWidth(1);
    preview_ = new PreviewColumn(model_, player_);
    splitter_->addWidget(preview_);
    inspector_ = new EditorInspector(model_);
    inspectorPane_ = macPanel(inspector_, Qt::RightEdge | Qt::BottomEdge);
    inspectorPane_->setMinimumWidth(EditorInspector::kMinimumWidth);
    inspectorPane_->setMaximumWidth(EditorInspector::kMaximumWidth);
    splitter_->addWidget(inspectorPane_);
    // Extra width goes to the preview when the window grows; the inspector keeps its size unless
    // the handle is dragged.
    splitter_->setStretchFactor(0, 1);
    splitter_->setStretchFactor(1, 0);
    splitter_->setSizes({1000, EditorInspector::kIdealWidth});
    column->addWidget(splitter_, 1);

    connect(model_, &EditorModel::showsInspectorChanged, this, &EditorView::syncInspector);
    connect(model_, &EditorModel::showExportChanged, this, &EditorView::syncExport);
    syncInspector();
    // Comes last, when the widgets that listen to the model are built and connected.
    model_->preparePreview();
}

EditorView::~EditorView() {
    // Deleting the sheet first lets its destroyed signal reach a model that is still alive.
    if (sheet_) delete sheet_.data();
    // The model hands the project over and stops the preview while the player is still there.
    model_->finishEditing();
    // Left to the normal clean-up of children, the player, created earlier, would be destroyed
    // before the model.
    delete model_;
}

ExportSheetView* EditorView::exportSheet() const {
    return sheet_.data();
}

void EditorView::syncInspector() {
    inspectorPane_->setVisible(model_->showsInspector());
}

void EditorView::syncExport() {
    // A sheet that is already open is kept, so a repeated signal does not stack a second one on
    // top.
    if (!model_->showExport() || sheet_) return;
    sheet_ = presentExportSheet(model_->project(), this);
    QPointer<EditorModel> model(model_);
    // By the time destroyed is emitted, sheet_ already reads as null, so the next request can open
    // a new sheet.
    connect(sheet_, &QObject::destroyed, model_, [model] {
        if (model) model->exportSheetClosed();
    });
}

QWidget* makeEditorView(const CadrionProject& project, const QString& folder, const QImage&,
                        EditorView::HandOver onDone, QWidget* parent) {
    // The thumbnail is accepted to fit the factory's signature but is not used.
    return new EditorView(project, folder, std::move(onDone), parent);
}

} // namespace brisma
