#pragma once

#include "Cadrion/actions/EditorCommands.h"

#include <QHash>
#include <QKeySequence>
#include <QObject>
#include <QString>
#include <functional>

class QAction;
class QMenu;
class QMenuBar;

namespace brisma {

class MacActions;
class MacUpdates;
class FocusedEditor;
class IPhoneRecorder;

// The menu bar: File (record, import, export, quit), Edit (undo, redo, delete zoom, settings), Playback,
// View (the inspector) and Help (welcome, help, update check, about). Items that act on the open
// recording follow the focused editor's commands and are disabled without an editor; their state is
// worked out again whenever what it depends on changes, so a disabled item's shortcut does nothing.
class BrismaCommands : public QObject {
    Q_OBJECT
public:
    BrismaCommands(QMenuBar* bar, MacActions& actions, MacUpdates& updates, FocusedEditor& editor,
                   IPhoneRecorder& recorder, QObject* parent = nullptr);

    // The item of that title ("Undo", "Export…"); nullptr when there is none.
    QAction* action(const QString& title) const { return actions_.value(title); }
    QStringList menuTitles() const;
    // Brings every item's enabled state up to date.
    void refresh();

private:
    using EditorFlag = std::function<bool(const EditorCommands&)>;
    using EditorRun = std::function<void(const EditorCommands&)>;
    QAction* add(QMenu* menu, const QString& title, const QKeySequence& shortcut, std::function<void()> run);
    QAction* addEditor(QMenu* menu, const QString& title, const QKeySequence& shortcut, EditorFlag enabled,
                       EditorRun run);

    QMenuBar* bar_;
    MacActions& hub_;
    MacUpdates& updates_;
    FocusedEditor& editor_;
    IPhoneRecorder& recorder_;
    QHash<QString, QAction*> actions_;
    QList<QPair<QAction*, EditorFlag>> editorItems_;
};

} // namespace brisma
