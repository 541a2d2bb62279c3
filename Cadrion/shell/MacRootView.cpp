#include "Cadrion/shell/MacRootView.h"

#include "Cadrion/actions/MacActions.h"
#include "Cadrion/kit/ActivitySpinner.h"
#include "Cadrion/kit/MacButton.h"
#include "Cadrion/kit/MacPanel.h"
#include "Cadrion/kit/MacSheet.h"
#include "Cadrion/kit/MediaSourcePicker.h"
#include "Cadrion/kit/Motion.h"
#include "Cadrion/kit/Palette.h"
#include "Cadrion/kit/PlainText.h"
#include "Cadrion/kit/SearchField.h"
#include "Cadrion/kit/Shapes.h"
#include "Cadrion/kit/ToolbarButton.h"
#include "Cadrion/model/Defaults.h"
#include "Cadrion/recorder/IPhoneRecorder.h"
#include "Cadrion/shell/AboutBrismaSheet.h"
#include "Cadrion/shell/DaySections.h"
#include "Cadrion/shell/DetailColumn.h"
#include "Cadrion/shell/IPhoneRecorderOpener.h"
#include "Cadrion/shell/ImportAdviceSheet.h"
#include "Cadrion/shell/MacAlert.h"
#include "Cadrion/shell/MacSettingsView.h"
#include "Cadrion/shell/MacWelcomeView.h"
#include "Cadrion/shell/RecordingsSidebar.h"
#include "Cadrion/store/ProjectMedia.h"
#include "Cadrion/store/ProjectStore.h"
#include "Cadrion/sync/CloudSync.h"
#include "Cadrion/updates/MacUpdates.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace brisma {

namespace {

constexpr int kSidebarWidth = 270;
constexpr int kPanelMargin = 10;

// "Importing…" with a spinner on a frosted rounded card, over the whole window; it takes the clicks
// while it shows.
class ImportOverlay : public QWidget {
public:
    explicit ImportOverlay(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("importOverlay"));
        auto* outer = new QVBoxLayout(this);
        outer->setAlignment(Qt::AlignCenter);
        card_ = new QWidget;
        auto* column = new QVBoxLayout(card_);
        column->setContentsMargins(24, 24, 24, 24);
        column->setSpacing(12);
        column->addWidget(new ActivitySpinner(24, nullptr, ActivitySpinner::Trail::steep), 0,
                          Qt::AlignHCenter);
        QLabel* text = plainLabel(QStringLiteral("Importing…"), TextStyle::callout, QFont::Medium);
        text->setAlignment(Qt::AlignCenter);
        column->addWidget(text);
        card_->setMinimumWidth(140);
        outer->addWidget(card_);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool dark = Palette::isDark(this);
        const QRectF r = QRectF(card_->geometry());
        const QPainterPath shape = continuousRoundedRect(r, 20);
        paintShadow(p, shape, QColor(0, 0, 0, dark ? 110 : 40), 16, QPointF(0, 4));
        p.fillPath(shape, dark ? QColor(0x2C, 0x2C, 0x2E, 240) : QColor(0xFB, 0xFB, 0xFB, 240));
        QColor edge = Palette::primary(dark);
        edge.setAlphaF(0.08f);
        p.setPen(QPen(edge, 1));
        p.drawPath(continuousRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 19.5));
    }

private:
    QWidget* card_;
};

QString temporaryCopyName(const QString& path) {
    // A new upper-case UUID, a point and the picked file's extension (empty for a file without one).
    return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + u'.' + QFileInfo(path).suffix();
}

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
    sidebarPanel_->setFixedWidth(kSidebarWidth + kPanelMargin);
    row->addWidget(sidebarPanel_);
    detail_ = new DetailColumn;
    row->addWidget(detail_, 1);

    overlay_ = new ImportOverlay(this);

    // The sidebar's requests.
    connect(sidebar_->searchField(), &SearchField::textChanged, this, &MacRootView::setSearch);
    connect(sidebar_->list(), &RecordingList::rowClicked, this,
            [this](const QUuid& id) { setSelection(id); });
    connect(sidebar_, &RecordingsSidebar::renameRequested, this, &MacRootView::beginRename);
    connect(sidebar_, &RecordingsSidebar::duplicateRequested, this, &MacRootView::duplicate);
    connect(sidebar_, &RecordingsSidebar::deleteRequested, this, &MacRootView::beginDelete);
    auto record = [this] { recorder_.setPresented(true); };
    connect(sidebar_, &RecordingsSidebar::recordRequested, this, record);
    connect(detail_, &DetailColumn::recordRequested, this, record);
    auto importPhotos = [this] { actions_.requestImport(MacActions::ImportSource::photos); };
    auto importFiles = [this] { actions_.requestImport(MacActions::ImportSource::files); };
    connect(sidebar_, &RecordingsSidebar::importFromPhotosRequested, this, importPhotos);
    connect(sidebar_, &RecordingsSidebar::importFromFilesRequested, this, importFiles);
    connect(detail_, &DetailColumn::importFromPhotosRequested, this, importPhotos);
    connect(detail_, &DetailColumn::importFromFilesRequested, this, importFiles);
    connect(sidebar_->sidebarToggle(), &QAbstractButton::clicked, this,
            [this] { actions_.setSidebarHidden(!actions_.sidebarHidden()); });

    // The store and the sync.
    connect(&store_, &ProjectStore::projectsChanged, this, &MacRootView::refresh);
    connect(&store_, &ProjectStore::downloadingChanged, this, &MacRootView::refresh);
    connect(&store_, &ProjectStore::thumbnailsChanged, this,
            [this] { sidebar_->list()->setThumbnails(store_.thumbnails()); });
    connect(&sync_, &CloudSync::restoreChanged, this, &MacRootView::refreshSidebar);

    // The hub's flags that this window presents.
    connect(&actions_, &MacActions::importFromFilesChanged, this, [this](bool on) {
        if (on) openFileImporter(false);
    });
    connect(&actions_, &MacActions::importFromPhotosChanged, this, [this](bool on) {
        if (on) openFileImporter(true);
    });
    connect(&actions_, &MacActions::sidebarHiddenChanged, this,
            [this](bool hidden) { showSidebar(!hidden); });

    // The recorder opener: the sheet follows the flag, and a finished recording is selected.
    connect(&recorder_, &IPhoneRecorder::isPresentedChanged, this, [this](bool on) {
        if (on) presentRecorder();
    });
    connect(&recorder_, &IPhoneRecorder::finishedChanged, this, [this] {
        const std::optional<QUuid> id = recorder_.finished();
        if (!id) return;
        recorder_.setFinished(std::nullopt);
        setSelection(*id);
    });
    recorder_.setStore(&store_);

    // The sheets of the hub.
    bindSheet(&MacActions::showSettings, &MacActions::setShowSettings, &MacActions::showSettingsChanged,
              [this] { return new MacSettingsView(MacSettingsPane::general, actions_, window()); });
    bindSheet(&MacActions::showImportAdvice, &MacActions::setShowImportAdvice,
              &MacActions::showImportAdviceChanged,
              [this] { return new ImportAdviceSheet(actions_, window()); });
    bindSheet(&MacActions::showAbout, &MacActions::setShowAbout, &MacActions::showAboutChanged,
              [this] { return new AboutBrismaSheet(window()); });
    bindSheet(&MacActions::showWelcome, &MacActions::setShowWelcome, &MacActions::showWelcomeChanged, [this] {
        return new MacWelcomeView(
            [this] {
                Defaults::standard().set(MacWelcomeView::kStampKey, MacWelcomeView::installStamp());
                actions_.setShowWelcome(false);
            },
            window());
    });

    // Until the update screen exists, a check the user asked for that fails is told in an alert.
    MacUpdates& updates = MacUpdates::shared();
    connect(&updates, &MacUpdates::errorChanged, this, [this] { presentUpdateFailure(); });
    // The updater must not interrupt a recording.
    connect(&recorder_, &IPhoneRecorder::stageChanged, this, [this] {
        const IPhoneRecorder::Kind kind = recorder_.stage().kind;
        MacUpdates::shared().setRecorderBusy(kind == IPhoneRecorder::Kind::recording ||
                                             kind == IPhoneRecorder::Kind::saving);
    });

    sidebar_->list()->setThumbnails(store_.thumbnails());
    if (actions_.sidebarHidden()) sidebarPanel_->hide();
    refresh();
}

MacRootView::~MacRootView() {
    // The editor hands its last changes over while the window is still whole.
    detail_->closeEditor();
}

// ---- state ----------------------------------------------------------------------------------------------

void MacRootView::setSelection(const std::optional<QUuid>& id) {
    if (selection_ == id) return;
    const std::optional<QUuid> previous = selection_;
    selection_ = id;
    // The old editor goes first and hands its project over; only then are its unused clip files removed,
    // so a clip added just before the switch is saved before the clean-up looks at the project.
    refresh();
    cleanUp(previous);
    emit selectionChanged();
}

void MacRootView::setSearch(const QString& text) {
    if (search_ == text) return;
    search_ = text;
    if (sidebar_->searchField()->text() != text) sidebar_->searchField()->setText(text);
    refreshSidebar();
}

QList<CadrionProject> MacRootView::filteredProjects() const {
    return brisma::filteredProjects(store_.projects(), search_);
}

bool MacRootView::showsEditor() const {
    return selection_ && store_.project(*selection_) && !store_.downloading().contains(*selection_);
}

void MacRootView::setImporting(bool on) {
    if (importing_ == on) return;
    importing_ = on;
    overlay_->setGeometry(rect());
    overlay_->setVisible(on);
    overlay_->raise();
    emit importingChanged(on);
}

void MacRootView::setImportFailed(bool on) {
    if (importFailed_ == on) return;
    importFailed_ = on;
    if (!on) return;
    auto* alert = new MacAlert(QStringLiteral("Couldn't Import Video"),
                               QStringLiteral("Choose a different video, or record a new one."), window());
    alert->addButton(QStringLiteral("OK"), MacAlert::Role::cancel, true);
    connect(alert, &QDialog::finished, this, [this] { setImportFailed(false); });
    present(alert);
}

void MacRootView::refresh() {
    if (refreshing_) {
        refreshAgain_ = true;
        return;
    }
    refreshing_ = true;
    do {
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
    if (store_.projects().isEmpty())
        content.emptyText = sync_.restore().isRunning() ? QStringLiteral("Restoring from iCloud…")
                                                        : QStringLiteral("No recordings yet");
    content.selection = selection_;
    content.downloading = store_.downloading();
    sidebar_->list()->setContent(content);
}

void MacRootView::refreshDetail() {
    if (showsEditor()) {
        const CadrionProject project = *store_.project(*selection_);
        detail_->showEditor(project, store_.folder(project.id), store_.thumbnails().value(project.id),
                            [this](const CadrionProject& edited) { handOver(edited); });
    } else {
        detail_->showEmpty(!store_.projects().isEmpty());
    }
}

void MacRootView::cleanUp(const std::optional<QUuid>& previous) {
    if (!previous) return;
    const std::optional<CadrionProject> project = store_.project(*previous);
    if (!project) return;
    ProjectMedia::removeUnusedClipFiles(*project, store_.folder(project->id));
}

// ---- the editor's hand-over
// ---------------------------------------------------------------------------------

void MacRootView::handOver(CadrionProject project) {
    if (deleted_.contains(project.id)) return;
    const std::optional<CadrionProject> stored = store_.project(project.id);
    if (!stored) return;
    // The name belongs to the store (renames go through it), so an editor's older copy cannot undo one.
    project.name = stored->name;
    if (*stored == project) return;
    store_.save(project);
    scheduleThumbnail(project);
}

void MacRootView::scheduleThumbnail(const CadrionProject& project) {
    thumbnailValues_.insert(project.id, project);
    QTimer*& timer = thumbnailTimers_[project.id];
    if (!timer) {
        timer = new QTimer(this);
        timer->setSingleShot(true);
        const QUuid id = project.id;
        connect(timer, &QTimer::timeout, this, [this, id] {
            const auto it = thumbnailValues_.constFind(id);
            if (it == thumbnailValues_.constEnd()) return;
            const CadrionProject value = *it;
            thumbnailValues_.erase(it);
            if (!deleted_.contains(id) && store_.project(id)) store_.refreshThumbnail(value);
        });
    }
    timer->start(thumbnailDelay_);
}

// ---- imports
// ------------------------------------------------------------------------------------------------

void MacRootView::importFile(const QString& path) {
    setImporting(true);
    const QString destination = QDir(QDir::tempPath()).filePath(temporaryCopyName(path));
    if (!QFile::copy(path, destination)) {
        QFile::remove(destination);
        setImportFailed(true);
        setImporting(false);
        return;
    }
    const QString name = QFileInfo(path).completeBaseName();
    QPointer<MacRootView> self(this);
    store_.importRecording(TemporaryFile{destination}, name, false)
        .then(this, [self](const std::optional<CadrionProject>& project) {
            if (!self) return;
            if (project)
                self->setSelection(project->id);
            else
                self->setImportFailed(true);
            self->setImporting(false);
        });
}

void MacRootView::importPicked(const QString& path) {
    setImporting(true);
    const std::optional<PickedMovie> movie = PickedMovie::receive(path);
    if (!movie) {
        setImportFailed(true);
        setImporting(false);
        return;
    }
    QPointer<MacRootView> self(this);
    store_.importRecording(movie->file, std::nullopt, false)
        .then(this, [self](const std::optional<CadrionProject>& project) {
            if (!self) return;
            if (project)
                self->setSelection(project->id);
            else
                self->setImportFailed(true);
            self->setImporting(false);
        });
}

void MacRootView::openFileImporter(bool library) {
    auto* dialog = new QFileDialog(window(), library ? QStringLiteral("Import from Photos")
                                                     : QStringLiteral("Import Video"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowModality(Qt::WindowModal);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setNameFilter(QStringLiteral("Videos (") +
                          MediaSourcePicker::contentTypes(MediaSourcePicker::Kind::video).join(u' ') + u')');
    if (library) {
        const QString movies = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
        const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
        dialog->setDirectory(movies);
        dialog->setSidebarUrls({QUrl::fromLocalFile(movies), QUrl::fromLocalFile(pictures)});
    }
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
    dialog->open();
}

// ---- rename, duplicate, delete
// --------------------------------------------------------------------------------

void MacRootView::beginRename(const QUuid& id) {
    const std::optional<CadrionProject> project = store_.project(id);
    if (!project) return;
    renameText_ = project->name;
    renaming_ = project;
    auto* alert = new MacAlert(QStringLiteral("Rename Recording"), std::nullopt, window());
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
    present(alert);
}

void MacRootView::commitRename() {
    if (renaming_) store_.rename(renaming_->id, renameText_);
    renaming_.reset();
}

void MacRootView::cancelRename() {
    renaming_.reset();
}

void MacRootView::duplicate(const QUuid& id) {
    const std::optional<CadrionProject> project = store_.project(id);
    if (!project) return;
    if (const std::optional<CadrionProject> copy = store_.duplicate(*project)) setSelection(copy->id);
}

void MacRootView::beginDelete(const QUuid& id) {
    const std::optional<CadrionProject> project = store_.project(id);
    if (!project) return;
    deleting_ = project;
    auto* alert = new MacAlert(
        QStringLiteral("Delete Recording?"),
        QStringLiteral(
            "This removes the recording and its edits from Brisma, here and on your other devices."),
        window());
    alert->addButton(QStringLiteral("Cancel"), MacAlert::Role::cancel);
    alert->addButton(QStringLiteral("Delete Recording"), MacAlert::Role::destructive);
    connect(alert, &QDialog::finished, this, [this](int result) {
        if (result == QDialog::Accepted)
            confirmDelete();
        else
            cancelDelete();
    });
    present(alert);
}

void MacRootView::confirmDelete() {
    if (!deleting_) return;
    const QUuid id = deleting_->id;
    deleting_.reset();
    // Marked first: the editor leaving now hands over a project that must not be saved again.
    deleted_.insert(id);
    thumbnailValues_.remove(id);
    if (selection_ == id) setSelection(std::nullopt);
    store_.remove(id);
}

void MacRootView::cancelDelete() {
    deleting_.reset();
}

// ---- presentations
// ------------------------------------------------------------------------------------------

void MacRootView::present(QDialog* dialog) {
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    alert_ = dialog;
    dialog->open();
}

void MacRootView::presentRecorder() {
    if (recorderSheet_) return;
    QDialog* sheet = nullptr;
    if (const IPhoneRecorderOpener::SheetFactory& factory = IPhoneRecorderOpener::sheetFactory())
        sheet = factory(window());
    if (!sheet) {
        auto* unavailable =
            new MacSheet(QStringLiteral("Record iPhone"),
                         QStringLiteral("Recording a cabled iPhone isn't available in this build of "
                                        "Brisma yet. You can import a screen recording instead."),
                         520, window());
        auto* ok = new MacButton({QStringLiteral("OK"), std::nullopt});
        macPrimaryButton(ok, true);
        connect(ok, &QAbstractButton::clicked, unavailable, &QDialog::accept);
        unavailable->addButton(ok);
        sheet = unavailable;
    }
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    connect(sheet, &QDialog::finished, this, [this] { recorder_.setPresented(false); });
    recorderSheet_ = sheet;
    sheet->open();
}

void MacRootView::bindSheet(bool (MacActions::*flag)() const, void (MacActions::*setFlag)(bool),
                            void (MacActions::*changed)(bool), std::function<QDialog*()> make) {
    auto shown = std::make_shared<QPointer<QDialog>>();
    auto present = [this, setFlag, make, shown] {
        if (*shown) return;
        QDialog* dialog = make();
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        *shown = dialog;
        sheets_.insert(dialog->objectName(), dialog);
        connect(dialog, &QDialog::finished, this, [this, setFlag, shown] {
            // Gone at once, though deleted later: the next request makes a new sheet.
            *shown = nullptr;
            (actions_.*setFlag)(false);
        });
        dialog->open();
    };
    connect(&actions_, changed, this, [present, shown](bool on) {
        if (on)
            present();
        else if (*shown)
            // Cleared by the sheet's own action (the welcome's "Continue"): the sheet goes with the flag.
            (*shown)->accept();
    });
    if ((actions_.*flag)()) QTimer::singleShot(0, this, present);
}

QDialog* MacRootView::sheet(const QString& name) const {
    QDialog* dialog = sheets_.value(name);
    return dialog && dialog->isVisible() ? dialog : nullptr;
}

void MacRootView::presentUpdateFailure() {
    MacUpdates& updates = MacUpdates::shared();
    if (!updates.showingManualCheck() || updates.stage() != QStringLiteral("failed") || !updates.error())
        return;
    if (updateAlert_) return;
    auto* alert = new MacAlert(QStringLiteral("Check for Updates"), *updates.error(), window());
    alert->addButton(QStringLiteral("OK"), MacAlert::Role::cancel, true);
    connect(alert, &QDialog::finished, this, [] {
        // As leaving the update screen does: the check is over.
        MacUpdates& u = MacUpdates::shared();
        u.setShowingManualCheck(false);
        u.setStage(QStringLiteral("idle"));
        u.setError(std::nullopt);
    });
    alert->setAttribute(Qt::WA_DeleteOnClose);
    updateAlert_ = alert;
    alert->open();
}

void MacRootView::showSidebar(bool visible) {
    sidebar_->sidebarToggle()->setToolTip(visible ? QStringLiteral("Hide Sidebar")
                                                  : QStringLiteral("Show Sidebar"));
    if (sidebarMotion_) sidebarMotion_->stop();
    const int full = kSidebarWidth + kPanelMargin;
    if (Motion::reduceMotion() || !isVisible()) {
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
            if (actions_.sidebarHidden()) sidebarPanel_->hide();
            sidebarPanel_->setFixedWidth(full);
        });
    }
    const int from = sidebarPanel_->isVisible() ? sidebarPanel_->width() : 0;
    sidebarPanel_->setFixedWidth(from);
    sidebarPanel_->show();
    sidebarMotion_->setStartValue(from);
    sidebarMotion_->setEndValue(visible ? full : 0);
    sidebarMotion_->start();
}

void MacRootView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    overlay_->setGeometry(rect());
}

// ---- appearance
// ---------------------------------------------------------------------------------------------

void MacRootView::appeared() {
    sync_.attach(&store_);
    sync_.start();
    store_.regenerateThumbnailsIfNeeded();
    recorder_.setStore(&store_);
    if (MacWelcomeView::isDue() && !Defaults::standard().boolValue(MacWelcomeView::kSkipKey).value_or(false))
        actions_.setShowWelcome(true);
}

} // namespace brisma
