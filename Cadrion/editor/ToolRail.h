#pragma once

// The inspector's row of tool buttons, one per editor tool in order: icon over title, the selected one in
// the accent colour on a tinted rounded fill. A tap asks the model for the tool; the rail follows the
// model's tool and the accent setting. GUI thread only.

#include "Cadrion/actions/EditorTool.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

namespace brisma {

class EditorModel;

class ToolButton : public QAbstractButton {
    Q_OBJECT
public:
    ToolButton(EditorTool tool, QWidget* parent = nullptr);
    EditorTool tool() const { return tool_; }
    QSize sizeHint() const override { return {60, 48}; }
    QSize minimumSizeHint() const override { return {44, 48}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    EditorTool tool_;
};

QString toolTitle(EditorTool tool);

class ToolRail : public QWidget {
    Q_OBJECT
public:
    explicit ToolRail(EditorModel* model, QWidget* parent = nullptr);
    ToolButton* button(EditorTool tool) const;

private:
    void sync();

    QPointer<EditorModel> model_;
    QList<ToolButton*> buttons_;
};

} // namespace brisma
