/*
 * Lays tiles out in a wrapping grid whose height follows from its width, and paints a selectable
 * picture tile. The grid measures and places through the same routine, arrange: the size hints and
 * heightForWidth call it without moving anything, addTile and resizeEvent with moving, so the
 * height reported and the layout made agree. The picture tile derives its ring and title from
 * pictureRect, and its checked state changes only from outside because nextCheckState does
 * nothing.
 */
#include "Cadrion/editor/TileRow.h"

#include "Cadrion/kit/AppSettings.h"
#include "Cadrion/kit/FocusRing.h"
#include "Cadrion/kit/Palette.h"
#include "Cadrion/kit/PlainText.h"
#include "Cadrion/kit/Shapes.h"
#include "Cadrion/kit/SwatchCell.h"
#include "Cadrion/kit/Typography.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace brisma {

namespace {
constexpr double kRing = 3;       // picture to ring
constexpr double kTitleGap = 6;   // ring to title
constexpr double kVerticalPad = 2;

QFont titleFont(bool selected) {
    return kitFont(TextStyle::caption, selected ? QFont::DemiBold : QFont::Normal);
}
} // namespace

TileRow::TileRow(double tileWidth, double spacing, QWidget* parent)
    : QWidget(parent), tileWidth_(tileWidth), spacing_(spacing), rowSpacing_(spacing + 4) {
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

TileRow* TileRow::fixedColumns(int columns, double spacing, double rowSpacing, QWidget* parent) {
    // The tile width of 10 does not set the columns' width, which arrange takes from the row. It
    // counts only in minimumSizeHint: 6 columns 8 apart need 6 * 10 + 5 * 8 = 100.
    auto* row = new TileRow(10, spacing, parent);
    // At least 1, because 0 means as many columns as fit.
    row->fixedColumns_ = std::max(1, columns);
    row->rowSpacing_ = rowSpacing;
    return row;
}

void TileRow::addTile(QWidget* tile) {
    tile->setParent(this);
    tiles_.append(tile);
    // A child added to a parent that is already visible stays hidden until it is shown.
    tile->show();
    updateGeometry();
    // A resize event comes only if the row's size changes, so the new tile is placed now.
    arrange(width(), true);
}

void TileRow::clear() {
    // Later, not now: the tile being clicked may be the one whose click replaced the tiles.
    for (QWidget* tile : tiles_) {
        tile->hide();
        tile->deleteLater();
    }
    // The widgets live on until the event loop deletes them, but from here on neither the layout
    // nor the hints count them.
    tiles_.clear();
    updateGeometry();
}

int TileRow::columnsFor(int width) const {
    if (fixedColumns_ > 0) return fixedColumns_;
    // n columns take n tile widths and n - 1 gaps, so one gap is added to the width before
    // dividing. Width 320 with tiles of 70 and gaps of 10 gives 330 / 80 = 4.125, so 4 columns. A
    // row narrower than one tile still gets one.
    return std::max(1, static_cast<int>(std::floor((width + spacing_) / (tileWidth_ + spacing_))));
}

int TileRow::heightForWidth(int width) const {
    // With move false, arrange touches neither the tiles nor the row, so the cast keeps the
    // promise of const.
    return const_cast<TileRow*>(this)->arrange(width, false);
}

QSize TileRow::sizeHint() const {
    if (fixedColumns_ > 0) return {280, heightForWidth(280)};
    // Three tiles and the two gaps between them: 230 for tiles of 70 with gaps of 10.
    const int w = static_cast<int>(std::ceil(3 * tileWidth_ + 2 * spacing_));
    return {w, heightForWidth(w)};
}

QSize TileRow::minimumSizeHint() const {
    if (fixedColumns_ > 0) {
        const int w = static_cast<int>(std::ceil(fixedColumns_ * tileWidth_ + (fixedColumns_ - 1) * spacing_));
        return {w, heightForWidth(w)};
    }
    const int w = static_cast<int>(std::ceil(tileWidth_));
    return {w, heightForWidth(w)};
}

void TileRow::resizeEvent(QResizeEvent*) {
    arrange(width(), true);
}

QSize TileRow::tileSize(const QWidget* tile, double cell) const {
    // With as many columns as fit, a tile keeps its own size; only a fixed grid stretches it to
    // the column.
    if (fixedColumns_ == 0) return tile->sizeHint();
    // Whole pixels, so a row of squares stays square and the last column ends at the edge.
    const int w = std::max(1, static_cast<int>(std::floor(cell)));
    return {w, tile->hasHeightForWidth() ? tile->heightForWidth(w) : tile->sizeHint().height()};
}

int TileRow::arrange(int width, bool move) {
    if (tiles_.isEmpty()) return 2 * kVerticalPad;
    const int columns = columnsFor(width);
    // Columns share the width equally; each tile keeps its own size, centred at the top of its cell.
    const double cell = (width - spacing_ * (columns - 1)) / columns;
    double y = kVerticalPad;
    for (int first = 0; first < tiles_.size(); first += columns) {
        int rowHeight = 0;
        for (int i = first; i < std::min<int>(first + columns, tiles_.size()); ++i) {
            QWidget* tile = tiles_[i];
            const QSize size = tileSize(tile, cell);
            rowHeight = std::max(rowHeight, size.height());
            if (!move) continue;
            // Each x is worked out from the row's left edge and rounded once, so fractions do not
            // add up along the row. With cells of 72.5, gaps of 10 and tiles of 70, the third tile
            // is at 2 * 82.5 + 1.25 = 166.25, placed at 166.
            const double x = (i - first) * (cell + spacing_) + (cell - size.width()) / 2;
            tile->setGeometry(static_cast<int>(std::lround(x)), static_cast<int>(std::lround(y)), size.width(),
                              size.height());
        }
        y += rowHeight;
        // The gap goes between rows only, so the last row adds none to the height.
        if (first + columns < tiles_.size()) y += rowSpacing_;
    }
    return static_cast<int>(std::ceil(y + kVerticalPad));
}

BackgroundTile::BackgroundTile(const QString& title, bool selected, double width, double height,
                               Content content, QWidget* parent)
    : QAbstractButton(parent), pictureWidth_(width), pictureHeight_(height), content_(std::move(content)),
      press_(this) {
    setCheckable(true);
    setChecked(selected);
    setText(title);
    setAccessibleName(title);
    setToolTip(plainToolTip(title));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    trackKeyboardFocus(this);
    // The accent colour is read while painting, so a repaint is enough to follow a change.
    connect(&AppSettings::shared(), &AppSettings::accentChanged, this, [this] { update(); });
    connect(this, &QAbstractButton::toggled, this, [this] { update(); });
}

void BackgroundTile::setContent(Content content) {
    content_ = std::move(content);
    update();
}

QSize BackgroundTile::sizeHint() const {
    // A narrow picture still leaves 70 for the title: a width of 50 gives 70, one of 90 gives 98.
    const double column = std::max(pictureWidth_ + 8, 70.0);
    // Measured in the selected weight even when not selected, so selecting a tile does not change
    // its size hint.
    const int titleHeight = QFontMetrics(titleFont(true)).height();
    return {static_cast<int>(std::ceil(column)),
            static_cast<int>(std::ceil(pictureHeight_ + 2 * kRing + kTitleGap + titleHeight))};
}

QRectF BackgroundTile::pictureRect() const {
    return {(width() - pictureWidth_) / 2.0, kRing, pictureWidth_, pictureHeight_};
}

void BackgroundTile::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = Palette::isDark(this);
    const QRectF picture = pictureRect();
    const QRectF ring = picture.adjusted(-kRing, -kRing, kRing, kRing);
    // Applied before the save below, so what it sets on the painter also holds for the frame and
    // title after the restore.
    press_.apply(p, ring);

    p.save();
    p.setClipPath(continuousRoundedRect(picture, 12));
    // Shows wherever the content paints nothing, or alone when there is no content function.
    p.fillRect(picture, Palette::fill(dark));
    if (content_) content_(p, picture);
    // Lifts the clip, which would otherwise cut off the ring and the title outside the picture.
    p.restore();

    paintPictureFrame(p, picture, ring, 12, dark, isChecked(), hasKeyboardFocus(this));

    const QFont font = titleFont(isChecked());
    p.setFont(font);
    p.setPen(isChecked() ? Palette::primary(dark) : Palette::secondary(dark));
    const QRectF titleRect(0, ring.bottom() + kTitleGap, width(), QFontMetrics(font).height());
    p.drawText(titleRect, Qt::AlignHCenter | Qt::AlignTop,
               QFontMetrics(font).elidedText(text(), Qt::ElideRight, width()));
}

} // namespace brisma
