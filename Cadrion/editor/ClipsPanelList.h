#pragma once

// The clips panel's list of clip rows, reordered by dragging a row's handle: the row lifts and follows
// the pointer, the others slide aside to show where it will land, and the drop reports one move (Escape
// puts the row back instead). The
// list only shows and reports; its owner writes the new order into the project and hands the clips back.
// GUI thread only.

#include "Cadrion/model/CadrionProject.h"

#include <QHash>
#include <QList>
#include <QWidget>

namespace brisma {

class ClipRow;

class ClipList : public QWidget {
    Q_OBJECT
public:
    explicit ClipList(QWidget* parent = nullptr);

    // Shows these clips in this order (a drag in progress ends without a move).
    void setClips(const QList<Clip>& clips);
    void setCurrent(qsizetype index);
    void setThumbnails(const QHash<QString, QList<QImage>>& thumbs);
    const QList<ClipRow*>& rows() const { return rows_; }
    // The row a drag of row `from` dropped at this local height would land on.
    int landingIndex(int from, double rowTop) const;
    bool isDragging() const { return dragged_ >= 0; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

signals:
    void rowClicked(int index);
    // The standard collection move: rows at `offset` taken out and put back before the row that stood at
    // `destination` (the end when it is the count).
    void moveRequested(int offset, int destination);

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void placeRows(bool animated);
    void slide(ClipRow* row, int y, bool animated);
    void endDrag(bool drop);
    void requestMove(int from, int to);
    int rowTopFor(int slot) const;

    QList<ClipRow*> rows_;
    int dragged_ = -1;
    int landing_ = -1;
    double grab_ = 0;     // pointer height inside the dragged row
    double dragTop_ = 0;  // where the dragged row is drawn
};

} // namespace brisma
