#pragma once

#include "Cadrion/model/CadrionProject.h"

#include <QDialog>
#include <QHash>
#include <QPointer>
#include <QSet>
#include <QUuid>
#include <QWidget>
#include <functional>
#include <optional>

class QDialog;
class QTimer;
class QVariantAnimation;

namespace brisma {

class CloudSync;
class DetailColumn;
class MacActions;
class ProjectStore;
class IPhoneRecorder;
class RecordingsSidebar;

// The main window's content: the recordings sidebar beside the detail column, the import flows, the
// rename, duplicate and delete flows with their alerts, the import overlay and the recorder opener.
// One selection is shared by all of them. GUI thread only.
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
    bool importing() const { return importing_; }
    bool importFailed() const { return importFailed_; }
    const std::optional<CadrionProject>& renaming() const { return renaming_; }
    const QString& renameText() const { return renameText_; }
    void setRenameText(const QString& text) { renameText_ = text; }
    const std::optional<CadrionProject>& deleting() const { return deleting_; }

    // The recordings the sidebar lists, and whether the detail column shows the editor.
    QList<CadrionProject> filteredProjects() const;
    bool showsEditor() const;

    // ---- flows --------------------------------------------------------------------------------------------
    // A movie chosen in the file importer: copied to the temporary folder under a new UUID name with the
    // file's extension, then imported under the file's name and selected.
    void importFile(const QString& path);
    // A video picked from the library: received as a temporary copy, imported under the store's name.
    void importPicked(const QString& path);
    void beginRename(const QUuid& id);
    void commitRename();
    void cancelRename();
    void duplicate(const QUuid& id);
    void beginDelete(const QUuid& id);
    void confirmDelete();
    void cancelDelete();

    // The editor's hand-over: saves the project when it differs from the stored copy and redraws that
    // project's thumbnail once its saves have been quiet for `thumbnailDelay` milliseconds.
    void handOver(CadrionProject project);
    void setThumbnailDelay(int ms) { thumbnailDelay_ = ms; }

    // The window's first appearance: synchronisation starts, thumbnails are redrawn once per installation.
    void appeared();

    // The sheet presented for a hub flag ("settings", "about", "welcome", "importAdvice"), if any.
    QDialog* sheet(const QString& name) const;

    // The dialog presented over the window for a flow (import failure, rename, delete, recording), if any.
    QDialog* presentedAlert() const { return alert_; }
    QWidget* importOverlay() const { return overlay_; }

signals:
    void selectionChanged();
    void importingChanged(bool importing);

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    void setImporting(bool on);
    void setImportFailed(bool on);
    void refresh();
    void refreshSidebar();
    void refreshDetail();
    void cleanUp(const std::optional<QUuid>& previous);
    void scheduleThumbnail(const CadrionProject& project);
    void present(QDialog* dialog);
    void presentRecorder();
    void openFileImporter(bool library);
    void showSidebar(bool visible);
    // Presents the sheet of a hub flag while the flag holds; closing the sheet clears the flag.
    void bindSheet(bool (MacActions::*flag)() const, void (MacActions::*setFlag)(bool),
                   void (MacActions::*changed)(bool), std::function<QDialog*()> make);
    void presentUpdateFailure();

    ProjectStore& store_;
    MacActions& actions_;
    CloudSync& sync_;
    IPhoneRecorder& recorder_;
    RecordingsSidebar* sidebar_;
    QWidget* sidebarPanel_;
    DetailColumn* detail_;
    QWidget* overlay_;
    QVariantAnimation* sidebarMotion_ = nullptr;

    std::optional<QUuid> selection_;
    QString search_;
    bool importing_ = false;
    bool importFailed_ = false;
    std::optional<CadrionProject> renaming_;
    QString renameText_;
    std::optional<CadrionProject> deleting_;

    // One pending thumbnail refresh per project, with the value last saved.
    QHash<QUuid, QTimer*> thumbnailTimers_;
    QHash<QUuid, CadrionProject> thumbnailValues_;
    int thumbnailDelay_ = 1500;
    // Projects deleted from this window: a late hand-over of their editor is dropped.
    QSet<QUuid> deleted_;
    QHash<QString, QPointer<QDialog>> sheets_;
    QPointer<QDialog> alert_;
    QPointer<QDialog> recorderSheet_;
    QPointer<QDialog> updateAlert_;
    // A refresh asked for while one runs (an editor's hand-over during its replacement) runs after it.
    bool refreshing_ = false;
    bool refreshAgain_ = false;
};

} // namespace brisma
