/*
 * Draws a row of equal segments and moves a thumb between them. Mouse and arrow keys end in
 * choose, which sets the value through setSelection and then starts the slide; a direct
 * setSelection moves the thumb at once. While sliding_ is true the thumb comes from thumb_,
 * otherwise it is computed from the selected segment. Each path that stops slide_ early must also
 * clear sliding_, or the thumb would stay frozen halfway.
 */
#include "Cadrion/kit/PillPicker.h"

#include "Cadrion/kit/FocusRing.h"
#include "Cadrion/kit/Motion.h"
#include "Cadrion/kit/Palette.h"
#include "Cadrion/kit/Shapes.h"
#include "Cadrion/kit/Typography.h"

#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>

namespace brisma {
namespace {

constexpr double kPadding = 4.0;
constexpr double kSegmentHeight = 40.0;

// t may pass 1 while the bouncy spring overshoots; the rectangle then runs slightly beyond b.
QRectF lerp(const QRectF& a, const QRectF& b, double t) {
    return QRectF(a.x() + (b.x() - a.x()) * t, a.y() + (b.y() - a.y()) * t,
                  a.width() + (b.width() - a.width()) * t, a.height() + (b.height() - a.height()) * t);
}

} // namespace

PillPicker::PillPicker(const QVariant& selection, const QList<Option>& options, QWidget* parent)
    : QWidget(parent), selection_(selection), options_(options), slide_(new QVariantAnimation(this)) {
    setFocusPolicy(Qt::TabFocus);
    trackKeyboardFocus(this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setKitFont(this, TextStyle::subheadline, QFont::Medium);
    // The animation carries only progress from 0 to 1; choose turns it into rectangles.
    slide_->setStartValue(0.0);
    slide_->setEndValue(1.0);
    connect(slide_, &QVariantAnimation::finished, this, [this] {
        sliding_ = false;
        update();
    });
}

int PillPicker::selectedIndex() const {
    for (int i = 0; i < options_.size(); ++i)
        if (options_[i].first == selection_) return i;
    // A value that matches no option gives -1, which segmentRect turns into an empty rectangle, so
    // no thumb is drawn.
    return -1;
}

QRectF PillPicker::segmentRect(int i) const {
    if (options_.isEmpty() || i < 0 || i >= options_.size()) return {};
    const QRectF inner = QRectF(rect()).adjusted(kPadding, kPadding, -kPadding, -kPadding);
    // With a width of 308 and three options the inner width is 300, so each segment is 100 wide
    // and the second starts at x = 104.
    const double w = inner.width() / options_.size();
    return QRectF(inner.left() + i * w, inner.top(), w, inner.height());
}

QRectF PillPicker::thumbRect() const {
    if (sliding_) return thumb_;
    return segmentRect(selectedIndex());
}

QSize PillPicker::sizeHint() const {
    // Measured in DemiBold, the weight of the selected segment, so a label still fits once it is
    // chosen.
    const QFontMetricsF fm(kitFont(TextStyle::subheadline, QFont::DemiBold));
    double widest = 0;
    for (const Option& o : options_)
        widest = std::max(widest, fm.horizontalAdvance(o.second));
    // Three options with a widest label of 60 give (60 + 28) * 3 + 8 = 272. The 28 exceeds the 16
    // that paintEvent keeps free, so labels are not shrunk at this width.
    const int w = static_cast<int>(std::ceil((widest + 28) * options_.size() + 2 * kPadding));
    return {std::max(w, 2 * static_cast<int>(kPadding)), static_cast<int>(kSegmentHeight + 2 * kPadding)};
}

QSize PillPicker::minimumSizeHint() const {
    return {static_cast<int>(options_.size() * 44 + 2 * kPadding),
            static_cast<int>(kSegmentHeight + 2 * kPadding)};
}

void PillPicker::setSelection(const QVariant& value) {
    if (value == selection_) return;
    selection_ = value;
    // Stopping early does not emit finished, so sliding_ has to be cleared by hand.
    slide_->stop();
    sliding_ = false;
    update();
    // Emitted last, so that listeners see the new selection with the thumb already at its segment.
    emit selectionChanged(selection_);
}

void PillPicker::choose(int index) {
    if (index < 0 || index >= options_.size()) return;
    const QVariant value = options_[index].first;
    if (value == selection_) return;
    // Must be read before setSelection, which ends a running slide; a choice made during a slide
    // then starts from where the thumb is.
    const QRectF from = thumbRect();
    setSelection(value);
    if (from.isEmpty() || Motion::reduceMotion()) return; // nothing to slide from: the thumb appears in place
    const QRectF to = segmentRect(index);
    Motion::configure(slide_, Motion::Spring::bouncy);
    // Drops the handler of the previous slide, which would otherwise go on writing its own
    // rectangles to thumb_. The finished connection stays.
    disconnect(slide_, &QVariantAnimation::valueChanged, this, nullptr);
    connect(slide_, &QVariantAnimation::valueChanged, this, [this, from, index](const QVariant& v) {
        // The target is computed anew for each frame, while the start stays the captured
        // rectangle.
        thumb_ = lerp(from, segmentRect(index), v.toDouble());
        update();
    });
    thumb_ = from;
    sliding_ = true;
    Q_UNUSED(to);
    slide_->start();
}

int PillPicker::segmentAt(QPointF pos) const {
    // Neighbouring rectangles share an edge; a point exactly on it goes to the lower index. The
    // padding around the segments gives -1.
    for (int i = 0; i < options_.size(); ++i)
        if (segmentRect(i).contains(pos)) return i;
    return -1;
}

void PillPicker::mousePressEvent(QMouseEvent* event) {
    pressed_ = event->button() == Qt::LeftButton ? segmentAt(event->position()) : -1;
    update();
}

void PillPicker::mouseReleaseEvent(QMouseEvent* event) {
    const int at = segmentAt(event->position());
    const int was = pressed_;
    pressed_ = -1;
    update();
    // Releasing over another segment cancels the click. If both are -1 the comparison holds too,
    // and choose rejects the index.
    if (event->button() == Qt::LeftButton && at == was) choose(at);
}

void PillPicker::keyPressEvent(QKeyEvent* event) {
    const int current = selectedIndex();
    if (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right) {
        const int step = event->key() == Qt::Key_Left ? -1 : 1;
        // Without a selection, Right starts at the first option and Left at the last. At either
        // end the clamp returns the current index, which choose ignores.
        const int next = current < 0 ? (step > 0 ? 0 : int(options_.size()) - 1) : current + step;
        choose(std::clamp(next, 0, int(options_.size()) - 1));
        return;
    }
    QWidget::keyPressEvent(event);
}

void PillPicker::resizeEvent(QResizeEvent*) {
    // The slide's start rectangle belongs to the old size, so the thumb goes straight to its
    // segment.
    slide_->stop();
    sliding_ = false;
}

void PillPicker::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = Palette::isDark(this);
    p.fillPath(capsule(QRectF(rect())), Palette::fill(dark));

    const int selected = selectedIndex();
    const QRectF thumb = thumbRect();
    if (!thumb.isEmpty()) {
        const QPainterPath shape = capsule(thumb);
        paintShadow(p, shape, QColor(0, 0, 0, 31), 4, QPointF(0, 2));
        p.fillPath(shape, Palette::raised(dark));
    }
    if (hasKeyboardFocus(this)) {
        QColor ring = palette().color(QPalette::Highlight);
        ring.setAlphaF(0.55f);
        p.setPen(QPen(ring, 2));
        p.setBrush(Qt::NoBrush);
        // Inset by 1, half the pen width, so the ring is not cut off at the widget's edge.
        p.drawPath(capsule(QRectF(rect()).adjusted(1, 1, -1, -1)));
    }

    for (int i = 0; i < options_.size(); ++i) {
        const QRectF seg = segmentRect(i);
        const bool on = i == selected;
        QFont f = kitFont(TextStyle::subheadline, on ? QFont::DemiBold : QFont::Medium);
        // One line: shrink down to 0.8 of the size, then truncate.
        const double room = seg.width() - 16;
        const QString& text = options_[i].second;
        // pixelSize() is -1 for a font sized in points, hence the fallback.
        const int basePx = f.pixelSize() > 0 ? f.pixelSize() : pixelSize(TextStyle::subheadline);
        double px = basePx;
        // From a base of 15, px falls in halves to 12 at the lowest, and the font takes the
        // rounded value. Text that is still too wide is elided below.
        while (px > basePx * 0.8 && QFontMetricsF(f).horizontalAdvance(text) > room) {
            px -= 0.5;
            f.setPixelSize(static_cast<int>(std::round(px)));
        }
        p.setFont(f);
        QColor c = on ? Palette::primary(dark) : Palette::secondary(dark);
        // A pressed segment takes the selected text colour before the release decides the choice.
        if (i == pressed_ && !on) c = Palette::primary(dark);
        p.setPen(c);
        const QString shown = QFontMetricsF(f).elidedText(text, Qt::ElideRight, room);
        p.drawText(seg, Qt::AlignCenter, shown);
    }
}

} // namespace brisma
