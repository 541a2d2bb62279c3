/*
 * Covers the parent with a veil and a centred card, following the parent's size through an event
 * filter. The layout places card_ and its spinner and text, while paintEvent reads the card's
 * geometry and draws its shadow, fill and edge on the overlay itself, so the children appear on
 * top.
 */
#include "Cadrion/shell/ImportOverlay.h"

#include "Cadrion/kit/ActivitySpinner.h"
#include "Cadrion/kit/Palette.h"
#include "Cadrion/kit/PlainText.h"
#include "Cadrion/kit/Shapes.h"

#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace brisma {

ImportOverlay::ImportOverlay(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("importOverlay"));
    auto* outer = new QVBoxLayout(this);
    outer->setAlignment(Qt::AlignCenter);
    card_ = new QWidget;
    auto* column = new QVBoxLayout(card_);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(12);
    column->addWidget(new ActivitySpinner(24, nullptr, ActivitySpinner::Trail::steep), 0, Qt::AlignHCenter);
    QLabel* text = plainLabel(QStringLiteral("Importing…"), TextStyle::callout, QFont::Medium);
    text->setAlignment(Qt::AlignCenter);
    column->addWidget(text);
    card_->setMinimumWidth(140);
    outer->addWidget(card_);
    // The parent must not be null, since it is watched and measured here. The filter sees only
    // later resizes, so the present size is taken once by hand.
    parent->installEventFilter(this);
    setGeometry(parent->rect());
    hide();
}

bool ImportOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) setGeometry(parentWidget()->rect());
    return QWidget::eventFilter(watched, event);
}

void ImportOverlay::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = Palette::isDark(this);
    // The column's own content fades behind the card, so the two never read as one.
    QColor veil = MacPalette::background(dark);
    veil.setAlphaF(0.82f);
    p.fillRect(rect(), veil);
    const QRectF r = QRectF(card_->geometry());
    const QPainterPath shape = continuousRoundedRect(r, 20);
    paintShadow(p, shape, QColor(0, 0, 0, dark ? 110 : 40), 16, QPointF(0, 4));
    p.fillPath(shape, dark ? QColor(0x2C, 0x2C, 0x2E, 240) : QColor(0xFB, 0xFB, 0xFB, 240));
    QColor edge = Palette::primary(dark);
    edge.setAlphaF(0.08f);
    p.setPen(QPen(edge, 1));
    // A pen 1 wide straddles its path, so the half-point inset keeps the whole edge inside the
    // card; the corner radius shrinks with it, from 20 to 19.5.
    p.drawPath(continuousRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), 19.5));
}

} // namespace brisma
