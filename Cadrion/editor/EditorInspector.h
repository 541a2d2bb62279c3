#pragma once

// The inspector column's content: the tool rail, a hairline and the active tool's panel in a scrolling
// form. A change of tool builds a new panel scrolled to its top, so no row state or scroll position
// carries over from another tool. GUI thread only.

#include <QPointer>
#include <QWidget>

class QScrollArea;

namespace brisma {

class EditorModel;
class ToolRail;

class EditorInspector : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMinimumWidth = 320;
    static constexpr int kIdealWidth = 360;
    static constexpr int kMaximumWidth = 460;

    explicit EditorInspector(EditorModel* model, QWidget* parent = nullptr);

    ToolRail* rail() const { return rail_; }
    QScrollArea* form() const { return form_; }
    // The panel of the current tool (replaced at each change of tool).
    QWidget* panel() const;

private:
    void rebuildPanel();

    QPointer<EditorModel> model_;
    ToolRail* rail_;
    QScrollArea* form_;
};

} // namespace brisma
