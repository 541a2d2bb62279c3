/*
 * Fills the menu bar and keeps the items' enabled state in step with the focused editor and the
 * updater. Plain items go through add and call the hub, the recorder, the updater or the URL
 * opener. Editor items go through addEditor, which pairs the action with a test that refresh runs
 * against the editor's current commands. The collaborators are held by reference, so they must
 * outlive this object.
 */
#include "Cadrion/shell/BrismaCommands.h"

#include "Cadrion/actions/MacActions.h"
#include "Cadrion/kit/WebLink.h"
#include "Cadrion/recorder/IPhoneRecorder.h"
#include "Cadrion/shell/UrlOpener.h"
#include "Cadrion/updates/MacUpdates.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>

namespace brisma {

BrismaCommands::BrismaCommands(QMenuBar* bar, MacActions& actions, MacUpdates& updates, FocusedEditor& editor,
                               IPhoneRecorder& recorder, QObject* parent)
    : QObject(parent), bar_(bar), hub_(actions), updates_(updates), editor_(editor), recorder_(recorder) {
    using Source = MacActions::ImportSource;

    QMenu* file = bar->addMenu(QStringLiteral("&File"));
    add(file, QStringLiteral("Record iPhone…"), QKeySequence(Qt::CTRL | Qt::Key_N),
        [this] { recorder_.setPresented(true); });
    add(file, QStringLiteral("Import Video…"), QKeySequence(Qt::CTRL | Qt::Key_I),
        [this] { hub_.requestImport(Source::files); });
    add(file, QStringLiteral("Import from Photos…"), QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_I),
        [this] { hub_.requestImport(Source::photos); });
    file->addSeparator();
    // The test ignores the commands and returns true, so this item is enabled whenever an editor
    // has published any.
    addEditor(
        file, QStringLiteral("Export…"), QKeySequence(Qt::CTRL | Qt::Key_E),
        [](const EditorCommands&) { return true; },
        [](const EditorCommands& e) {
            // A callback may be unset; the item then does nothing instead of calling an empty
            // function. The other editor items check theirs in the same way.
            if (e.exportVideo) e.exportVideo();
        });
    file->addSeparator();
    // Sends a close event to the windows in turn, so a window that refuses its event stays open
    // and ends the round.
    add(file, QStringLiteral("Quit"), QKeySequence(Qt::CTRL | Qt::Key_Q),
        [] { QApplication::closeAllWindows(); });

    QMenu* edit = bar->addMenu(QStringLiteral("&Edit"));
    addEditor(
        edit, QStringLiteral("Undo"), QKeySequence(Qt::CTRL | Qt::Key_Z),
        [](const EditorCommands& e) { return e.canUndo; },
        [](const EditorCommands& e) {
            if (e.undo) e.undo();
        });
    addEditor(
        edit, QStringLiteral("Redo"), QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_Z),
        [](const EditorCommands& e) { return e.canRedo; },
        [](const EditorCommands& e) {
            if (e.redo) e.redo();
        });
    edit->addSeparator();
    // An unmodified key: while the item is disabled, Delete is not taken as a shortcut and goes to
    // the focused widget.
    addEditor(
        edit, QStringLiteral("Delete Zoom"), QKeySequence(Qt::Key_Delete),
        [](const EditorCommands& e) { return e.canDelete; },
        [](const EditorCommands& e) {
            if (e.deleteZoom) e.deleteZoom();
        });
    edit->addSeparator();
    add(edit, QStringLiteral("Settings…"), QKeySequence(Qt::CTRL | Qt::Key_Comma),
        [this] { hub_.setShowSettings(true); });

    QMenu* playback = bar->addMenu(QStringLiteral("&Playback"));
    addEditor(
        playback, QStringLiteral("Play / Pause"), QKeySequence(Qt::Key_Space),
        [](const EditorCommands&) { return true; },
        [](const EditorCommands& e) {
            if (e.togglePlay) e.togglePlay();
        });
    playback->addSeparator();
    addEditor(
        playback, QStringLiteral("Add Zoom"), QKeySequence(Qt::ALT | Qt::CTRL | Qt::Key_Z),
        [](const EditorCommands&) { return true; },
        [](const EditorCommands& e) {
            if (e.addZoom) e.addZoom();
        });

    QMenu* view = bar->addMenu(QStringLiteral("&View"));
    addEditor(
        view, QStringLiteral("Show or Hide Inspector"), QKeySequence(Qt::ALT | Qt::CTRL | Qt::Key_I),
        [](const EditorCommands&) { return true; },
        [](const EditorCommands& e) {
            if (e.toggleInspector) e.toggleInspector();
        });

    QMenu* help = bar->addMenu(QStringLiteral("&Help"));
    add(help, QStringLiteral("Welcome to Brisma"), {}, [this] { hub_.setShowWelcome(true); });
    help->addSeparator();
    add(help, QStringLiteral("Brisma Help"), {}, [] { UrlOpener::open(WebLink::support()); });
    help->addSeparator();
    add(help, QStringLiteral("Check for Updates…"), {}, [this] {
        // Set before the check starts, so whatever reacts to the check's first change of stage
        // already finds the flag.
        updates_.setShowingManualCheck(true);
        updates_.checkForUpdates();
    });
    add(help, QStringLiteral("About Brisma"), {}, [this] { hub_.setShowAbout(true); });

    // Opening a menu refreshes the items as well, but a shortcut works without any menu being
    // opened, so the signals below are needed to keep the state right in between. The direct call
    // at the end sets the first state.
    for (QMenu* menu : {file, edit, playback, view, help})
        connect(menu, &QMenu::aboutToShow, this, &BrismaCommands::refresh);
    connect(&editor_, &FocusedEditor::changed, this, &BrismaCommands::refresh);
    connect(&updates_, &MacUpdates::stageChanged, this, &BrismaCommands::refresh);
    connect(&updates_, &MacUpdates::busyChanged, this, &BrismaCommands::refresh);
    refresh();
}

// Makes the action, wires it and files it under its title. The title is the key for action() and
// refresh, so it must be unique across all the menus: a second item of the same title would take
// the first one's place in the table, though both would stay in their menus.
QAction* BrismaCommands::add(QMenu* menu, const QString& title, const QKeySequence& shortcut,
                             std::function<void()> run) {
    QAction* action = menu->addAction(title);
    action->setShortcut(shortcut);
    action->setShortcutContext(Qt::WindowShortcut);
    connect(action, &QAction::triggered, this, [run = std::move(run)] { run(); });
    actions_.insert(title, action);
    return action;
}

// Adds an item whose run needs the editor's commands. The test is only stored here; the action
// keeps its default enabled state until refresh next runs, which the constructor does after adding
// the last item.
QAction* BrismaCommands::addEditor(QMenu* menu, const QString& title, const QKeySequence& shortcut,
                                   EditorFlag enabled, EditorRun run) {
    QAction* action = add(menu, title, shortcut, [this, run = std::move(run)] {
        // Read at the moment of the choice: the editor may have gone since the menu was built. Run on a
        // copy: the command may publish the editor's new commands while it runs.
        if (const std::optional<EditorCommands> commands = editor_.commands()) run(*commands);
    });
    editorItems_.append({action, std::move(enabled)});
    return action;
}

void BrismaCommands::refresh() {
    const std::optional<EditorCommands>& commands = editor_.commands();
    // The commands are tested first, so an empty optional is not dereferenced; without an editor
    // every item in this list is disabled.
    for (const auto& [action, enabled] : std::as_const(editorItems_))
        action->setEnabled(commands && enabled(*commands));
    // Found by title, so this text must match the one given to add, ellipsis character included.
    // With a mismatch the lookup gives nullptr and the item would stay enabled during a check.
    if (QAction* check = actions_.value(QStringLiteral("Check for Updates…")))
        check->setEnabled(!updates_.isBusyStage() && !updates_.isBusy());
}

QStringList BrismaCommands::menuTitles() const {
    QStringList titles;
    // The ampersand only marks the mnemonic: "&File" is returned as "File".
    for (QAction* a : bar_->actions())
        titles << a->text().remove(u'&');
    return titles;
}

} // namespace brisma
