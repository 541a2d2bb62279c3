#pragma once

#include "Cadrion/model/CadrionProject.h"

#include <QUuid>
#include <QWidget>
#include <optional>

class QDialog;
class QVariantAnimation;

namespace brisma {

class CloudSync;
class DetailColumn;
class EditorHandOver;
class ImportFlow;
class IPhoneRecorder;
class MacActions;
class ProjectFlows;
class ProjectStore;
class RecordingMonitor;
class RecordingsSidebar;
class SheetPresenter;

// The main window's content: the recordings sidebar beside the detail column, the import overlay, and the
// flows it hands its requests to (imports, rename, duplicate and delete, the editor's hand-over, the
// sheets). One selection is shared by all of them. GUI thread only.
class MacRootView : public QWidget {
    Q_OBJECT
public:
    explicit MacRootView(ProjectStore& store, QWidget* parent = nullptr);
    ~MacRootView() override;

    ProjectStore& store() const { return store_; }
    RecordingsSidebar* sidebar() const { return sidebar_; }
    DetailColumn* detail() const { return detail_; }

    // ---- state ------------------------------------------------------------------------------------------
    const std::optional<QUuid>& selection() const { return selection_; }
    void setSelection(const std::optional<QUuid>& id);
    const QString& search() const { return search_; }
    void setSearch(const QString& text);
    // The recordings the sidebar lists, and whether the detail column shows the editor.
    QList<CadrionProject> filteredProjects() const;
    bool showsEditor() const;

    // ---- flows --------------------------------------------------------------------------------------------
    // Imports; the imported project is selected.
    ImportFlow& imports() const { return *imports_; }
    // Rename, duplicate and delete; a copy is selected, a deleted selection cleared.
    ProjectFlows& flows() const { return *flows_; }
    // What becomes of the project the editor hands back.
    EditorHandOver& editorHandOver() const { return *handOver_; }
    // The hub's sheets, the recorder's sheet and the flows' alerts.
    SheetPresenter& sheets() const { return *sheets_; }

    // Broadcast recordings the monitor could not import are told in the window's import alert.
    void follow(RecordingMonitor& monitor);

    // The window's first appearance: synchronisation starts, thumbnails are redrawn once per installation.
    void appeared();

    QWidget* importOverlay() const { return overlay_; }

signals:
    void selectionChanged();

protected:
    // Behind the update screen the window's sheets step aside with it, and come back with it.
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void showImporting(bool on);
    void refresh();
    void refreshSidebar();
    void refreshDetail();
    void showSidebar(bool visible);

    ProjectStore& store_;
    MacActions& actions_;
    CloudSync& sync_;
    IPhoneRecorder& recorder_;
    RecordingsSidebar* sidebar_;
    QWidget* sidebarPanel_;
    DetailColumn* detail_;
    QWidget* overlay_;
    QVariantAnimation* sidebarMotion_ = nullptr;
    SheetPresenter* sheets_;
    ImportFlow* imports_;
    ProjectFlows* flows_;
    EditorHandOver* handOver_;

    std::optional<QUuid> selection_;
    QString search_;
    // A refresh asked for while one runs (an editor's hand-over during its replacement) runs after it.
    bool refreshing_ = false;
    bool refreshAgain_ = false;
};

} // namespace brisma
