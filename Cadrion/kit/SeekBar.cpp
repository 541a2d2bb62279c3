/*
 * Shows a playback position and turns mouse positions into seek requests. The mouse handlers only
 * emit seekRequested and leave time_ alone, so the knob moves when setPosition is called in
 * answer. timeAt and paintEvent use the same inset, which keeps the knob under the pointer.
 */
#include "Cadrion/kit/SeekBar.h"

#include "Cadrion/kit/AppSettings.h"
#include "Cadrion/kit/Palette.h"
#include "Cadrion/kit/Shapes.h"

#include <QMouseEvent>
#include <QPainter>
#include <algorithm>

namespace brisma {

namespace {
// The knob's radius is 6, so one point is left for its shadow.
constexpr double kInset = 7; // room for the knob at both ends
}

SeekBar::SeekBar(QWidget* parent) : QWidget(parent) {
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(sizeHint().height());
    setAccessibleName(QStringLiteral("Playhead"));
    // The accent colour is read while painting, so a change needs only a repaint.
    connect(&AppSettings::shared(), &AppSettings::accentChanged, this, [this] { update(); });
}

void SeekBar::setPosition(double time, double duration) {
    if (time == time_ && duration == duration_) return;
    time_ = time;
    duration_ = duration;
    update();
}

double SeekBar::timeAt(double x) const {
    const double w = width() - 2 * kInset;
    if (w <= 0 || duration_ <= 0) return 0;
    // With a width of 400 and a duration of 60, x = 200 gives 193 / 386 * 60 = 30. Positions
    // beyond the track clamp to its ends, also during a drag outside the widget.
    return std::clamp((x - kInset) / w, 0.0, 1.0) * duration_;
}

void SeekBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) emit seekRequested(timeAt(event->position().x()));
}

void SeekBar::mouseMoveEvent(QMouseEvent* event) {
    // Move events report no single button, so the held ones are tested.
    if (event->buttons() & Qt::LeftButton) emit seekRequested(timeAt(event->position().x()));
}

void SeekBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = Palette::isDark(this);
    const double y = height() / 2.0;
    const QRectF track(kInset, y - 2, width() - 2 * kInset, 4);
    QColor base = Palette::primary(dark);
    base.setAlphaF(0.12f);
    p.fillPath(capsule(track), base);
    const double f = duration_ > 0 ? std::clamp(time_ / duration_, 0.0, 1.0) : 0;
    const QColor accent = AppSettings::shared().accentColor();
    // At least 4 wide, the track's height, so the played part keeps round ends; near the start the
    // knob covers it.
    p.fillPath(capsule(QRectF(track.left(), track.top(), std::max(4.0, track.width() * f), track.height())),
               accent);
    const QPointF knob(track.left() + track.width() * f, y);
    const QPainterPath dot = capsule(QRectF(knob.x() - 6, y - 6, 12, 12));
    paintShadow(p, dot, QColor(0, 0, 0, 60), 2, QPointF(0, 0.5));
    p.fillPath(dot, Qt::white);
}

} // namespace brisma
