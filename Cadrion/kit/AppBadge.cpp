/*
 * Draws the application's mark with vector paths, either on a coloured tile with a tilted card or
 * alone on a transparent ground. One helper draws the phone for both, with all measures as
 * fractions of the side, so the artwork has the same proportions at every size. The two widgets
 * only reserve space and, on each repaint, ask for artwork at the screen's pixel density.
 */
#include "Cadrion/kit/AppBadge.h"

#include "Cadrion/kit/Shapes.h"

#include <QLinearGradient>
#include <QPainter>
#include <cmath>

namespace brisma {
namespace {

const QColor kWarm(0xFF, 0x6B, 0x4A);
const QColor kDeep(0xD9, 0x1E, 0x5B);

// The mark: a phone standing in a frame, its screen playing. Drawn into a unit square of side s.
void drawMark(QPainter& p, double s, bool onBadge) {
    // The body is centred in the square (0.33 + 0.17 and 0.17 + 0.33 both give 0.5), so turning or
    // scaling about the middle keeps it in place.
    const QRectF body(s * 0.33, s * 0.17, s * 0.34, s * 0.66);
    const QPainterPath phone = continuousRoundedRect(body, s * 0.075);
    const QRectF screen = body.adjusted(s * 0.025, s * 0.025, -s * 0.025, -s * 0.025);
    const QPainterPath glass = continuousRoundedRect(screen, s * 0.052);
    if (onBadge) {
        // The picture the phone is framed on: a tilted card behind it.
        p.save();
        p.translate(s / 2, s / 2);
        p.rotate(-12);
        const QRectF card(-s * 0.27, -s * 0.25, s * 0.54, s * 0.5);
        QLinearGradient cg(card.topLeft(), card.bottomRight());
        cg.setColorAt(0, QColor(255, 255, 255, 80));
        cg.setColorAt(1, QColor(255, 255, 255, 30));
        p.fillPath(continuousRoundedRect(card, s * 0.07), cg);
        p.restore();
        // The shadow is painted before the phone, which then covers the part beneath it, and after
        // the card, so it falls on the card.
        paintShadow(p, phone, QColor(90, 0, 30, 70), s * 0.05, QPointF(0, s * 0.02));
        p.fillPath(phone, QColor(255, 255, 255));
        QLinearGradient g(screen.topLeft(), screen.bottomRight());
        g.setColorAt(0, QColor(0xFF, 0xE3, 0xD6));
        g.setColorAt(1, QColor(0xFF, 0xC2, 0xCF));
        p.fillPath(glass, g);
    } else {
        // Without a tile behind it, the phone carries the warm gradient itself, and its glass is
        // almost white so that the coloured play sign stands out.
        QLinearGradient g(body.topLeft(), body.bottomRight());
        g.setColorAt(0, kWarm);
        g.setColorAt(1, kDeep);
        p.fillPath(phone, g);
        p.fillPath(glass, QColor(255, 255, 255, 235));
    }
    // The island.
    const QRectF island(screen.center().x() - s * 0.04, screen.top() + s * 0.022, s * 0.08, s * 0.022);
    p.fillPath(capsule(island), QColor(0x1A, 0x1A, 0x1E));
    // Play.
    const QPointF c = screen.center() + QPointF(s * 0.008, s * 0.01);
    const double r = s * 0.075;
    QPainterPath tri;
    tri.moveTo(c + QPointF(-r * 0.62, -r));
    tri.lineTo(c + QPointF(r * 0.98, 0));
    tri.lineTo(c + QPointF(-r * 0.62, r));
    tri.closeSubpath();
    QPainterPathStroker round;
    round.setWidth(s * 0.02);
    round.setJoinStyle(Qt::RoundJoin);
    // Joining the triangle with its round-joined stroke rounds the corners and grows the shape by
    // half the stroke, 0.01 of the side.
    const QPainterPath soft = tri.united(round.createStroke(tri));
    QLinearGradient pg(c - QPointF(r, r), c + QPointF(r, r));
    pg.setColorAt(0, kWarm);
    pg.setColorAt(1, kDeep);
    p.fillPath(soft, pg);
}

} // namespace

// Expects a positive side in pixels. Outside the rounded tile the image stays transparent, so the
// widget's shadow can show around the corners.
QImage AppBadge::artwork(int side) {
    QImage img(side, side, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    const double s = side;
    const QPainterPath tile = continuousRoundedRect(QRectF(0, 0, s, s), s * 0.225);
    QLinearGradient g(0, 0, s, s);
    g.setColorAt(0, kWarm);
    g.setColorAt(1, kDeep);
    p.fillPath(tile, g);
    // A soft light from above.
    QLinearGradient sheen(0, 0, 0, s);
    sheen.setColorAt(0, QColor(255, 255, 255, 46));
    // The light fades out a little below the middle, leaving the lower part of the gradient
    // unchanged.
    sheen.setColorAt(0.55, QColor(255, 255, 255, 0));
    p.fillPath(tile, sheen);
    drawMark(p, s, true);
    return img;
}

QImage BrandLogo::artwork(int side) {
    QImage img(side, side, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    // Alone, the phone fills the square's height.
    p.translate(side / 2.0, side / 2.0);
    // Scaling between the two moves works about the centre; the phone's height grows from 0.66 to
    // about 0.94 of the side and still fits.
    p.scale(1.42, 1.42);
    p.translate(-side / 2.0, -side / 2.0);
    drawMark(p, side, false);
    return img;
}

AppBadge::AppBadge(double size, QWidget* parent) : QWidget(parent), size_(size) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

// A size of 64 asks for 64 + 13 by 64 + 16. The extra height is larger because the shadow is
// shifted downwards.
QSize AppBadge::sizeHint() const {
    // Room for the shadow below the square.
    const int side = static_cast<int>(std::ceil(size_));
    return {side + static_cast<int>(std::ceil(size_ * 0.2)),
            side + static_cast<int>(std::ceil(size_ * 0.24))};
}

void AppBadge::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    // The square sits slightly above the middle, which leaves more room for the shadow below.
    const QRectF square((width() - size_) / 2.0, (height() - size_) / 2.0 - size_ * 0.02, size_, size_);
    paintShadow(p, continuousRoundedRect(square, size_ * 0.225), QColor(0, 0, 0, 31), size_ * 0.08,
                QPointF(0, size_ * 0.04));
    const double dpr = devicePixelRatioF();
    // The artwork is made at device pixels, 96 for a size of 64 at a density of 1.5, and drawn
    // into the square in points, so it stays sharp.
    p.drawImage(square, artwork(static_cast<int>(std::ceil(size_ * dpr))));
}

BrandLogo::BrandLogo(double size, QWidget* parent) : QWidget(parent), size_(size) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

QSize BrandLogo::sizeHint() const {
    const int side = static_cast<int>(std::ceil(size_));
    return {side, side};
}

void BrandLogo::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QRectF square((width() - size_) / 2.0, (height() - size_) / 2.0, size_, size_);
    // As with the badge, the pixel side follows the density while the target square stays in
    // points.
    p.drawImage(square, artwork(static_cast<int>(std::ceil(size_ * devicePixelRatioF()))));
}

} // namespace brisma
