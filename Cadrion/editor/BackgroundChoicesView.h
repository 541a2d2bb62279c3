#pragma once

// The first section of the background panel: the Photos / Gradients / Colors segments over a grid of six
// square tiles a row. The photos start with the choose-photo tile (a menu of "From Photos…" and "From
// Files…"), then "Your Photo" once the stored photo has decoded, then the presets; their pictures come
// from BackgroundPictures, so nothing is decoded here. A tile click writes the background string (one
// commit); the segments change only the family shown. Follows the model: the tiles are rebuilt only when
// the family or the list of tiles changes, otherwise only the selection moves. GUI thread only.

#include "Cadrion/editor/BackgroundChoices.h"

#include <QHash>
#include <QImage>
#include <QPointer>
#include <QWidget>

namespace brisma {

class EditorModel;
class MediaSourcePicker;
class PillPicker;
class SwatchCell;
class TileRow;

class BackgroundChoicesView : public QWidget {
    Q_OBJECT
public:
    explicit BackgroundChoicesView(EditorModel* model, QWidget* parent = nullptr);

    PillPicker* kindPicker() const { return kinds_; }
    TileRow* grid() const { return grid_; }
    // Null outside the photos family.
    MediaSourcePicker* photoPicker() const { return picker_; }
    const QList<BackgroundChoice>& choices() const { return choices_; }
    // The tile of choices()[i].
    QList<SwatchCell*> tiles() const { return tiles_; }

private:
    void sync();
    void rebuild();
    void refreshPictures();
    QString picturePath(const BackgroundChoice& choice) const;
    QWidget* makeChoosePhotoTile();
    SwatchCell* makeTile(const BackgroundChoice& choice);
    void pictureChanged(const QString& path);

    QPointer<EditorModel> model_;
    PillPicker* kinds_;
    TileRow* grid_;
    MediaSourcePicker* picker_ = nullptr;
    BackgroundKind shownKind_ = BackgroundKind::photos;
    QList<BackgroundChoice> choices_;
    QList<SwatchCell*> tiles_;
    QHash<QString, QImage> pictures_; // by picture path
    QString backgroundSeen_;          // the user's photo is looked for again only when this changes
    std::optional<QString> userPhoto_;
    bool built_ = false;
};

} // namespace brisma
