/*
 * Shows either a permanent empty view or the editor of one project, as pages of a stacked layout.
 * Changing project or going back to the empty view passes through closeEditor, so the old editor
 * is destroyed before the next is made and at most one exists. Editors come from a factory shared
 * by the whole process, with ProjectPreview standing in when none is set. The empty view's record
 * and import buttons only emit requests; its title bar buttons change the shared MacActions state.
 */
#include "Cadrion/shell/DetailColumn.h"

#include "Cadrion/actions/MacActions.h"
#include "Cadrion/kit/AppBadge.h"
#include "Cadrion/kit/CapsuleButton.h"
#include "Cadrion/kit/PlainText.h"
#include "Cadrion/kit/ToolbarButton.h"
#include "Cadrion/kit/Typography.h"
#include "Cadrion/model/LinuxWording.h"
#include "Cadrion/shell/MenuIcons.h"
#include "Cadrion/shell/ProjectPreview.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QStackedLayout>
#include <QVBoxLayout>

namespace brisma {

namespace {

// Built on first use, so the factory can be set before any column exists and whatever the order of
// static initialisation.
DetailColumn::EditorFactory& factorySlot() {
    static DetailColumn::EditorFactory factory;
    return factory;
}

const QString kPickTitle = QStringLiteral("Pick a Recording");
const QString kPickDetail =
    QStringLiteral("Choose a recording in the sidebar to edit it, or record a new one.");
const QString kRecordTitle = QStringLiteral("Record Your iPhone");
const QString kRecordDetail = LinuxWording::recordDetail();

} // namespace

// Takes effect when the next editor is made; one already open stays as it is.
void DetailColumn::setEditorFactory(EditorFactory factory) {
    factorySlot() = std::move(factory);
}

// The first widget added to the stack becomes the current one, so a new column shows the empty
// view with the "pick" texts until it is told otherwise.
DetailColumn::DetailColumn(QWidget* parent) : QWidget(parent) {
    stack_ = new QStackedLayout(this);
    stack_->setContentsMargins(0, 0, 0, 0);
    empty_ = makeEmptyView();
    stack_->addWidget(empty_);
}

DetailColumn::~DetailColumn() {
    // The editor's last hand-over must still find the window.
    closeEditor();
}

// Builds the empty view once and sets toggle_, emptyTitle_ and emptyDetail_ on the way, so it must
// run before showEmpty or the text getters. The caller's stack takes ownership of the result.
QWidget* DetailColumn::makeEmptyView() {
    auto* view = new QWidget;
    view->setObjectName(QStringLiteral("emptyDetail"));
    auto* outer = new QVBoxLayout(view);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // The title bar: the sidebar toggle while the sidebar is hidden, and Settings.
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(16, 12, 14, 0);
    MacActions& actions = MacActions::shared();
    toggle_ = new ToolbarButton(AppIcon::sidebar, QStringLiteral("Sidebar"));
    toggle_->setToolTip(QStringLiteral("Show Sidebar"));
    toggle_->setVisible(actions.sidebarHidden());
    connect(toggle_, &QAbstractButton::clicked, this, [] { MacActions::shared().setSidebarHidden(false); });
    // The signal's value is the visibility wanted: the toggle shows while the sidebar is hidden.
    connect(&actions, &MacActions::sidebarHiddenChanged, toggle_, &QWidget::setVisible);
    bar->addWidget(toggle_);
    bar->addStretch(1);
    auto* settings = new ToolbarButton(AppIcon::settings, QStringLiteral("Settings"));
    settings->setToolTip(QStringLiteral("Settings"));
    connect(settings, &QAbstractButton::clicked, this, [] { MacActions::shared().setShowSettings(true); });
    bar->addWidget(settings);
    outer->addLayout(bar);

    auto* column = new QVBoxLayout;
    // The bottom margin is 64 against 24 at the top, so the equal stretches centre the group 20
    // points above the column's middle.
    column->setContentsMargins(24, 24, 24, 24 + 40);
    column->setSpacing(0);
    column->addStretch(1);
    column->addWidget(new BrandLogo(72), 0, Qt::AlignHCenter);
    column->addSpacing(24);
    emptyTitle_ = plainLabel(kPickTitle, TextStyle::largeTitle, QFont::Bold);
    emptyTitle_->setObjectName(QStringLiteral("emptyTitle"));
    emptyTitle_->setAlignment(Qt::AlignCenter);
    column->addWidget(emptyTitle_, 0, Qt::AlignHCenter);
    column->addSpacing(8);
    emptyDetail_ = plainLabel(kPickDetail, TextStyle::title3);
    emptyDetail_->setObjectName(QStringLiteral("emptyDetailText"));
    setTextTone(emptyDetail_, TextTone::secondary);
    emptyDetail_->setAlignment(Qt::AlignCenter);
    emptyDetail_->setWordWrap(true);
    // A wrapped label gets the height of its lines only when the layout may ask it for its height at
    // a width: no alignment flag on it, and stretches on both sides instead.
    emptyDetail_->setMaximumWidth(520);
    emptyDetail_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    auto* detailRow = new QHBoxLayout;
    detailRow->addStretch(1);
    // With 100 against 1 on each side the label gets nearly the whole row until it reaches its 520
    // maximum; the side stretches then share the rest and keep it centred.
    detailRow->addWidget(emptyDetail_, 100);
    detailRow->addStretch(1);
    column->addLayout(detailRow);
    column->addSpacing(24);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    buttons->addStretch(1);
    auto* record =
        new CapsuleButton(QStringLiteral("Record iPhone"), AppIcon::recordDot, CapsuleButton::accent());
    record->setObjectName(QStringLiteral("emptyRecord"));
    record->setMetrics(36, 22, 16);
    connect(record, &QAbstractButton::clicked, this, &DetailColumn::recordRequested);
    buttons->addWidget(record);
    auto* import =
        new CapsuleButton(QStringLiteral("Import Video"), AppIcon::importVideo, CapsuleButton::inverted());
    import->setObjectName(QStringLiteral("emptyImport"));
    import->setChevron(true);
    import->setMetrics(36, 18, 16);
    // A child of the button, so it lives as long as the button whose click opens it.
    auto* menu = new QMenu(import);
    connect(addIconAction(menu, AppIcon::photoLibrary, QStringLiteral("From Photos…")), &QAction::triggered,
            this, &DetailColumn::importFromPhotosRequested);
    connect(addIconAction(menu, AppIcon::importVideo, QStringLiteral("From Files…")), &QAction::triggered,
            this, &DetailColumn::importFromFilesRequested);
    // Opens the menu 4 points below the button, in the screen coordinates popup expects. The call
    // returns at once; the choice arrives through the actions' triggered signals.
    connect(import, &QAbstractButton::clicked, this,
            [import, menu] { menu->popup(import->mapToGlobal(QPoint(0, import->height() + 4))); });
    buttons->addWidget(import);
    buttons->addStretch(1);
    column->addLayout(buttons);
    column->addStretch(1);
    outer->addLayout(column, 1);
    return view;
}

// Opens an editor for the project unless its id is the one already open. In that case folder,
// thumbnail and onDone go unused, and the editor carries on with the hand-over it got when it was
// made.
void DetailColumn::showEditor(const CadrionProject& project, const QString& folder, const QImage& thumbnail,
                              HandOver onDone) {
    if (editor_ && editorProject_ == project.id) {
        // The same recording keeps its editor; the stand-in follows the stored value.
        if (auto* preview = qobject_cast<ProjectPreview*>(editor_)) preview->setProject(project);
        return;
    }
    closeEditor();
    if (const EditorFactory& factory = factorySlot())
        editor_ = factory(project, folder, thumbnail, std::move(onDone), this);
    else
        editor_ = new ProjectPreview(project, this);
    // Set together with editor_ and cleared together with it in closeEditor, so the test at the
    // top compares against the editor on screen.
    editorProject_ = project.id;
    stack_->addWidget(editor_);
    stack_->setCurrentWidget(editor_);
}

// Closes any open editor and sets the texts anew at each call, so it can be repeated when the list
// of recordings fills or empties.
void DetailColumn::showEmpty(bool hasRecordings) {
    closeEditor();
    emptyTitle_->setText(hasRecordings ? kPickTitle : kRecordTitle);
    emptyDetail_->setText(hasRecordings ? kPickDetail : kRecordDetail);
    stack_->setCurrentWidget(empty_);
}

// Does nothing without an editor, so the callers need not check first.
void DetailColumn::closeEditor() {
    if (!editor_) return;
    QWidget* editor = editor_;
    // Cleared before the deletion, so a call back into this column from the editor's destructor
    // finds no editor instead of one half destroyed.
    editor_ = nullptr;
    editorProject_.reset();
    stack_->removeWidget(editor);
    // Deleted at once, not through deleteLater, so the editor's destructor has finished before
    // showEditor makes the next one or the column itself goes. It must therefore not be reached
    // from code still running inside the editor.
    delete editor;
}

// Read from the label, so it gives the last text set even while an editor covers the empty view.
QString DetailColumn::emptyTitle() const {
    return emptyTitle_->text();
}

QString DetailColumn::emptyDetail() const {
    return emptyDetail_->text();
}

} // namespace brisma
