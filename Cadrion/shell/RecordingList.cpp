/*
 * Draws the sidebar's recordings as one widget, with no child widget per row. New content is laid
 * out into a flat list of items, each with its rectangle, and painting, hit testing and the
 * keyboard all work from that list. Input never changes the selection here: it is sent out as a
 * signal, and the highlight follows when new content arrives. Thumbnails come from a cache that
 * reports when a picture changes; a second, small store keeps them scaled for the screen. A timer
 * turns the spinners while something is downloading.
 */
#include "Cadrion/shell/RecordingList.h"

#include "Cadrion/kit/ActivitySpinner.h"
#include "Cadrion/kit/AppIcon.h"
#include "Cadrion/kit/Palette.h"
#include "Cadrion/kit/Shapes.h"
#include "Cadrion/kit/Typography.h"
#include "Cadrion/store/ThumbnailCache.h"

#include <QContextMenuEvent>
#include <QEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>

namespace brisma {

namespace {

constexpr int kInset = 8;      // rows, leading and trailing
constexpr int kRowHeight = 58; // 44-point thumbnail, 6 points of padding, 1 point above and below
constexpr int kThumb = 44;
constexpr int kHeading = 30;
constexpr int kHeadingGap = 8; // before every heading but the first
constexpr int kEmptyHeight = 40;
constexpr int kBottom = 10;
constexpr int kScaledKept = 200; // squares drawn lately, a few screens of rows

QColor secondarySystemBackground(bool dark) {
    return dark ? QColor(0x2C, 0x2C, 0x2E) : QColor(0xF2, 0xF2, 0xF7);
}

} // namespace

RecordingList::RecordingList(QWidget* parent) : QWidget(parent), spin_(new QTimer(this)) {
    // Without tracking, move events would come only while a button is held, and hovering would go
    // unnoticed.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    setAccessibleName(QStringLiteral("Recordings"));
    setFocusPolicy(Qt::StrongFocus);
    spin_->setInterval(80);
    connect(spin_, &QTimer::timeout, this, [this] {
        // Twelve steps of 80 milliseconds make one turn in 0.96 seconds.
        phase_ = (phase_ + 1) % 12;
        update();
    });
}

void RecordingList::setContent(const Content& content) {
    content_ = content;
    // The timer runs only while there are downloads. One that is already running is not started
    // again, since that would begin its interval anew and make the spinner stutter when content
    // comes in often.
    if (content_.downloading.isEmpty())
        spin_->stop();
    else if (!spin_->isActive())
        spin_->start();
    relayout();
}

void RecordingList::setThumbnails(ThumbnailCache* thumbnails) {
    if (thumbnails_ == thumbnails) return;
    // The old cache must be let go of first, or its signals would go on repainting this list. The
    // scaled squares were made from its pictures and are dropped as well.
    if (thumbnails_) disconnect(thumbnails_, nullptr, this, nullptr);
    thumbnails_ = thumbnails;
    scaled_.clear();
    if (thumbnails_)
        connect(thumbnails_, &ThumbnailCache::pictureChanged, this, [this](const QUuid& id) {
            // A null id stands for a change to the pictures in general and repaints the whole
            // list. An id that is not listed has an empty rectangle and needs no repaint.
            const QRect row = id.isNull() ? QRect() : rowRect(id);
            if (id.isNull())
                update();
            else if (!row.isEmpty())
                update(row);
        });
    update();
}

// Stacks the items from the top down. Two days with two recordings and one put the first heading
// at 0, its rows at 30 and 88, the second heading at 154 after the gap, and its row at 184. That
// row ends at 242, so the widget is 252 high with the bottom margin.
void RecordingList::relayout() {
    items_.clear();
    const int w = width();
    int y = 0;
    if (content_.emptyText) {
        items_.append({Item::Kind::empty, *content_.emptyText, {}, QRect(0, y, w, kEmptyHeight)});
        y += kEmptyHeight;
    }
    for (const DaySection& section : content_.sections) {
        if (y > 0) y += kHeadingGap;
        items_.append(
            {Item::Kind::heading, sectionTitle(section.day, content_.today), {}, QRect(0, y, w, kHeading)});
        y += kHeading;
        for (const CadrionProject& project : section.projects) {
            items_.append({Item::Kind::row, project.name, project, QRect(0, y, w, kRowHeight)});
            y += kRowHeight;
        }
    }
    const int h = y + kBottom;
    // The height is set only when it differs. It also becomes the minimum height, which
    // heightForWidth and sizeHint report.
    if (minimumHeight() != h) setFixedHeight(h);
    updateGeometry();
    update();
}

// The width does not matter: long names are shortened, not wrapped, so rows keep their height.
int RecordingList::heightForWidth(int) const {
    return minimumHeight();
}

QSize RecordingList::sizeHint() const {
    return {270, minimumHeight()};
}

QStringList RecordingList::lines() const {
    QStringList out;
    for (const Item& item : items_)
        out.append(item.text);
    return out;
}

QRect RecordingList::rowRect(const QUuid& id) const {
    for (const Item& item : items_)
        if (item.kind == Item::Kind::row && item.project.id == id) return item.rect;
    return {};
}

// Uses the same inset as the highlight in paintEvent, so the pointer hits exactly the row's
// highlighted box, corners aside, and the strip between two rows hits nothing. The pointer
// returned leads into items_ and is valid only until the next relayout.
const RecordingList::Item* RecordingList::rowAt(const QPoint& pos) const {
    for (const Item& item : items_)
        if (item.kind == Item::Kind::row && item.rect.adjusted(kInset, 1, -kInset, -1).contains(pos))
            return &item;
    return nullptr;
}

QList<QUuid> RecordingList::rowOrder() const {
    QList<QUuid> ids;
    for (const Item& item : items_)
        if (item.kind == Item::Kind::row) ids.append(item.project.id);
    return ids;
}

std::optional<QUuid> RecordingList::rowAfterKey(int key) const {
    const QList<QUuid> ids = rowOrder();
    if (ids.isEmpty()) return std::nullopt;
    // Stays -1 when nothing is selected or the selected recording is not listed. Down then goes to
    // the first row and Up to the last. With A, B and C listed and C selected, Down gives C again,
    // as the ends do not wrap round.
    const qsizetype at = content_.selection ? ids.indexOf(*content_.selection) : -1;
    switch (key) {
    case Qt::Key_Home: return ids.first();
    case Qt::Key_End: return ids.last();
    case Qt::Key_Down: return at < 0 ? ids.first() : ids[std::min(at + 1, ids.size() - 1)];
    case Qt::Key_Up: return at < 0 ? ids.last() : ids[std::max<qsizetype>(at - 1, 0)];
    default: return std::nullopt;
    }
}

void RecordingList::keyPressEvent(QKeyEvent* event) {
    if (const std::optional<QUuid> next = rowAfterKey(event->key())) {
        // At either end the key leads to the row already selected; it is still used up, but no
        // signal is sent.
        if (next != content_.selection) emit rowClicked(*next);
        return;
    }
    // The other keys act on the selected recording, and only while it is listed (a search may hide it).
    const bool listed = content_.selection && rowOrder().contains(*content_.selection);
    // These keys are used up even when no listed row is selected. Anything else goes to the base
    // class, which lets the parent have it.
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (listed) emit rowOpenRequested(*content_.selection);
        return;
    case Qt::Key_F2:
        if (listed) emit rowRenameRequested(*content_.selection);
        return;
    case Qt::Key_Delete:
        if (listed) emit rowDeleteRequested(*content_.selection);
        return;
    default: QWidget::keyPressEvent(event);
    }
}

void RecordingList::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    if (const Item* item = rowAt(event->position().toPoint())) emit rowClicked(item->project.id);
}

void RecordingList::mouseMoveEvent(QMouseEvent* event) {
    const Item* item = rowAt(event->position().toPoint());
    const std::optional<QUuid> now = item ? std::optional(item->project.id) : std::nullopt;
    // Repaints only when the pointer enters another row, not on each move. The id is kept instead
    // of a position, so the hover stays with its recording when the order changes.
    if (now != hovered_) {
        hovered_ = now;
        setCursor(item ? Qt::PointingHandCursor : Qt::ArrowCursor);
        update();
    }
}

void RecordingList::leaveEvent(QEvent*) {
    hovered_.reset();
    update();
}

void RecordingList::contextMenuEvent(QContextMenuEvent* event) {
    if (const Item* item = rowAt(event->pos())) emit rowMenuRequested(item->project.id, event->globalPos());
}

void RecordingList::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) {
        scaled_.clear();
        update();
    }
    QWidget::changeEvent(event);
}

// Gives the recording's picture as a square ready to paint, or a null pixmap while there is no
// picture. A kept square is used again only if its source image and the screen's pixel ratio are
// still the same; the image's cache key changes with its contents.
QPixmap RecordingList::thumbnailFor(const QUuid& id, int side, double dpr) {
    if (!thumbnails_) return {};
    const QImage source = thumbnails_->picture(id);
    if (source.isNull()) return {};
    const auto cached = scaled_.constFind(id);
    if (cached != scaled_.constEnd() && cached->sourceKey == source.cacheKey() &&
        cached->pixmap.devicePixelRatio() == dpr)
        return cached->pixmap;
    // Scaled to fill the square, the middle kept.
    const int px = static_cast<int>(side * dpr);
    // On a screen with ratio 2 a side of 44 is 88 pixels. A 400 × 800 picture is scaled to 88 ×
    // 176, and the copy starts 44 pixels down, cutting equal parts off the top and bottom.
    QImage filled = source.scaled(px, px, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    filled = filled.copy((filled.width() - px) / 2, (filled.height() - px) / 2, px, px);
    QPixmap pixmap = QPixmap::fromImage(filled);
    pixmap.setDevicePixelRatio(dpr);
    // A full store is emptied as a whole, with no record of which square is oldest. The rows in
    // view are simply scaled again as they are painted.
    if (scaled_.size() >= kScaledKept) scaled_.clear();
    scaled_.insert(id, {source.cacheKey(), pixmap});
    return pixmap;
}

// The returned pictures are not used: asking is what matters here. With 600 points in view, rows
// within 600 above and below are asked for.
void RecordingList::askAhead(const QRect& shown) {
    if (!thumbnails_) return;
    // A screen above and below, asked before the rows in view so that those, asked last, are read first.
    const QRect ahead = shown.adjusted(0, -shown.height(), 0, shown.height());
    for (const Item& item : std::as_const(items_))
        if (item.kind == Item::Kind::row && item.rect.intersects(ahead) && !item.rect.intersects(shown))
            thumbnails_->picture(item.project.id);
}

void RecordingList::paintEvent(QPaintEvent* event) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const bool dark = Palette::isDark(this);
    const double dpr = devicePixelRatioF();
    const QFont nameFont = kitFont(TextStyle::body, QFont::Medium);
    const QFont smallFont = kitFont(TextStyle::caption);
    const QFont headingFont = kitFont(TextStyle::footnote, QFont::DemiBold);
    // Takes the visible region, not the event's rectangle. A repaint of a single row would
    // otherwise count its visible neighbours as rows ahead.
    askAhead(visibleRegion().boundingRect());

    for (const Item& item : std::as_const(items_)) {
        // Items outside the repainted area are skipped, so their pictures are neither looked up
        // nor scaled.
        if (!item.rect.intersects(event->rect())) continue;
        if (item.kind == Item::Kind::empty) {
            p.setFont(kitFont(TextStyle::body));
            p.setPen(Palette::secondary(dark));
            p.drawText(item.rect.adjusted(kInset + 10, 0, -kInset, 0), Qt::AlignLeft | Qt::AlignVCenter,
                       item.text);
            continue;
        }
        if (item.kind == Item::Kind::heading) {
            p.setFont(headingFont);
            p.setPen(Palette::secondary(dark));
            p.drawText(item.rect.adjusted(kInset + 10, 0, -kInset, -4), Qt::AlignLeft | Qt::AlignBottom,
                       item.text);
            continue;
        }

        const CadrionProject& project = item.project;
        const QRectF row = QRectF(item.rect).adjusted(kInset, 1, -kInset, -1);
        // An empty selection never equals an id. Selected wins over hovered, so a row that is both
        // gets the stronger fill.
        const bool selected = content_.selection == project.id;
        if (selected || hovered_ == project.id) {
            QColor fill = Palette::primary(dark);
            fill.setAlphaF(selected ? 0.08f : 0.035f);
            p.fillPath(continuousRoundedRect(row, 14), fill);
        }

        const QRectF thumb(row.left() + 6, row.center().y() - kThumb / 2.0, kThumb, kThumb);
        const QPainterPath thumbShape = continuousRoundedRect(thumb, 8);
        const QPixmap pixmap = thumbnailFor(project.id, kThumb, dpr);
        if (!pixmap.isNull()) {
            // The save and restore limit the rounded clip to the picture; left in place, it would
            // cut off the row's text.
            p.save();
            p.setClipPath(thumbShape);
            p.drawPixmap(thumb.topLeft(), pixmap);
            p.restore();
            QColor edge = Palette::primary(dark);
            edge.setAlphaF(0.08f);
            p.setPen(QPen(edge, 1));
            // Moved in by half a point so that the line, one point wide, lies wholly inside the
            // thumbnail; the radius shrinks by the same half.
            p.drawPath(continuousRoundedRect(thumb.adjusted(0.5, 0.5, -0.5, -0.5), 7.5));
        } else {
            // The placeholder stands in until the cache reports a picture for this id, which
            // repaints the row.
            p.fillPath(thumbShape, secondarySystemBackground(dark));
            paintIcon(p, AppIcon::iphone, QRectF(thumb.center().x() - 8, thumb.center().y() - 8, 16, 16),
                      Palette::tertiary(dark));
        }

        const bool spinning = content_.downloading.contains(project.id);
        const double textLeft = thumb.right() + 12;
        // The spinner covers the space from 26 to 10 points before the row's right edge. Taking 24
        // more off the text ends it 32 before the edge, which leaves 6 points between them.
        const double textRight = row.right() - 8 - (spinning ? 24 : 0);
        const QFontMetricsF nameMetrics(nameFont);
        const QFontMetricsF smallMetrics(smallFont);
        const double block = nameMetrics.height() + 2 + smallMetrics.height();
        // The name, a gap of 2 and the smaller line are centred in the row as one block, so they
        // stay in the middle whatever the font heights are.
        double y = row.center().y() - block / 2;
        p.setFont(nameFont);
        p.setPen(Palette::primary(dark));
        p.drawText(QRectF(textLeft, y, textRight - textLeft, nameMetrics.height()),
                   Qt::AlignLeft | Qt::AlignVCenter,
                   nameMetrics.elidedText(project.name, Qt::ElideRight, textRight - textLeft));
        y += nameMetrics.height() + 2;
        p.setFont(smallFont);
        p.setPen(Palette::secondary(dark));
        const QString subtitle = rowTimeText(project) + QStringLiteral(" \u00B7 ") + rowDurationText(project);
        p.drawText(QRectF(textLeft, y, textRight - textLeft, smallMetrics.height()),
                   Qt::AlignLeft | Qt::AlignVCenter,
                   smallMetrics.elidedText(subtitle, Qt::ElideRight, textRight - textLeft));
        if (spinning)
            ActivitySpinner::paint(p, QRectF(row.right() - 26, row.center().y() - 8, 16, 16), phase_,
                                   Palette::secondary(dark), ActivitySpinner::Trail::steep);
    }
}

} // namespace brisma
