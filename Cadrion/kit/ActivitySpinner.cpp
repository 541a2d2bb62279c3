/*
 * Keeps a step from 0 to 11 that a timer advances, each step asking for a repaint in which the
 * static paint function draws the whole wheel. The timer runs from show to hide, so a hidden
 * spinner costs nothing and resumes at the step where it stopped. The paint function holds no
 * state, so other views can drive it with a step of their own.
 */
#include "Cadrion/kit/ActivitySpinner.h"

#include "Cadrion/kit/Palette.h"

#include <QPainter>
#include <QTimer>
#include <cmath>

namespace brisma {

ActivitySpinner::ActivitySpinner(double size, QWidget* parent, Trail trail)
    : QWidget(parent), size_(size), trail_(trail), timer_(new QTimer(this)) {
    timer_->setInterval(83); // a full turn a second
    connect(timer_, &QTimer::timeout, this, [this] {
        phase_ = (phase_ + 1) % 12;
        update();
    });
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(tr("In progress"));
}

QSize ActivitySpinner::sizeHint() const {
    const int side = int(std::ceil(size_));
    return {side, side};
}

void ActivitySpinner::paint(QPainter& p, const QRectF& rect, int phase, const QColor& color, Trail trail) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(rect.width(), rect.height());
    const QPointF c = rect.center();
    const double outer = side / 2;
    const double inner = outer * 0.48;
    const double width = std::max(1.5, side * 0.085);
    for (int i = 0; i < 12; ++i) {
        // The leading spoke is darkest; the trail fades over the others.
        const int age = (phase - i + 12) % 12;
        // The oldest spoke keeps about 0.22 in the gentle trail; the steep one meets its floor of
        // 0.18 at ages 10 and 11.
        const double opacity =
            trail == Trail::gentle ? 1.0 - age / 12.0 * 0.85 : std::max(0.18, 1.0 - age / 11.0);
        QColor spoke = color;
        spoke.setAlphaF(float(color.alphaF() * opacity));
        p.setPen(QPen(spoke, width, Qt::SolidLine, Qt::RoundCap));
        // Spokes are 30 degrees apart, and the quarter turn back puts spoke 0 at the top.
        const double a = i * M_PI / 6 - M_PI / 2;
        const QPointF dir(std::cos(a), std::sin(a));
        // Stopping half a pen width short lets the round cap end on the rim.
        p.drawLine(c + dir * inner, c + dir * (outer - width / 2));
    }
    p.restore();
}

void ActivitySpinner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRectF r((width() - size_) / 2, (height() - size_) / 2, size_, size_);
    paint(p, r, phase_, Palette::secondary(Palette::isDarkAround(this)), trail_);
}

void ActivitySpinner::showEvent(QShowEvent*) {
    timer_->start();
}

void ActivitySpinner::hideEvent(QHideEvent*) {
    timer_->stop();
}

} // namespace brisma
