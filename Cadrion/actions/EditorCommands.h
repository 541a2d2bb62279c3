#pragma once

#include <QObject>
#include <QPointer>
#include <functional>
#include <optional>

namespace brisma {

// What the menus may ask of the editor shown in the window: its enablement flags and its actions. The
// editor publishes a new value whenever one of them changes.
struct EditorCommands {
    bool canUndo = false;
    bool canRedo = false;
    std::function<void()> undo;
    std::function<void()> redo;
    std::function<void()> togglePlay;
    std::function<void()> addZoom;
    bool canDelete = false;
    std::function<void()> deleteZoom;
    std::function<void()> toggleInspector;
    std::function<void()> exportVideo;
};

// The editor commands of the window's focused editor: set by the editor while it is shown, cleared when
// it goes. GUI thread only.
class FocusedEditor : public QObject {
    Q_OBJECT
public:
    static FocusedEditor& shared();

    const std::optional<EditorCommands>& commands() const { return commands_; }
    // `owner` is the editor; the value is cleared when it is destroyed.
    void publish(QObject* owner, const EditorCommands& commands);
    // Clears the value when `owner` published it.
    void withdraw(QObject* owner);

signals:
    void changed();

private:
    std::optional<EditorCommands> commands_;
    QPointer<QObject> owner_;
    QMetaObject::Connection ownerGone_;
};

} // namespace brisma
