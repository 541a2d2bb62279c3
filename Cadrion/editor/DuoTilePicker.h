#pragma once

// The foldable's screen and pose pickers: one tile per choice in a TileRow (76-point columns, 8 apart),
// each showing its rendered picture, or the sparkles for Auto, which has none. The picker shows what it
// is given: the selection (set without a signal) and the pictures, replaced as a whole with a quarter-
// second cross-fade; a tile without a picture yet shows the plain fill. A click reports its choice.
// GUI thread only.

#include "Cadrion/model/Enumerations.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QWidget>

#include <optional>

class QVariantAnimation;

namespace brisma {

class BackgroundTile;
class TileRow;

class DuoTilePicker : public QWidget {
    Q_OBJECT
public:
    struct Item {
        int value = 0;
        QString title;
        QString description;
        std::optional<QString> key; // of its picture; none for a tile that shows the sparkles
    };
    static QList<Item> screenItems();
    static QList<Item> poseItems();

    explicit DuoTilePicker(QList<Item> items, QWidget* parent = nullptr);

    int selection() const { return selection_; }
    void setSelection(int value);
    void setPictures(const QHash<QString, QImage>& pictures);
    const QHash<QString, QImage>& pictures() const { return pictures_; }

    TileRow* row() const { return row_; }
    BackgroundTile* tile(int value) const;

signals:
    void chosen(int value);

protected:
    void showEvent(QShowEvent*) override;

private:
    void paintPicture(QPainter& p, const QRectF& r, const Item& item) const;
    void scrollToSelection();

    QList<Item> items_;
    TileRow* row_;
    QList<BackgroundTile*> tiles_;
    int selection_ = -1;
    QHash<QString, QImage> pictures_;
    QHash<QString, QImage> fading_; // the set being replaced, drawn under the new one while it fades in
    double fade_ = 1;
    QVariantAnimation* fadeAnimation_;
};

} // namespace brisma
