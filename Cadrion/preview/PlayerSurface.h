#pragma once

// Shows a player's frame: the whole picture scaled to fit with its proportions kept (letterboxed, never
// cropped), nothing at all (transparent) before the first frame, so what lies beneath shows through. It
// only binds to the player and repaints on each new frame; it never starts, pauses or seeks it.

#include "Cadrion/media/Player.h"

#include <QPointer>
#include <QWidget>

class QPainter;

namespace brisma {

class PlayerSurface : public QWidget {
    Q_OBJECT

public:
    explicit PlayerSurface(Player* player = nullptr, QWidget* parent = nullptr);

    Player* player() const { return player_; }
    // Rebinds only when it is another player.
    void setPlayer(Player* player);

    // The rectangle a frame of `frame` size takes inside `bounds`: fitted, centred.
    static QRectF fittedRect(QSizeF frame, const QRectF& bounds);
    // Draws the player's current frame fitted into `bounds`; false when it has none to show.
    static bool drawFrame(QPainter& painter, const Player* player, const QRectF& bounds, double opacity = 1);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<Player> player_;
    QMetaObject::Connection frames_;
};

} // namespace brisma
