/*
 * Builds a row of tiles from a list of items and paints each tile through a callback into the
 * picker. The items and the tiles are parallel lists, so an index found in one is used in the
 * other. A click only emits the item's value; the highlight moves when the owner calls
 * setSelection. New pictures arrive as a whole set, and the fade value shared by all tiles decides
 * how much of the old and the new set each repaint shows.
 */
#include "Cadrion/editor/DuoTilePicker.h"

#include "Cadrion/editor/DuoThumbnails.h"
#include "Cadrion/editor/FoldableSectionTexts.h"
#include "Cadrion/editor/TileRow.h"
#include "Cadrion/kit/AppIcon.h"
#include "Cadrion/kit/AppSettings.h"
#include "Cadrion/kit/Motion.h"

#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

namespace brisma {

namespace {
constexpr double kTileWidth = 76;
constexpr double kTileHeight = 58;
constexpr double kSpacing = 8;
constexpr double kSparkles = 22;
constexpr int kFadeMs = 250;

void drawFitted(QPainter& p, const QRectF& r, const QImage& image, double opacity) {
    if (image.isNull() || opacity <= 0) return;
    // The fit uses the size in points, not pixels: a 228 × 174 image with a pixel ratio of 3
    // counts as 76 × 58 and fills a tile of that size exactly. Other shapes keep their proportions
    // and are centred.
    const QSizeF size = image.deviceIndependentSize().scaled(r.size(), Qt::KeepAspectRatio);
    const QRectF target(r.center().x() - size.width() / 2, r.center().y() - size.height() / 2, size.width(),
                        size.height());
    p.save();
    p.setOpacity(p.opacity() * opacity);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(target, image);
    p.restore();
}
} // namespace

QList<DuoTilePicker::Item> DuoTilePicker::screenItems() {
    QList<Item> items;
    for (DuoScreen screen : allCases<DuoScreen>())
        items.append({int(screen), duoScreenTitle(screen), duoScreenDescription(screen), duoThumbnailKey(screen)});
    return items;
}

QList<DuoTilePicker::Item> DuoTilePicker::poseItems() {
    QList<Item> items;
    for (DuoPose pose : allCases<DuoPose>())
        items.append({int(pose), duoPoseTitle(pose), duoPoseDescription(pose), duoThumbnailKey(pose)});
    return items;
}

DuoTilePicker::DuoTilePicker(QList<Item> items, QWidget* parent)
    : QWidget(parent), items_(std::move(items)), fadeAnimation_(new QVariantAnimation(this)) {
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    row_ = new TileRow(kTileWidth, kSpacing, this);
    box->addWidget(row_);
    for (const Item& item : items_) {
        auto* tile = new BackgroundTile(item.title, false, kTileWidth, kTileHeight,
                                        [this, item](QPainter& p, const QRectF& r) { paintPicture(p, r, item); });
        tile->setAccessibleDescription(item.description);
        tile->setToolTip(item.description);
        connect(tile, &QAbstractButton::clicked, this, [this, value = item.value] { emit chosen(value); });
        row_->addTile(tile);
        tiles_.append(tile);
    }
    fadeAnimation_->setStartValue(0.0);
    fadeAnimation_->setEndValue(1.0);
    fadeAnimation_->setDuration(kFadeMs);
    fadeAnimation_->setEasingCurve(QEasingCurve::OutCubic);
    connect(fadeAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        fade_ = v.toDouble();
        for (BackgroundTile* tile : tiles_) tile->update();
    });
    // The old set is needed only during the fade. Stopping the animation early does not emit
    // finished, so the stop in setPictures never reaches this.
    connect(fadeAnimation_, &QVariantAnimation::finished, this, [this] { fading_.clear(); });
    // The sparkles are drawn in the accent.
    connect(&AppSettings::shared(), &AppSettings::accentChanged, this, [this] {
        for (BackgroundTile* tile : tiles_) tile->update();
    });
}

// A value that no item has, such as the initial -1, leaves every tile unselected.
void DuoTilePicker::setSelection(int value) {
    if (selection_ == value) return;
    selection_ = value;
    for (int i = 0; i < items_.size(); ++i) tiles_[i]->setSelected(items_[i].value == value);
}

BackgroundTile* DuoTilePicker::tile(int value) const {
    for (int i = 0; i < items_.size(); ++i)
        if (items_[i].value == value) return tiles_[i];
    return nullptr;
}

void DuoTilePicker::setPictures(const QHash<QString, QImage>& pictures) {
    fadeAnimation_->stop();
    // The current set must be saved before it is replaced. A call in the middle of a fade starts
    // again from the set that was coming in, now at full opacity.
    fading_ = pictures_;
    pictures_ = pictures;
    if (Motion::reduceMotion() || !isVisible()) {
        fading_.clear();
        fade_ = 1;
    } else {
        fade_ = 0;
        fadeAnimation_->start();
    }
    for (BackgroundTile* tile : tiles_) tile->update();
}

void DuoTilePicker::paintPicture(QPainter& p, const QRectF& r, const Item& item) const {
    if (!item.key) {
        paintIcon(p, AppIcon::sparkles, QRectF(r.center().x() - kSparkles / 2, r.center().y() - kSparkles / 2,
                                               kSparkles, kSparkles),
                  AppSettings::shared().accentColor());
        return;
    }
    // At a fade of 0.25 the old picture is drawn at 0.75 and the new one over it at 0.25. A key
    // missing from a set gives a null image, which is skipped.
    drawFitted(p, r, fading_.value(*item.key), 1 - fade_);
    drawFitted(p, r, pictures_.value(*item.key), fade_);
}

void DuoTilePicker::showEvent(QShowEvent*) {
    // Once laid out, the selected tile is brought into view in the form that holds the picker.
    QTimer::singleShot(0, this, &DuoTilePicker::scrollToSelection);
}

void DuoTilePicker::scrollToSelection() {
    BackgroundTile* selected = tile(selection_);
    // The call comes from a timer, so the picker may have been hidden again since it was shown.
    if (!selected || !isVisible()) return;
    for (QWidget* w = parentWidget(); w; w = w->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(w)) {
            // Only the nearest enclosing scroll area is moved, with 16 points kept free above or
            // below the tile.
            area->ensureWidgetVisible(selected, 0, 16);
            return;
        }
}

} // namespace brisma
