#pragma once

// The editor's title bar: the sidebar toggle while the sidebar is hidden, the project's name, then Undo,
// Redo, Settings, Shuffle Background, Add Zoom, Inspector and Export. It re-syncs its help texts and grey
// icons from the model and only calls the model's operations. GUI thread only.

#include <QPointer>
#include <QWidget>

class QLabel;

namespace brisma {

class EditorModel;
class ToolbarButton;

class EditorToolbar : public QWidget {
    Q_OBJECT
public:
    EditorToolbar(EditorModel* model, QWidget* parent = nullptr);

    ToolbarButton* button(const QString& objectName) const;

signals:
    void exportRequested();

private:
    ToolbarButton* addButton(const QString& name, int icon, const QString& title);
    void sync();

    QPointer<EditorModel> model_;
    QLabel* title_;
    ToolbarButton* toggle_;
    ToolbarButton* undo_;
    ToolbarButton* redo_;
    ToolbarButton* inspector_;
};

} // namespace brisma
