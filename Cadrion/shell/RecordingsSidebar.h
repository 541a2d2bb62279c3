#pragma once

#include "Cadrion/shell/RecordingList.h"

#include <QWidget>

class QAbstractButton;
class QMenu;
class QScrollArea;

namespace brisma {

class SearchField;
class ToolbarButton;
class CapsuleButton;
class MacButton;

// The leading column: the title "Recordings" with the sidebar toggle, the record and import buttons, the
// search box and the list of recordings, on a rounded panel. It keeps no state: the main window feeds it
// and hears what the user asked for.
class RecordingsSidebar : public QWidget {
    Q_OBJECT
public:
    explicit RecordingsSidebar(QWidget* parent = nullptr);

    RecordingList* list() const { return list_; }
    SearchField* searchField() const { return search_; }
    QAbstractButton* recordButton() const;
    QAbstractButton* importButton() const;
    QMenu* importMenu() const { return importMenu_; }
    ToolbarButton* sidebarToggle() const { return toggle_; }

    // The menu of a row: "Rename", "Duplicate", a divider, "Delete"; the chosen item's signal fires.
    QMenu* makeRowMenu(const QUuid& id, QWidget* parent);

signals:
    void recordRequested();
    void importFromPhotosRequested();
    void importFromFilesRequested();
    void renameRequested(const QUuid& id);
    void duplicateRequested(const QUuid& id);
    void deleteRequested(const QUuid& id);

private:
    RecordingList* list_;
    SearchField* search_;
    QScrollArea* scroll_;
    ToolbarButton* toggle_;
    CapsuleButton* record_;
    MacButton* import_;
    QMenu* importMenu_;
};

} // namespace brisma
