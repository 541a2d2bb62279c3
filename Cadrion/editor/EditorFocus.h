#pragma once

// Ties an editor model to the process-wide hubs for as long as its editor is on screen: publishes the
// model's menu commands as the focused editor's (again whenever undo, redo or the zoom selection change)
// and shows the tool the automation driver asks for. Withdraws when it goes. GUI thread only.

#include <QObject>
#include <QPointer>

namespace brisma {

class EditorModel;
class FocusedEditor;
class UIDriver;

class EditorFocus : public QObject {
    Q_OBJECT
public:
    EditorFocus(EditorModel& model, FocusedEditor& focused, UIDriver& driver, QObject* parent = nullptr);
    ~EditorFocus() override;

private:
    void publish();
    void followDriver();

    QPointer<EditorModel> model_;
    FocusedEditor& focused_;
    UIDriver& driver_;
};

} // namespace brisma
