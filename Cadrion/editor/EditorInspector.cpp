#include "Cadrion/editor/EditorInspector.h"

#include "Cadrion/editor/EditorModel.h"
#include "Cadrion/editor/ToolPanels.h"
#include "Cadrion/editor/ToolRail.h"
#include "Cadrion/kit/Palette.h"

#include <QFrame>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

namespace brisma {

namespace {

// A hairline in the separator colour of the scheme in force.
class Hairline : public QWidget {
public:
    Hairline() { setFixedHeight(1); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), Palette::separator(Palette::isDark(this)));
    }
};

} // namespace

EditorInspector::EditorInspector(EditorModel* model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName(QStringLiteral("editorInspector"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    rail_ = new ToolRail(model, this);
    column->addWidget(rail_);
    column->addWidget(new Hairline);
    form_ = new QScrollArea(this);
    form_->setObjectName(QStringLiteral("toolForm"));
    form_->setFrameShape(QFrame::NoFrame);
    form_->setWidgetResizable(true);
    form_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    form_->viewport()->setAutoFillBackground(false);
    column->addWidget(form_, 1);
    connect(model, &EditorModel::toolChanged, this, &EditorInspector::rebuildPanel);
    rebuildPanel();
}

QWidget* EditorInspector::panel() const {
    return form_->widget();
}

void EditorInspector::rebuildPanel() {
    if (!model_) return;
    QWidget* panel = makeToolPanel(model_->tool(), model_);
    panel->setObjectName(QStringLiteral("panel.") + rawValue(model_->tool()));
    // The old panel goes with its scroll position; the new one starts at the top.
    delete form_->takeWidget();
    form_->setWidget(panel);
    // The scroll area fills its widget by default; the panel's colour must show through.
    panel->setAutoFillBackground(false);
    form_->verticalScrollBar()->setValue(0);
}

} // namespace brisma
