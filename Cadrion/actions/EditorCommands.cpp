/*
 * Holds one editor's commands at a time: publishing replaces them, and the owner's withdrawal or
 * destruction clears them.
 */
#include "Cadrion/actions/EditorCommands.h"

namespace brisma {

FocusedEditor& FocusedEditor::shared() {
    static FocusedEditor* instance = new FocusedEditor;
    return *instance;
}

void FocusedEditor::publish(QObject* owner, const EditorCommands& commands) {
    if (owner_ != owner) {
        disconnect(ownerGone_);
        owner_ = owner;
        ownerGone_ = connect(owner, &QObject::destroyed, this, [this, owner] { withdraw(owner); });
    }
    commands_ = commands;
    emit changed();
}

void FocusedEditor::withdraw(QObject* owner) {
    // QPointer already reads null when destroyed is emitted, so a null owner_ must pass here for
    // the commands to be cleared.
    if (owner_ != owner && owner_) return;
    disconnect(ownerGone_);
    owner_ = nullptr;
    if (!commands_) return;
    commands_.reset();
    emit changed();
}

} // namespace brisma
