/*
 * Ties the recordings list, the editor column and the request flows to one selection and one
 * search text. Requests from the widgets go to the flows, the recorder or the shared action hub,
 * and their results come back as signals that set the selection or call refresh(). refresh()
 * rebuilds both columns from the store, so neither column is patched piecemeal. The order in which
 * an editor hands over its project and its files are cleaned up matters throughout, on selection
 * changes, deletion and destruction alike.
 */
#include "Cadrion/shell/MacRootView.h"

#include "Cadrion/actions/MacActions.h"
#include "Cadrion/kit/MacPanel.h"
#include "Cadrion/kit/Motion.h"
#include "Cadrion/kit/SearchField.h"
#include "Cadrion/kit/ToolbarButton.h"
#include "Cadrion/model/Defaults.h"
#include "Cadrion/model/LinuxWording.h"
#include "Cadrion/recorder/IPhoneRecorder.h"
#include "Cadrion/shell/DaySections.h"
#include "Cadrion/shell/DetailColumn.h"
#include "Cadrion/shell/EditorHandOver.h"
#include "Cadrion/shell/ImportFlow.h"
#include "Cadrion/shell/ImportOverlay.h"
#include "Cadrion/shell/MacWelcomeView.h"
#include "Cadrion/shell/ProjectFlows.h"
#include "Cadrion/shell/RecordingMonitor.h"
#include "Cadrion/shell/RecordingsSidebar.h"
#include "Cadrion/shell/SheetPresenter.h"
#include "Cadrion/store/ProjectStore.h"
#include "Cadrion/store/ThumbnailCache.h"
#include "Cadrion/sync/CloudSync.h"

#include <QHBoxLayout>
#include <QHideEvent>
#include <QShowEvent>
#include <QVariantAnimation>

namespace brisma {

namespace {

constexpr int kSidebarWidth = 270;
constexpr int kPanelMargin = 10;

} // namespace

MacRootView::MacRootView(ProjectStore& store, QWidget* parent)
    : QWidget(parent), store_(store), actions_(MacActions::shared()), sync_(CloudSync::shared()),
      recorder_(IPhoneRecorder::shared()) {
    setObjectName(QStringLiteral("macRootView"));
    macWindowBackground(this);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    sidebar_ = new RecordingsSidebar;
    sidebarPanel_ = macPanel(sidebar_, Qt::LeftEdge | Qt::TopEdge | Qt::BottomEdge);
    // The panel is 270 + 10 = 280 px wide. showSidebar() uses the same sum as its full width, so
    // the two must change together.
    sidebarPanel_->setFixedWidth(kSidebarWidth + kPanelMargin);
    row->addWidget(sidebarPanel_);
    detail_ = new DetailColumn;
    row->addWidget(detail_, 1);

    overlay_ = new ImportOverlay(detail_);

    // The sidebar's requests.
    connect(sidebar_->searchField(), &SearchField::textChanged, this, &MacRootView::setSearch);
    connect(sidebar_->list(), &RecordingList::rowClicked, this,
            [this](const QUuid& id) { setSelection(id); });
    // setSelection() refreshes the detail column before it returns, so the editor can be focused
    // straight away. There may be none, for example while the project is still downloading, hence
    // the check.
    connect(sidebar_->list(), &RecordingList::rowOpenRequested, this, [this](const QUuid& id) {
        setSelection(id);
        if (QWidget* editor = detail_->editor()) editor->setFocus(Qt::OtherFocusReason);
    });
    auto record = [this] { recorder_.setPresented(true); };
    connect(sidebar_, &RecordingsSidebar::recordRequested, this, record);
    connect(detail_, &DetailColumn::recordRequested, this, record);
    auto importPhotos = [this] { actions_.requestImport(MacActions::ImportSource::photos); };
    auto importFiles = [this] { actions_.requestImport(MacActions::ImportSource::files); };
    connect(sidebar_, &RecordingsSidebar::importFromPhotosRequested, this, importPhotos);
    connect(sidebar_, &RecordingsSidebar::importFromFilesRequested, this, importFiles);
    connect(detail_, &DetailColumn::importFromPhotosRequested, this, importPhotos);
    connect(detail_, &DetailColumn::importFromFilesRequested, this, importFiles);
    // The button only flips the hub's flag. The panel moves when the hub reports the change, so a
    // change made elsewhere takes the same path through showSidebar().
    connect(sidebar_->sidebarToggle(), &QAbstractButton::clicked, this,
            [this] { actions_.setSidebarHidden(!actions_.sidebarHidden()); });

    // The store and the sync.
    connect(&store_, &ProjectStore::projectsChanged, this, &MacRootView::refresh);
    connect(&store_, &ProjectStore::downloadingChanged, this, &MacRootView::refresh);
    connect(&store_, &ProjectStore::loaded, this, &MacRootView::refresh);
    // Of the two columns only the sidebar reads the restore state, for its empty text, so the
    // editor is left alone.
    connect(&sync_, &CloudSync::restoreChanged, this, &MacRootView::refreshSidebar);

    // The flows and the sheets; the hub's import flags open the file importer.
    sheets_ = new SheetPresenter(actions_, recorder_, this);
    // The flows take the presenter by reference, so sheets_ has to be created before them.
    imports_ = new ImportFlow(store_, actions_, *sheets_, this);
    connect(imports_, &ImportFlow::importingChanged, this, &MacRootView::showImporting);
    connect(imports_, &ImportFlow::imported, this, [this](const QUuid& id) { setSelection(id); });
    flows_ = new ProjectFlows(store_, *sheets_, this);
    connect(flows_, &ProjectFlows::duplicated, this, [this](const QUuid& id) { setSelection(id); });
    // The lambda reads handOver_ when the signal arrives, not when it is connected, which is why
    // the object can be created a few lines further down.
    connect(flows_, &ProjectFlows::aboutToDelete, this, [this](const QUuid& id) {
        // Let go first: the editor leaving now hands over a project that must not be saved again.
        handOver_->letGo(id);
        if (selection_ == id) setSelection(std::nullopt);
    });
    handOver_ = new EditorHandOver(store_, this);
    // The counterpart of the letGo() call above: the project was released before the deletion, and
    // a failed deletion brings it back here.
    connect(flows_, &ProjectFlows::deleteFailed, handOver_, &EditorHandOver::takeBack);
    connect(handOver_, &EditorHandOver::saveFailed, this, [this](const QString& sentence) {
        sheets_->presentFailure(QStringLiteral("Couldn't Save Changes"), sentence);
    });
    connect(sidebar_, &RecordingsSidebar::renameRequested, flows_, &ProjectFlows::beginRename);
    connect(sidebar_, &RecordingsSidebar::duplicateRequested, flows_, &ProjectFlows::duplicate);
    connect(sidebar_, &RecordingsSidebar::deleteRequested, flows_, &ProjectFlows::beginDelete);

    connect(&actions_, &MacActions::sidebarHiddenChanged, this,
            [this](bool hidden) { showSidebar(!hidden); });

    // A finished recording is selected.
    connect(&recorder_, &IPhoneRecorder::finishedChanged, this, [this] {
        const std::optional<QUuid> id = recorder_.finished();
        if (!id) return;
        // Cleared before selecting, so the same recording is not picked up twice. If clearing
        // emits finishedChanged again, the nested call finds no id and returns; the copy in id is
        // unaffected.
        recorder_.setFinished(std::nullopt);
        setSelection(*id);
    });

    sidebar_->list()->setThumbnails(&store_.thumbnails());
    // Hidden directly, without animation, because the hub's signal only reports later changes.
    if (actions_.sidebarHidden()) sidebarPanel_->hide();
    refresh();
}

// Call it once per monitor: a second call would add a second connection and report the same
// failures twice.
void MacRootView::follow(RecordingMonitor& monitor) {
    connect(&monitor, &RecordingMonitor::importsFinished, imports_, &ImportFlow::showFailures);
}

MacRootView::~MacRootView() {
    // The editor hands its last changes over while the window is still whole; then nothing can name the
    // files its undo history kept any more.
    detail_->closeEditor();
    // Must follow closeEditor(), so that the clean-up sees the project with its last edits. Child
    // objects still exist here; Qt deletes them after this body has run.
    if (selection_) handOver_->cleanUp(*selection_);
}

// ---- state ----------------------------------------------------------------------------------------------

void MacRootView::setSelection(const std::optional<QUuid>& id) {
    // Selecting the same id again does nothing, so the editor is not rebuilt and no signal is
    // sent.
    if (selection_ == id) return;
    const std::optional<QUuid> previous = selection_;
    selection_ = id;
    // The old editor goes first and hands its project over; only then are its unused clip and cover files
    // removed, so a clip added just before the switch is saved before the clean-up looks at the project.
    refresh();
    if (previous) handOver_->cleanUp(*previous);
    emit selectionChanged();
}

void MacRootView::setSearch(const QString& text) {
    if (search_ == text) return;
    search_ = text;
    // The field's textChanged leads back here, but search_ already holds the new text, so the
    // nested call returns at once. The comparison keeps typing from resetting the field's own
    // text.
    if (sidebar_->searchField()->text() != text) sidebar_->searchField()->setText(text);
    refreshSidebar();
}

QList<CadrionProject> MacRootView::filteredProjects() const {
    // The namespace is needed because the member of the same name hides the free function.
    return brisma::filteredProjects(store_.projects(), search_);
}

// The selection may name a project that the store does not have or is still downloading. Either
// way the detail column shows its empty page while the selection is kept.
bool MacRootView::showsEditor() const {
    return selection_ && store_.project(*selection_) && !store_.downloading().contains(*selection_);
}

void MacRootView::showImporting(bool on) {
    overlay_->setVisible(on);
    overlay_->raise();
}

void MacRootView::refresh() {
    if (refreshing_) {
        refreshAgain_ = true;
        return;
    }
    refreshing_ = true;
    do {
        // Cleared before the pass, so a request made during it is not lost. Several requests in
        // one pass lead to just one more, and the loop ends after a pass that raises none.
        refreshAgain_ = false;
        refreshSidebar();
        refreshDetail();
    } while (refreshAgain_);
    refreshing_ = false;
}

void MacRootView::refreshSidebar() {
    RecordingList::Content content;
    content.sections = daySections(filteredProjects());
    content.today = QDate::currentDate();
    // While the projects are still being read there is nothing to say yet.
    if (store_.projects().isEmpty() && store_.isLoaded())
        content.emptyText = sync_.restore().isRunning() ? LinuxWording::syncRestoring()
                                                        : QStringLiteral("No recordings yet");
    else if (content.sections.isEmpty())
        content.emptyText = QStringLiteral("No Results");
    // Passed on even if the search has filtered the selected recording out; searching does not
    // change the selection or the editor.
    content.selection = selection_;
    content.downloading = store_.downloading();
    sidebar_->list()->setContent(content);
}

void MacRootView::refreshDetail() {
    if (showsEditor()) {
        // Taken by value, because showing an editor can make the previous one hand over its
        // project and change the store in the middle of the call.
        const CadrionProject project = *store_.project(*selection_);
        detail_->showEditor(project, store_.folder(project.id), store_.thumbnails().picture(project.id),
                            [this](const CadrionProject& edited) { handOver_->handOver(edited); });
    } else {
        // The argument is false only when the store has loaded and holds no projects. While
        // loading, or with projects present but none to show, it is true.
        detail_->showEmpty(!store_.projects().isEmpty() || !store_.isLoaded());
    }
}

// ---- the sidebar
// ---------------------------------------------------------------------------------------------

void MacRootView::showSidebar(bool visible) {
    sidebar_->sidebarToggle()->setToolTip(visible ? QStringLiteral("Hide Sidebar")
                                                  : QStringLiteral("Show Sidebar"));
    // stop() does not emit finished, so an interrupted hide does not go on to hide the panel.
    if (sidebarMotion_) sidebarMotion_->stop();
    const int full = kSidebarWidth + kPanelMargin;
    if (Motion::reduceMotion() || !isVisible()) {
        // A stopped animation may have left the panel part-way, so the full width is restored even
        // when the panel is being hidden.
        sidebarPanel_->setFixedWidth(full);
        sidebarPanel_->setVisible(visible);
        return;
    }
    if (!sidebarMotion_) {
        sidebarMotion_ = new QVariantAnimation(this);
        Motion::configure(sidebarMotion_, Motion::Spring::smooth);
        connect(sidebarMotion_, &QVariantAnimation::valueChanged, this,
                [this](const QVariant& v) { sidebarPanel_->setFixedWidth(v.toInt()); });
        connect(sidebarMotion_, &QVariantAnimation::finished, this, [this, full] {
            // Connected once and used for both directions, so it asks the hub which one applies.
            // Hiding comes before the width is reset, or the panel would flash back at 280 px.
            if (actions_.sidebarHidden()) sidebarPanel_->hide();
            sidebarPanel_->setFixedWidth(full);
        });
    }
    // A hidden panel rests at full width, so it has to start from 0. A visible one starts where it
    // is: reversed at 120 px, it runs from 120 to 280 or to 0.
    const int from = sidebarPanel_->isVisible() ? sidebarPanel_->width() : 0;
    sidebarPanel_->setFixedWidth(from);
    sidebarPanel_->show();
    sidebarMotion_->setStartValue(from);
    sidebarMotion_->setEndValue(visible ? full : 0);
    sidebarMotion_->start();
}

void MacRootView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (!event->spontaneous()) sheets_->setAside(); // a minimised window takes its sheets along anyway
}

void MacRootView::showEvent(QShowEvent* event) {
    // This also runs when a minimised window is restored, in which case hideEvent() had set
    // nothing aside.
    QWidget::showEvent(event);
    sheets_->bringBack();
}

// ---- appearance
// ---------------------------------------------------------------------------------------------

void MacRootView::appeared() {
    store_.regenerateThumbnailsIfNeeded();
    // A skip key that was never stored counts as false, so the welcome is shown when due unless
    // skipping was explicitly set.
    if (MacWelcomeView::isDue() && !Defaults::standard().boolValue(MacWelcomeView::kSkipKey).value_or(false))
        actions_.setShowWelcome(true);
}

} // namespace brisma
