#pragma once

#include <QWidget>

namespace brisma {

// A panel: the content on the canvas colour in a radius-18 continuous rounded rectangle, with an outer
// margin of 10 points on the given edges only.
class MacPanel : public QWidget {
    Q_OBJECT
public:
    MacPanel(QWidget* content, Qt::Edges edges, QWidget* parent = nullptr);
    Qt::Edges edges() const { return edges_; }
    // The panel's own rectangle inside the outer margin.
    QRectF panelRect() const;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Qt::Edges edges_;
};

MacPanel* macPanel(QWidget* content, Qt::Edges edges);
// Lays the window background colour behind the widget, edge to edge.
void macWindowBackground(QWidget* widget);

} // namespace brisma
