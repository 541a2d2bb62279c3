/*
 * Draws a ring of twelve fading spokes and turns it with a timer. Each tick advances the phase and
 * asks for a repaint; paintEvent hands that phase to the static paint, which reads no widget
 * state, so a caller can also draw a frame with a phase of its own.
 */
#include "Cadrion/shell/ActivitySpinner.h"

#include "Cadrion/kit/Palette.h"

#include <QPainter>
#include <QTimer>
#include <cmath>

namespace brisma {

ActivitySpinner::ActivitySpinner(double size, QWidget* parent)
    : QWidget(parent), size_(size), timer_(new QTimer(this)) {
    timer_->setInterval(80);
    connect(timer_, &QTimer::timeout, this, [this] {
        phase_ = (phase_ + 1) % 12;
        update();
    });
    setFixedSize(sizeHint());
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize ActivitySpinner::sizeHint() const {
    const int s = static_cast<int>(std::ceil(size_));
    return {s, s};
}

void ActivitySpinner::showEvent(QShowEvent*) {
    timer_->start();
}

void ActivitySpinner::hideEvent(QHideEvent*) {
    timer_->stop();
}

void ActivitySpinner::paint(QPainter& p, const QRectF& rect, int phase, const QColor& color) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(rect.center());
    const double r = std::min(rect.width(), rect.height()) / 2;
    QPen pen(color, std::max(1.5, r * 0.17), Qt::SolidLine, Qt::RoundCap);
    for (int i = 0; i < 12; ++i) {
        // The spoke at the phase is the darkest; the ones behind it fade out.
        const int age = (phase - i + 12) % 12;
        QColor c = color;
        // At phase 3, spoke 3 has age 0 and full alpha, spoke 2 has age 1 and about 0.91 of it,
        // and spoke 4 has age 11, whose 0 is raised to 0.18.
        c.setAlphaF(static_cast<float>(color.alphaF() * std::max(0.18, 1.0 - age / 11.0)));
        pen.setColor(c);
        p.setPen(pen);
        // Thirty degrees a spoke, less a quarter turn so that spoke 0 points up; y grows
        // downwards, so rising phases run clockwise.
        const double a = i * M_PI / 6 - M_PI / 2;
        p.drawLine(QPointF(std::cos(a) * r * 0.5, std::sin(a) * r * 0.5),
                   QPointF(std::cos(a) * r * 0.92, std::sin(a) * r * 0.92));
    }
    p.restore();
}

void ActivitySpinner::paintEvent(QPaintEvent*) {
    QPainter p(this);
    paint(p, rect(), phase_, Palette::secondary(Palette::isDark(this)));
}

} // namespace brisma
