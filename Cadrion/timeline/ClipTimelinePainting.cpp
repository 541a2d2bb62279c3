// How the clip timeline draws: clip cells (thumbnail rows, borders, speed badges), the active outline, the
// trim handles and the playhead, back to front in that order.

#include "Cadrion/timeline/ClipTimeline.h"

#include "Cadrion/kit/AppIcon.h"
#include "Cadrion/kit/AppSettings.h"
#include "Cadrion/kit/Palette.h"
#include "Cadrion/kit/Shapes.h"
#include "Cadrion/kit/Typography.h"
#include "Cadrion/model/Formatting.h"

#include <QPainter>
#include <QPainterPath>
#include <cmath>

namespace brisma {

using namespace TimelineMetrics;

namespace {

constexpr double kDimmed = 0.75;
constexpr double kBadgeMinWidth = 34;
constexpr double kPlayheadWidth = 3;
constexpr double kPlayheadHeight = 56;

// The fill of a clip whose thumbnails have not arrived: the secondary system background.
QColor emptyClipFill(bool dark) {
    return dark ? QColor(0x2C, 0x2C, 0x2E) : QColor(0xF2, 0xF2, 0xF7);
}

// A border of `width` inside the shape's edge.
void strokeInside(QPainter& p, const QRectF& r, double radius, double width, const QColor& color) {
    const QRectF inner = r.adjusted(width / 2, width / 2, -width / 2, -width / 2);
    p.setPen(QPen(color, width));
    p.setBrush(Qt::NoBrush);
    p.drawPath(continuousRoundedRect(inner, std::max(radius - width / 2, 0.0)));
}

// A tab rounded on its outer side only.
QPainterPath handleShape(const QRectF& r, double radius, ClipEdge edge) {
    QPainterPath outer = continuousRoundedRect(r, radius);
    const QRectF square = edge == ClipEdge::start ? r.adjusted(r.width() / 2, 0, 0, 0)
                                                  : r.adjusted(0, 0, -r.width() / 2, 0);
    QPainterPath inner;
    inner.addRect(square);
    return outer.united(inner);
}

} // namespace

void ClipTimeline::paintEvent(QPaintEvent*) {
    if (!host_) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QList<QRectF> rects = shownRects();
    const auto active = activeIndex();
    paintedActive_ = active;
    paintedPlayhead_ = playheadCenter();
    const bool dim = rects.size() >= 2;
    for (qsizetype i = 0; i < rects.size(); ++i)
        if (i != active) paintClip(p, i, rects[i], dim);
    if (active && *active < rects.size()) {
        const QRectF r = rects[*active];
        paintClip(p, *active, r, false);
        paintOutline(p, r);
        paintHandle(p, ClipEdge::start);
        paintHandle(p, ClipEdge::end);
    }
    if (playheadOpacity_ > 0) paintPlayhead(p);
}

void ClipTimeline::paintClip(QPainter& p, qsizetype index, const QRectF& r, bool dimmed) const {
    const QList<Clip> clips = host_->project().clips();
    if (index >= clips.size()) return;
    const Clip& clip = clips[index];
    p.save();
    p.setOpacity(dimmed ? kDimmed : 1.0);
    // A clip that just arrived fades in while the list glides.
    if (frameProgress_ < 1 && !fromRects_.contains(clip.id)) p.setOpacity(p.opacity() * frameProgress_);
    const double dpr = p.device() ? p.device()->devicePixelRatioF() : devicePixelRatioF();
    const QPointF at(std::round(r.left() * dpr) / dpr, std::round(r.top() * dpr) / dpr);
    p.drawPixmap(at, clipCell(clip, r.width(), dpr));
    p.restore();
}

QPixmap ClipTimeline::clipCell(const Clip& clip, double width, double dpr) const {
    const bool dark = Palette::isDark(this);
    const QString key = QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8")
                            .arg(clip.id.toString(), clip.file)
                            .arg(clip.start)
                            .arg(clip.end)
                            .arg(clip.rate())
                            .arg(width, 0, 'g', 17)
                            .arg(dpr)
                            .arg(dark);
    if (const auto it = clipCells_.constFind(key); it != clipCells_.cend()) return *it;
    // A trim makes a new width at every step: keep the cache to about what one strip shows.
    if (clipCells_.size() > 64) clipCells_.clear();
    QImage image(int(std::ceil(width * dpr)), int(std::ceil(kStripHeight * dpr)),
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(0, 0, width, kStripHeight);
    p.save();
    p.setClipPath(continuousRoundedRect(r, kClipRadius));
    paintThumbnails(p, clip, r);
    p.restore();
    strokeInside(p, r, kClipRadius, 1, Palette::separator(dark));
    const double speed = clip.rate();
    if (speed != 1 && width > kBadgeMinWidth) paintSpeedBadge(p, speed, r);
    p.end();
    const QPixmap cell = QPixmap::fromImage(std::move(image));
    clipCells_.insert(key, cell);
    return cell;
}

void ClipTimeline::paintThumbnails(QPainter& p, const Clip& clip, const QRectF& r) const {
    const QList<QImage> images = host_->thumbnails(clip.file);
    if (images.isEmpty() || images.first().isNull()) {
        p.fillRect(r, emptyClipFill(Palette::isDark(this)));
        return;
    }
    const ThumbnailCells cells = thumbnailCells(r.width(), images.first().size());
    // The cells share out the whole clip, so no empty sliver is left at its right end; a clip narrower than
    // one cell shows that cell cut off.
    const double width = std::max(cells.cellWidth, r.width() / cells.count);
    // Cells are made at the density of what is painted on, which need not be the widget's screen.
    const double dpr = p.device() ? p.device()->devicePixelRatioF() : devicePixelRatioF();
    for (int k = 0; k < cells.count; ++k) {
        const QRectF cell(r.left() + k * width, r.top(), width, kStripHeight);
        const qsizetype index = thumbnailIndex(clip, k, cells.count, images.size());
        // On whole device pixels the ready cell is a plain copy, not a resampling.
        const QPointF at(std::round(cell.left() * dpr) / dpr, std::round(cell.top() * dpr) / dpr);
        p.drawPixmap(at, thumbnailCell(clip.file, images[index], index, cell.size(), dpr));
    }
}

QPixmap ClipTimeline::thumbnailCell(const QString& file, const QImage& image, qsizetype index, QSizeF cell,
                                    double dpr) const {
    const QSize pixels(int(std::ceil(cell.width() * dpr)), int(std::ceil(cell.height() * dpr)));
    const QString key = QStringLiteral("%1|%2|%3x%4").arg(file).arg(index).arg(pixels.width()).arg(pixels.height());
    if (const auto it = cells_.constFind(key); it != cells_.cend()) return *it;
    // Scaled to fill the cell, aspect kept, centred and cut off at the cell.
    const QImage filled = image.scaled(pixels, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    const QRect crop((filled.width() - pixels.width()) / 2, (filled.height() - pixels.height()) / 2,
                     pixels.width(), pixels.height());
    // In the painter's own format, so drawing it converts nothing.
    QPixmap pixmap = QPixmap::fromImage(filled.copy(crop).convertToFormat(QImage::Format_ARGB32_Premultiplied));
    pixmap.setDevicePixelRatio(dpr);
    cells_.insert(key, pixmap);
    return pixmap;
}

void ClipTimeline::paintSpeedBadge(QPainter& p, double speed, const QRectF& r) const {
    QFont font = kitFont(TextStyle::caption, QFont::Bold);
    font.setPixelSize(pixelSize(TextStyle::caption) - 1); // the small caption
    const QFontMetricsF metrics(font);
    const QString text = speedLabel(speed);
    const QSizeF size(metrics.horizontalAdvance(text) + 10, metrics.height() + 2);
    const QRectF badge(r.center().x() - size.width() / 2, r.bottom() - 4 - size.height(), size.width(),
                       size.height());
    p.fillPath(capsule(badge), QColor(0, 0, 0, 153));
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(badge, Qt::AlignCenter, text);
}

void ClipTimeline::paintOutline(QPainter& p, const QRectF& r) const {
    const QRectF outline(r.left(), r.top(), std::max(r.width(), 2 * kHandle), kStripHeight);
    strokeInside(p, outline, kRadius, 3, AppSettings::shared().accentColor());
}

void ClipTimeline::paintHandle(QPainter& p, ClipEdge edge) const {
    const QRectF tab = handleTab(edge);
    if (tab.isNull()) return;
    p.fillPath(handleShape(tab, kRadius, edge), AppSettings::shared().accentColor());
    const QRectF icon(tab.center().x() - 7, tab.center().y() - 7, 14, 14);
    paintIcon(p, edge == ClipEdge::start ? AppIcon::chevronLeft : AppIcon::chevronRight, icon, Qt::white);
}

void ClipTimeline::paintPlayhead(QPainter& p) const {
    const double dpr = p.device() ? p.device()->devicePixelRatioF() : devicePixelRatioF();
    // The capsule and its blurred shadow, drawn once per density.
    constexpr double kMargin = 5;
    if (playhead_.isNull() || playhead_.devicePixelRatio() != dpr) {
        QImage image(int(std::ceil((kPlayheadWidth + 2 * kMargin) * dpr)), int(std::ceil(kHeight * dpr)),
                     QImage::Format_ARGB32_Premultiplied);
        image.setDevicePixelRatio(dpr);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        const QPainterPath head = capsule(QRectF(kMargin, 0, kPlayheadWidth, kPlayheadHeight));
        paintShadow(painter, head, QColor(0, 0, 0, 89), 1.5, QPointF(0, 0));
        painter.fillPath(head, Qt::white);
        painter.end();
        playhead_ = QPixmap::fromImage(std::move(image));
    }
    const double left = playheadCenter() - kPlayheadWidth / 2 - kMargin;
    p.save();
    p.setOpacity(playheadOpacity_);
    p.drawPixmap(QPointF(std::round(left * dpr) / dpr, 0), playhead_);
    p.restore();
}

} // namespace brisma
