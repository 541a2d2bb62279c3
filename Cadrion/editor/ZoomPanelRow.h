#pragma once

// One zoom of the zoom panel's list: "Zoom at 1:05" after the zoom icon, its amount ("180%") at the
// trailing end and a check on the selected zoom. A right click offers "Delete Zoom"; Delete or Backspace
// on the focused row deletes it as the list's own delete does. GUI thread only.

#include "Cadrion/model/CadrionProject.h"

#include <QAbstractButton>

namespace brisma {

class ZoomRow : public QAbstractButton {
    Q_OBJECT
public:
    static constexpr int kHeight = 44;

    explicit ZoomRow(QWidget* parent = nullptr);

    void setZoom(const ZoomItem& zoom, bool selected);
    const ZoomItem& zoom() const { return zoom_; }
    bool isSelectedZoom() const { return isChecked(); }
    QString title() const;
    QString amount() const;
    // A hairline on the top edge, between this row and the one above.
    void setSeparatorAbove(bool on);

    QSize sizeHint() const override { return {240, kHeight}; }

signals:
    void deleteFromMenu();
    void deleteKey();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent*) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    ZoomItem zoom_;
    bool separator_ = false;
};

} // namespace brisma
