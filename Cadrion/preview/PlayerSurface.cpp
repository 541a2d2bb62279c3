/*
 * Paints a player's current frame, centred and in proportion, on a translucent widget. A new frame
 * only schedules a repaint, and paintEvent() fetches whatever frame is current by then.
 */
#include "Cadrion/preview/PlayerSurface.h"

#include "Cadrion/media/Player.h"

#include <QPainter>

namespace brisma {

PlayerSurface::PlayerSurface(Player* player, QWidget* parent) : QWidget(parent) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
    setPlayer(player);
}

void PlayerSurface::setPlayer(Player* player) {
    // Setting the same player again changes nothing, but a null player still goes on while frames_
    // holds a connection to drop.
    if (player_ == player && (player || !frames_)) return;
    disconnect(frames_);
    player_ = player;
    if (player) frames_ = connect(player, &Player::frameChanged, this, qOverload<>(&QWidget::update));
    update();
}

QRectF PlayerSurface::fittedRect(QSizeF frame, const QRectF& bounds) {
    if (frame.isEmpty() || bounds.isEmpty()) return {};
    // A 1080 × 1920 frame in 300 × 300 becomes 168.75 × 300.
    const QSizeF fitted = frame.scaled(bounds.size(), Qt::KeepAspectRatio);
    return QRectF(bounds.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
}

bool PlayerSurface::drawFrame(QPainter& painter, const Player* player, const QRectF& bounds, double opacity) {
    if (!player || opacity <= 0) return false;
    const QImage frame = player->currentFrame();
    if (frame.isNull()) return false;
    painter.save();
    // Multiplied into the painter's own opacity, so a caller's fade still counts: 0.5 within 0.5
    // draws at 0.25.
    painter.setOpacity(painter.opacity() * opacity);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(fittedRect(frame.size(), bounds), frame);
    painter.restore();
    return true;
}

void PlayerSurface::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    drawFrame(painter, player_, rect());
}

} // namespace brisma
