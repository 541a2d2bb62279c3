/*
 * Paints the phone's latest frame centred in the widget, with a spinner when there is none and a
 * titled plate on top during saving. setScreen and setSaving store the state and switch the two
 * child widgets, which placeChildren keeps centred. pictureRect works out the frame's place from
 * the widget's size, and paintEvent draws there from a cached scaled copy. That copy is remade
 * when the frame or its size in device pixels changes.
 */
#include "Cadrion/recorder/LiveView.h"

#include "Cadrion/kit/ActivitySpinner.h"
#include "Cadrion/kit/Palette.h"
#include "Cadrion/kit/PlainText.h"
#include "Cadrion/kit/Shapes.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <cmath>

namespace brisma {
namespace {

// A rounded plate of the regular material: a frosted, nearly opaque fill with a hairline edge.
class SavingBadge : public QWidget {
public:
    explicit SavingBadge(QWidget* parent) : QWidget(parent) {
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(20, 20, 20, 20);
        row->setSpacing(10);
        row->addWidget(new ActivitySpinner(18, this));
        auto* title = plainLabel(QStringLiteral("Saving…"), TextStyle::body, QFont::Medium, this);
        row->addWidget(title);
        setAttribute(Qt::WA_TranslucentBackground);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool dark = Palette::isDarkAround(this);
        // The plate is inset by 8 on each side to leave room for its shadow, which would otherwise
        // be cut off at the widget's edge.
        const QPainterPath shape = continuousRoundedRect(QRectF(rect()).adjusted(8, 8, -8, -8), 20);
        paintShadow(p, shape, QColor(0, 0, 0, dark ? 90 : 40), 8, QPointF(0, 2));
        p.fillPath(shape, dark ? QColor(40, 40, 44, 228) : QColor(246, 246, 248, 232));
        p.setPen(QPen(dark ? QColor(255, 255, 255, 28) : QColor(0, 0, 0, 20), 1));
        p.drawPath(shape);
    }
};

} // namespace

LiveView::LiveView(QWidget* parent)
    : QWidget(parent), waiting_(new ActivitySpinner(28, this)), badge_(new SavingBadge(this)) {
    setAccessibleName(QStringLiteral("Live view of your iPhone's screen"));
    badge_->hide();
}

void LiveView::setScreen(const QImage& screen) {
    const bool had = !screen_.isNull();
    screen_ = screen;
    waiting_->setVisible(screen_.isNull());
    // A null image after a real one must repaint too, to wipe the old frame; only null after null
    // changes nothing on screen.
    if (had || !screen_.isNull()) update();
}

void LiveView::setSaving(bool saving) {
    if (saving == saving_) return;
    saving_ = saving;
    badge_->setVisible(saving);
    placeChildren();
}

QRectF LiveView::pictureRect() const {
    if (screen_.isNull() || width() <= 0 || height() <= 0) return {};
    // A 1000x2000 frame in a 400x600 view becomes 300x600, placed at (50, 0).
    const QSizeF fitted = QSizeF(screen_.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
    return QRectF(QPointF((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
}

void LiveView::resizeEvent(QResizeEvent*) {
    placeChildren();
}

void LiveView::placeChildren() {
    const QSize s = waiting_->sizeHint();
    waiting_->setGeometry(QRect(QPoint((width() - s.width()) / 2, (height() - s.height()) / 2), s));
    badge_->adjustSize();
    // The badge paints its plate 8 inside each edge, so adding 16 here leaves the plate itself as
    // large as the layout's size hint.
    const QSize b = badge_->sizeHint() + QSize(16, 16);
    badge_->setGeometry(QRect(QPoint((width() - b.width()) / 2, (height() - b.height()) / 2), b));
    badge_->raise();
}

void LiveView::paintEvent(QPaintEvent*) {
    const QRectF target = pictureRect();
    if (target.isEmpty()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPainterPath shape = continuousRoundedRect(target, kCornerRadius);
    const bool dark = Palette::isDarkAround(this);
    paintShadow(p, shape, QColor(0, 0, 0, dark ? 110 : 46), 10, QPointF(0, 3));

    // A real downscale once per frame (plain bilinear sampling shimmers on the phone's fine text).
    const double dpr = devicePixelRatioF();
    const QSize pixels(int(std::lround(target.width() * dpr)), int(std::lround(target.height() * dpr)));
    if (scaledKey_ != screen_.cacheKey() || scaled_.size() != pixels) {
        // The target already has the frame's shape to within rounding, so the ratio is ignored:
        // the result then has exactly the size compared above, and a repaint of the same frame can
        // reuse it.
        scaled_ = screen_.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        scaled_.setDevicePixelRatio(dpr);
        scaledKey_ = screen_.cacheKey();
    }
    p.save();
    p.setClipPath(shape);
    p.drawImage(target, scaled_);
    p.restore();
    p.setPen(QPen(dark ? QColor(255, 255, 255, 26) : QColor(0, 0, 0, 22), 1));
    // Half a unit of inset keeps the 1 wide line inside the picture's edge, and the radius shrinks
    // by the same amount to stay parallel.
    p.drawPath(continuousRoundedRect(target.adjusted(0.5, 0.5, -0.5, -0.5), kCornerRadius - 0.5));
}

} // namespace brisma
