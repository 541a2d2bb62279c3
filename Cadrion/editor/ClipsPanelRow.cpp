/*
 * Paints one clip as a row and decides which presses count as its click. The setters store what
 * changed and ask for a repaint, and do nothing when the value is the same. Painting works inwards
 * from both ends, with the thumbnail on the left, the handle and the optional check on the right,
 * and the title in what remains. handleRect is shared by hit testing, the hover cursor and
 * painting, so the three agree on where the handle is.
 */
#include "Cadrion/editor/ClipsPanelRow.h"

#include "Cadrion/kit/AppIcon.h"
#include "Cadrion/kit/AppSettings.h"
#include "Cadrion/kit/FocusRing.h"
#include "Cadrion/kit/Palette.h"
#include "Cadrion/kit/Shapes.h"
#include "Cadrion/kit/Typography.h"
#include "Cadrion/model/Formatting.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace brisma {

namespace {

constexpr int kInset = 12;
constexpr QSize kThumb{34, 44};
constexpr double kThumbRadius = 6;
constexpr int kSpacing = 12;
constexpr int kHandleWidth = 22;
constexpr double kCheckSize = 18;

QString editorTr(const char* text) { return QCoreApplication::translate("Editor", text); }

} // namespace

QString clipRowDetail(const Clip& clip) {
    // An unset speed counts as 1. At that speed the text is the used stretch alone, held to at
    // least kMinimumLength; at other speeds it is the edited length followed by the speed.
    if (!clip.speed || *clip.speed == 1)
        return clockTextWithTenths(std::max(clip.usedEnd() - clip.usedStart(), Clip::kMinimumLength));
    return clockTextWithTenths(clip.editedLength()) + QStringLiteral(" \u00B7 ") + speedLabel(*clip.speed);
}

int clipThumbnailIndex(const Clip& clip, int count) {
    if (count <= 0) return -1;
    // The middle of the stretch in source time: the strip is spaced over the file, not the edited timeline.
    const double middle = (clip.usedStart() + clip.usedEnd()) / 2;
    // A 20 second file used from 4 to 10 has its middle at 7, a fraction of 0.35, which picks
    // index 3 out of 10 thumbnails. The lower bound on the divisor keeps out a length of zero.
    const double fraction = middle / std::max(clip.length, Clip::kMinimumLength);
    // Converting NaN or infinity to int is undefined, so a fraction like that takes the first
    // thumbnail.
    if (!std::isfinite(fraction)) return 0;
    // A middle at the very end of the file would give count itself, one past the last index.
    return std::clamp(static_cast<int>(std::floor(fraction * count)), 0, count - 1);
}

ClipRow::ClipRow(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    // A click focuses the row too, so Alt+Up and Alt+Down move the clip just chosen.
    setFocusPolicy(Qt::StrongFocus);
    trackKeyboardFocus(this);
    // Without tracking, moves arrive only while a button is held, and the hover cursor in
    // mouseMoveEvent would not change.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(kHeight);
    connect(&AppSettings::shared(), &AppSettings::accentChanged, this, [this] { update(); });
}

void ClipRow::setClip(const Clip& clip, int index) {
    if (clip == clip_ && index == index_) return;
    // The thumbnail depends on the file and the used stretch only. A change of speed or index
    // keeps it, while a change of stretch leaves the row without one until setThumbnails is called
    // again.
    const bool stretchChanged = clip.start != clip_.start || clip.end != clip_.end || clip.file != clip_.file;
    clip_ = clip;
    index_ = index;
    if (stretchChanged) {
        thumbnail_ = {};
        scaled_ = {};
    }
    // The accessible name is built from clip_ and index_, so both must be stored first.
    describe();
    update();
}

QString ClipRow::title() const { return editorTr("Clip %1").arg(index_ + 1); }

void ClipRow::setCurrent(bool current) {
    if (current == isChecked()) return;
    setChecked(current);
    describe();
    update();
}

void ClipRow::setThumbnails(const QList<QImage>& strip) {
    const int k = clipThumbnailIndex(clip_, int(strip.size()));
    const QImage chosen = k < 0 ? QImage() : strip.at(k);
    // Cache keys compare image identity without reading pixels, and two null images compare equal,
    // so a repeated or still empty strip costs no repaint.
    if (chosen.cacheKey() == thumbnail_.cacheKey()) return;
    thumbnail_ = chosen;
    // The scaled copy was made from the previous image; paintThumbnail builds a new one when it
    // finds it null.
    scaled_ = {};
    update();
}

void ClipRow::setLifted(bool lifted) {
    if (lifted == lifted_) return;
    lifted_ = lifted;
    update();
}

QRect ClipRow::handleRect() const {
    // The area runs the full height and on to the row's right edge, so the margin can be grabbed
    // too: in a row 240 wide it starts at 206 and is 34 wide.
    return QRect(width() - kInset - kHandleWidth, 0, kHandleWidth + kInset, height());
}

bool ClipRow::hitButton(const QPoint& pos) const {
    // Refusing the handle makes QAbstractButton ignore the press, which then passes to the parent
    // list and can start a drag there.
    return rect().contains(pos) && !handleRect().contains(pos);
}

void ClipRow::describe() {
    setAccessibleName(editorTr("Clip %1, %2").arg(index_ + 1).arg(clockTextWithTenths(clip_.editedLength())));
}

void ClipRow::mouseMoveEvent(QMouseEvent* event) {
    if (event->buttons() == Qt::NoButton)
        setCursor(handleRect().contains(event->position().toPoint()) ? Qt::OpenHandCursor : Qt::PointingHandCursor);
    QAbstractButton::mouseMoveEvent(event);
}

void ClipRow::keyPressEvent(QKeyEvent* event) {
    if (event->modifiers() == Qt::AltModifier && (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)) {
        // The row only reports the step; the list works out the target and drops a step past
        // either end.
        emit moveStep(event->key() == Qt::Key_Up ? -1 : 1);
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void ClipRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = Palette::isDark(this);
    if (lifted_) {
        const QPainterPath card = continuousRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 10);
        paintShadow(p, card, QColor(0, 0, 0, dark ? 140 : 60), 8, QPointF(0, 2));
        p.fillPath(card, MacPalette::canvas(dark));
        p.fillPath(card, Palette::panelFill(dark));
    } else if (isDown() || hasKeyboardFocus(this)) {
        QColor wash = Palette::primary(dark);
        wash.setAlphaF(isDown() ? 0.06f : 0.04f);
        p.fillRect(rect(), wash);
    }
    const QRectF thumb(kInset, (height() - kThumb.height()) / 2.0, kThumb.width(), kThumb.height());
    paintThumbnail(p, thumb, dark);

    const QRect handle = handleRect();
    const bool current = isChecked();
    // This is the right limit of the title and moves left when there is a check. In a row 240 wide
    // it is 194, or 164 with the check, and the title starts at 58.
    double right = handle.left() - kSpacing;
    if (current) {
        const QRectF check(right - kCheckSize, (height() - kCheckSize) / 2, kCheckSize, kCheckSize);
        paintIcon(p, AppIcon::check, check, AppSettings::shared().accentColor());
        right = check.left() - kSpacing;
    }
    const double left = thumb.right() + kSpacing;
    const QFont titleFont = kitFont(TextStyle::body, current ? QFont::DemiBold : QFont::Normal);
    const QFont detailFont = kitFont(TextStyle::footnote);
    const QFontMetricsF tm(titleFont), dm(detailFont);
    // The two lines and the 1 pixel between them are centred as one block.
    const double top = (height() - (tm.height() + 1 + dm.height())) / 2;
    p.setFont(titleFont);
    p.setPen(Palette::primary(dark));
    p.drawText(QRectF(left, top, right - left, tm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               tm.elidedText(title(), Qt::ElideRight, right - left));
    p.setFont(detailFont);
    p.setPen(Palette::secondary(dark));
    drawTabularDigits(p, detail(), left, top + tm.height() + 1, Qt::AlignLeft);
    // The bars are centred in the handle without its right margin, though a press on that margin
    // counts as well.
    paintHandle(p, handle.adjusted(0, 0, -kInset, 0), dark);
}

void ClipRow::paintThumbnail(QPainter& p, const QRectF& frame, bool dark) {
    const QPainterPath shape = continuousRoundedRect(frame, kThumbRadius);
    // The fill is drawn first so that a row without a thumbnail still shows a placeholder.
    p.fillPath(shape, Palette::fill(dark));
    if (thumbnail_.isNull()) return;
    const double dpr = devicePixelRatioF();
    const QSize pixels = (frame.size() * dpr).toSize();
    // The scaled copy is kept between paints and remade when the size in device pixels differs, as
    // when the window moves to a screen of another density.
    if (scaled_.isNull() || scaled_.size() != pixels) {
        // Fills the frame, the overflow cut evenly from both sides.
        const QImage fill = thumbnail_.scaled(pixels, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        // At density 1 a 160 by 90 image is scaled to 78 by 44 and cropped from x = 22 to the 34
        // by 44 frame.
        scaled_ = QPixmap::fromImage(fill.copy((fill.width() - pixels.width()) / 2,
                                               (fill.height() - pixels.height()) / 2, pixels.width(),
                                               pixels.height()));
        // Without the ratio the pixmap would be drawn at its device pixel size, twice too large at
        // density 2.
        scaled_.setDevicePixelRatio(dpr);
    }
    p.save();
    p.setClipPath(shape);
    p.drawPixmap(frame.topLeft(), scaled_);
    p.restore();
}

// Three short bars: the reorder handle.
void ClipRow::paintHandle(QPainter& p, const QRect& r, bool dark) const {
    p.save();
    p.setPen(QPen(Palette::secondary(dark), 1.6, Qt::SolidLine, Qt::RoundCap));
    const double cx = r.center().x() + 0.5, cy = r.center().y() + 0.5;
    for (int i = -1; i <= 1; ++i)
        p.drawLine(QPointF(cx - 8, cy + i * 5), QPointF(cx + 8, cy + i * 5));
    p.restore();
}

} // namespace brisma
