/*
 * Shows the background tiles of one family and keeps them in step with the model. Model signals
 * lead to sync, which works out the list of choices, rebuilds the grid if that list differs and
 * then marks the chosen tile. Decoded pictures arrive separately: they are kept by path and the
 * tiles look them up when they paint, so a late picture needs only a repaint. A click edits the
 * project and nothing else; the mark moves when the model reports the change. The choices and the
 * tiles are parallel lists and must be replaced together.
 */
#include "Cadrion/editor/BackgroundChoicesView.h"

#include "Cadrion/editor/BackgroundPictures.h"
#include "Cadrion/editor/EditorModel.h"
#include "Cadrion/editor/TileRow.h"
#include "Cadrion/kit/AppSettings.h"
#include "Cadrion/kit/Icon.h"
#include "Cadrion/kit/MediaSourcePicker.h"
#include "Cadrion/kit/Palette.h"
#include "Cadrion/kit/PillPicker.h"
#include "Cadrion/kit/PlainText.h"
#include "Cadrion/kit/Shapes.h"
#include "Cadrion/kit/SwatchCache.h"
#include "Cadrion/kit/SwatchCell.h"
#include "Cadrion/model/BackgroundPresets.h"
#include "Cadrion/model/Formatting.h"
#include "Cadrion/store/FileTools.h"

#include <QCoreApplication>
#include <QPainter>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace brisma {

namespace {

QString localized(const char* text) { return QCoreApplication::translate("Editor", text); }

// A square cell holding one widget over its whole area (the choose-photo menu among the swatches).
class SquareBox : public QWidget {
public:
    SquareBox(QWidget* content, QWidget* parent = nullptr) : QWidget(parent), content_(content) {
        // The box becomes the content's parent, so the content is deleted with it.
        content_->setParent(this);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // The layout asks the size policy whether height depends on width before it uses
        // heightForWidth; without the flag the cells would not stay square.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return width; }
    QSize sizeHint() const override { return {64, 64}; }

protected:
    // There is no layout inside the box, so the content gets its size only here.
    void resizeEvent(QResizeEvent*) override { content_->setGeometry(rect()); }

private:
    QWidget* content_;
};

// The choose-photo tile's picture: the photo-library icon in the accent colour on the tile fill.
class ChoosePhotoPicture : public QWidget {
public:
    explicit ChoosePhotoPicture(QWidget* parent = nullptr) : QWidget(parent) {
        auto* box = new QVBoxLayout(this);
        box->setContentsMargins(0, 0, 0, 0);
        icon_ = new Icon(AppIcon::photoLibrary, 18, this);
        box->addWidget(icon_, 0, Qt::AlignCenter);
        tint();
        // The icon keeps the colour it was given, so a new accent has to be handed to it again.
        connect(&AppSettings::shared(), &AppSettings::accentChanged, this, [this] { tint(); });
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The tile is the largest centred square, inset by 3. In an area of 80 by 64 the side is
        // 64, the square starts at x 8, and the fill covers 58 by 58 from (11, 3).
        const double side = std::min(width(), height());
        const QRectF square((width() - side) / 2, (height() - side) / 2, side, side);
        p.fillPath(continuousRoundedRect(square.adjusted(3, 3, -3, -3), 10), Palette::fill(Palette::isDark(this)));
    }

private:
    void tint() { icon_->setColor(AppSettings::shared().accentColor()); }
    Icon* icon_;
};

// Fills the square with the picture, keeping its proportions; the tile fill while there is none.
void drawFilling(QPainter& p, const QRectF& r, const QImage& image, bool dark) {
    if (image.isNull()) {
        p.fillRect(r, Palette::fill(dark));
        return;
    }
    // imageContent returns a painting function, which is called right away with this painter and
    // rectangle.
    SwatchCell::imageContent(image)(p, r);
}

// An id that matches no preset gives a null image, which drawImage paints as nothing.
QImage gradientSwatch(const QString& id) {
    for (const BackgroundStyle& style : BackgroundStyle::presets())
        if (style.id == id) return SwatchCache::swatchImage(style);
    return {};
}

} // namespace

BackgroundChoicesView::BackgroundChoicesView(EditorModel* model, QWidget* parent)
    : QWidget(parent), model_(model) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(12);
    QList<PillPicker::Option> options;
    // The segments carry the enum value as an int, which the selection slot casts back, so the
    // order here affects only the display.
    for (BackgroundKind kind : {BackgroundKind::photos, BackgroundKind::gradients, BackgroundKind::colors})
        options.append({QVariant::fromValue(int(kind)), rawValue(kind)});
    // The current family goes in before the slot is connected, so building the picker writes
    // nothing to the model.
    kinds_ = new PillPicker(QVariant::fromValue(int(model->backgroundKind())), options, this);
    kinds_->setAccessibleName(localized("Background"));
    column->addWidget(kinds_);
    grid_ = TileRow::fixedColumns(6, 4, 4, this);
    column->addWidget(grid_);

    // Only a segment the user picks changes the family; the model's own changes arrive through sync.
    connect(kinds_, &PillPicker::selectionChanged, this, [this](const QVariant& value) {
        if (model_) model_->setBackgroundKind(static_cast<BackgroundKind>(value.toInt()));
    });
    connect(model, &EditorModel::projectChanged, this, &BackgroundChoicesView::sync);
    connect(model, &EditorModel::backgroundKindChanged, this, &BackgroundChoicesView::sync);
    connect(&BackgroundPictures::shared(), &BackgroundPictures::changed, this,
            &BackgroundChoicesView::pictureChanged);
    // Comes last because sync uses both the picker and the grid. With built_ still false it lists
    // the folder and builds the tiles whatever the family is.
    sync();
}

void BackgroundChoicesView::sync() {
    if (!model_) return;
    const BackgroundKind kind = model_->backgroundKind();
    {
        // Without the blocker the selection set here would come back through selectionChanged as
        // if the user had picked it.
        const QSignalBlocker quiet(kinds_);
        kinds_->setSelection(QVariant::fromValue(int(kind)));
    }
    const CadrionProject& project = model_->project();
    // The folder is listed again only when the background changed: a photo import changes it.
    if (!built_ || project.background != backgroundSeen_) {
        backgroundSeen_ = project.background;
        userPhoto_ = userPhotoFile(project, model_->projectFolder());
    }
    // The user's tile is left out until its picture is ready. When the decoder reports that path,
    // pictureChanged runs sync again, the list gains one choice and the grid is rebuilt.
    std::optional<QString> shownPhoto;
    if (kind == BackgroundKind::photos && userPhoto_) {
        const QString path = files::childPath(model_->projectFolder(), *userPhoto_);
        if (BackgroundPictures::shared().picture(path).state == BackgroundPictures::State::ready) shownPhoto = userPhoto_;
    }
    QList<BackgroundChoice> choices = backgroundChoices(kind, shownPhoto);
    // Picking another gradient leaves family and list equal, so the tiles stay and only the marks
    // below change. An imported photo under a new file name alters the choice's strings and forces
    // a rebuild. built_ covers the first run, when the initial members could equal the computed
    // ones.
    if (!built_ || kind != shownKind_ || choices != choices_) {
        shownKind_ = kind;
        choices_ = std::move(choices);
        rebuild();
        built_ = true;
    }
    // Runs after a rebuild as well, since makeTile does not mark the chosen tile.
    for (qsizetype i = 0; i < choices_.size(); ++i) tiles_[i]->setSelected(isChosen(choices_[i], project.background));
}

void BackgroundChoicesView::rebuild() {
    // The tile list and the picker pointer are dropped along with the grid's content, so neither
    // refers to a tile of the previous build.
    grid_->clear();
    tiles_.clear();
    picker_ = nullptr;
    // This tile goes into the grid but not into tiles_, which keeps tiles_[i] paired with
    // choices_[i]. In the photos family the first choice is therefore the second tile of the grid.
    if (shownKind_ == BackgroundKind::photos) grid_->addTile(makeChoosePhotoTile());
    for (const BackgroundChoice& choice : choices_) {
        SwatchCell* tile = makeTile(choice);
        tiles_.append(tile);
        grid_->addTile(tile);
    }
    // Pictures decoded earlier are fetched now, without waiting for another change signal.
    refreshPictures();
}

// An empty result means the tile has no picture file, as for gradients and colours. The source is
// read by kind: a file name within the project folder for the user's photo, a preset name for the
// presets.
QString BackgroundChoicesView::picturePath(const BackgroundChoice& choice) const {
    switch (choice.picture) {
    case BackgroundChoice::Picture::userPhoto:
        return model_ ? files::childPath(model_->projectFolder(), choice.source) : QString();
    case BackgroundChoice::Picture::preset: return PhotoPreset::imagePath(choice.source);
    case BackgroundChoice::Picture::gradient:
    case BackgroundChoice::Picture::color: break;
    }
    return {};
}

void BackgroundChoicesView::refreshPictures() {
    for (qsizetype i = 0; i < choices_.size(); ++i) {
        const QString path = picturePath(choices_[i]);
        if (path.isEmpty()) continue;
        const BackgroundPictures::Picture picture = BackgroundPictures::shared().picture(path);
        // A picture that is not ready is skipped, so an image already held for that path stays on
        // show.
        if (picture.state != BackgroundPictures::State::ready) continue;
        // The key must be the same path that makeTile captured, as the tile finds its image by it.
        pictures_.insert(path, picture.image);
        tiles_[i]->update();
    }
}

void BackgroundChoicesView::pictureChanged(const QString& path) {
    if (!model_) return;
    // Only the user's photo can change the list of tiles, so only its path needs a sync. The
    // refresh below still has to follow, because sync leaves the pictures alone when it does not
    // rebuild.
    if (userPhoto_ && path == files::childPath(model_->projectFolder(), *userPhoto_)) sync();
    refreshPictures();
}

QWidget* BackgroundChoicesView::makeChoosePhotoTile() {
    auto* picture = new ChoosePhotoPicture;
    // The callbacks hold a guarded pointer, as the model may be gone by the time a file is chosen.
    // They differ in the last argument: true for the copy the picker hands over, false for a
    // library photo.
    QPointer<EditorModel> model = model_;
    picker_ = new MediaSourcePicker(
        MediaSourcePicker::Kind::image,
        [model](const QUrl& copy) {
            if (model) model->importBackgroundFile(copy.toLocalFile(), true);
        },
        picture);
    // A library photo is the user's own file: read, never moved.
    connect(picker_, &MediaSourcePicker::photosItemChanged, this, [model](const QUrl& item) {
        if (model && item.isLocalFile()) model->importBackgroundFile(item.toLocalFile(), false);
    });
    picker_->setAccessibleName(localized("Choose a photo from Photos or Files"));
    picker_->setToolTip(plainToolTip(localized("Your own photo, from Photos or Files")));
    // The picker has no height-for-width rule of its own here; the box gives it the square shape
    // of its neighbours and becomes its parent.
    return new SquareBox(picker_);
}

SwatchCell* BackgroundChoicesView::makeTile(const BackgroundChoice& choice) {
    SwatchCell::Content content;
    switch (choice.picture) {
    case BackgroundChoice::Picture::userPhoto:
    case BackgroundChoice::Picture::preset:
        // The path is captured, not the image: the lookup happens at each paint, so the tile shows
        // the plain fill until refreshPictures stores the picture and calls update.
        content = [this, path = picturePath(choice)](QPainter& p, const QRectF& r) {
            drawFilling(p, r, pictures_.value(path), Palette::isDark(this));
        };
        break;
    case BackgroundChoice::Picture::gradient: {
        // The swatch is looked up once per tile and captured by value; painting only scales it to
        // the tile, hence the smooth transform.
        const QImage swatch = gradientSwatch(choice.source);
        content = [swatch](QPainter& p, const QRectF& r) {
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.drawImage(r, swatch);
        };
        break;
    }
    case BackgroundChoice::Picture::color:
        content = [color = colorFromHex(choice.source)](QPainter& p, const QRectF& r) { p.fillRect(r, color); };
        break;
    }
    auto* tile = new SwatchCell(false, choice.label, std::move(content));
    tile->setToolTip(choice.tooltip.isEmpty() ? QString() : plainToolTip(choice.tooltip));
    QPointer<EditorModel> model = model_;
    // The string is copied into the slot because the choice belongs to choices_, which sync may
    // replace. The tile does not mark itself: the edit comes back as projectChanged and sync sets
    // the marks.
    connect(tile, &QAbstractButton::clicked, this, [model, background = choice.background] {
        if (model) model->edit([&](CadrionProject& p) { p.background = background; });
    });
    return tile;
}

} // namespace brisma
