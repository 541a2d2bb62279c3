/*
 * Shows an endless progress wheel of twelve spokes: a timer steps phase_ round and each step
 * repaints. The timer runs only between the show and hide events, so a hidden spinner causes no
 * wake-ups. The drawing itself depends only on the arguments of paint.
 */
#include "Cadrion/recorder/BusySpinner.h"

#include "Cadrion/kit/Palette.h"

#include <QPainter>
#include <QTimer>
#include <cmath>

namespace brisma {

BusySpinner::BusySpinner(double size, QWidget* parent)
    : QWidget(parent), size_(size), timer_(new QTimer(this)) {
    timer_->setInterval(83); // a full turn a second
    connect(timer_, &QTimer::timeout, this, [this] {
        phase_ = (phase_ + 1) % 12;
        update();
    });
    setAttribute(Qt::WA_TranslucentBackground);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAccessibleName(tr("In progress"));
}

QSize BusySpinner::sizeHint() const {
    const int side = int(std::ceil(size_));
    return {side, side};
}

void BusySpinner::paint(QPainter& p, const QRectF& rect, int phase, const QColor& color) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    const double side = std::min(rect.width(), rect.height());
    const QPointF c = rect.center();
    const double outer = side / 2;
    const double inner = outer * 0.48;
    // Never thinner than 1.5: a side of 20 gives 1.7, while 16 would give 1.36.
    const double width = std::max(1.5, side * 0.085);
    for (int i = 0; i < 12; ++i) {
        // The leading spoke is darkest; the trail fades over the others.
        const int age = (phase - i + 12) % 12;
        QColor spoke = color;
        // Age 0 keeps the full alpha, and age 11 still has about 22% of it.
        spoke.setAlphaF(float(color.alphaF() * (1.0 - age / 12.0 * 0.85)));
        p.setPen(QPen(spoke, width, Qt::SolidLine, Qt::RoundCap));
        // The quarter turn back puts spoke 0 at the top; as y points down, higher spokes follow
        // clockwise.
        const double a = i * M_PI / 6 - M_PI / 2;
        const QPointF dir(std::cos(a), std::sin(a));
        // Half the pen width is left for the round cap, which then ends at the outer radius.
        p.drawLine(c + dir * inner, c + dir * (outer - width / 2));
    }
    p.restore();
}

void BusySpinner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QRectF r((width() - size_) / 2, (height() - size_) / 2, size_, size_);
    paint(p, r, phase_, Palette::secondary(Palette::isDarkAround(this)));
}

void BusySpinner::showEvent(QShowEvent*) {
    timer_->start();
}

void BusySpinner::hideEvent(QHideEvent*) {
    timer_->stop();
}

} // namespace brisma
