#pragma once

// Picture tiles with a title under each. TileRow lays its tiles out in as many equal columns of at least
// `tileWidth` as fit, wrapping to new rows `spacing` + 4 apart (or in a fixed number of columns whose
// tiles fill them: the panels' swatch grids); BackgroundTile is one selectable tile:
// the picture clipped to radius 12 with a hairline, 3 points inside a radius-15 ring in the accent colour
// while selected, and the title under it (semibold and primary while selected). The pickers built from
// them own the selection; a click only reports itself. GUI thread only.

#include "Cadrion/kit/PressScaleStyle.h"

#include <QAbstractButton>
#include <QWidget>

#include <functional>

class QPainter;

namespace brisma {

class TileRow : public QWidget {
    Q_OBJECT
public:
    TileRow(double tileWidth, double spacing, QWidget* parent = nullptr);
    // A grid of exactly `columns` equal columns `spacing` apart and rows `rowSpacing` apart, each tile as
    // wide as its column and as tall as its height for that width (the panels' square swatches).
    static TileRow* fixedColumns(int columns, double spacing, double rowSpacing, QWidget* parent = nullptr);

    void addTile(QWidget* tile);
    // Removes and deletes every tile (a picker replacing its tiles whole).
    void clear();
    QList<QWidget*> tiles() const { return tiles_; }

    int columnsFor(int width) const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void resizeEvent(QResizeEvent*) override;

private:
    // Places the tiles for a width; returns the height they take.
    int arrange(int width, bool move);
    QSize tileSize(const QWidget* tile, double cell) const;

    double tileWidth_;
    double spacing_;
    int fixedColumns_ = 0; // 0: as many as fit
    double rowSpacing_;
    QList<QWidget*> tiles_;
};

class BackgroundTile : public QAbstractButton {
    Q_OBJECT
public:
    using Content = std::function<void(QPainter&, const QRectF&)>;

    BackgroundTile(const QString& title, bool selected, double width, double height, Content content,
                   QWidget* parent = nullptr);

    QString title() const { return text(); }
    bool selected() const { return isChecked(); }
    void setSelected(bool selected) { setChecked(selected); }
    void setContent(Content content);
    // The picture's rectangle (inside the ring), in widget coordinates.
    QRectF pictureRect() const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void nextCheckState() override {} // the picker decides what is selected

private:
    double pictureWidth_;
    double pictureHeight_;
    Content content_;
    PressScaleStyle press_;
};

} // namespace brisma
