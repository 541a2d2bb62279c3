/*
 * Draws a plate, then the poster or a plain placeholder under a spinner, then a badge scaled by
 * two animations. pictureRect() places both the painted picture and the spinner, so a new poster,
 * which can change the ratio, must re-place the spinner just as a resize does. The animations only
 * write badgeScale_ and bounce_ and ask for a repaint; paintBadge() combines the two into one
 * scale.
 */
#include "Cadrion/timeline/ExportPosterArea.h"

#include "Cadrion/kit/ActivitySpinner.h"
#include "Cadrion/kit/AppIcon.h"
#include "Cadrion/kit/Motion.h"
#include "Cadrion/kit/Palette.h"
#include "Cadrion/kit/Shapes.h"

#include <QPainter>
#include <QVariantAnimation>
#include <cmath>

namespace brisma {
namespace {

constexpr double kMaxPictureHeight = 260;
constexpr double kBadge = 32;
constexpr double kBadgeMargin = 12;
constexpr double kBadgeIcon = 18;
const QColor kGreen(52, 199, 89);

} // namespace

// A ratio of zero, below zero or NaN becomes 1, since pictureRect() divides by it.
ExportPosterArea::ExportPosterArea(double aspectRatio, QWidget* parent)
    : QWidget(parent), aspect_(aspectRatio > 0 ? aspectRatio : 1), spinner_(new ActivitySpinner(24, this)),
      badgeIn_(new QVariantAnimation(this)), bounceAnim_(new QVariantAnimation(this)) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(kPictureHeight + 2 * kMargin);
    setAccessibleName(QString()); // the picture is decoration
    Motion::configure(badgeIn_, Motion::Spring::smooth);
    connect(badgeIn_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        badgeScale_ = v.toDouble();
        update();
    });
    // Up and back: a quick swell with the bouncy spring's overshoot.
    bounceAnim_->setDuration(Motion::reduceMotion() ? 1 : 420);
    // The values are added to 1 as a scale factor: the badge swells to 1.22, dips to 0.95 and
    // settles at 1, so a finished bounce leaves its size unchanged.
    bounceAnim_->setKeyValueAt(0, 0.0);
    bounceAnim_->setKeyValueAt(0.35, 0.22);
    bounceAnim_->setKeyValueAt(0.7, -0.05);
    bounceAnim_->setKeyValueAt(1, 0.0);
    bounceAnim_->setEasingCurve(QEasingCurve::InOutSine);
    connect(bounceAnim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        bounce_ = v.toDouble();
        update();
    });
}

QSize ExportPosterArea::sizeHint() const {
    return {400, kPictureHeight + 2 * kMargin};
}

void ExportPosterArea::setPoster(const std::optional<QImage>& poster) {
    poster_ = poster;
    // A null image counts as no poster, so the placeholder and spinner stay.
    if (poster_ && poster_->isNull()) poster_.reset();
    // Cleared because paintEvent() compares sizes only and would keep the old picture when a new
    // one is drawn at the same size.
    scaled_ = QImage();
    spinner_->setVisible(!poster_);
    resizeEvent(nullptr);
    update();
}

QRectF ExportPosterArea::pictureRect() const {
    const double ratio = poster_ ? double(poster_->width()) / std::max(1, poster_->height()) : aspect_;
    const QRectF space(0, kMargin, width(), std::min<double>(kPictureHeight, kMaxPictureHeight));
    // Full height first, then limited by width: a 16:9 picture 210 high would be about 373 wide,
    // but a 400-wide area leaves 360 between the margins, so it becomes 360 by 202.5.
    QSizeF s(space.height() * ratio, space.height());
    if (s.width() > space.width() - 2 * kMargin) s = QSizeF(space.width() - 2 * kMargin, (space.width() - 2 * kMargin) / ratio);
    return QRectF(space.center().x() - s.width() / 2, space.center().y() - s.height() / 2, s.width(), s.height());
}

QRectF ExportPosterArea::badgeRect() const {
    return QRectF(width() - kBadgeMargin - kBadge, height() - kBadgeMargin - kBadge, kBadge, kBadge);
}

void ExportPosterArea::setBadgeShown(bool shown) {
    if (shown == badgeShown_) return;
    badgeShown_ = shown;
    badgeIn_->stop();
    // Starting from the current scale lets a reversal midway continue without a jump.
    badgeIn_->setStartValue(badgeScale_);
    badgeIn_->setEndValue(shown ? 1.0 : 0.0);
    badgeIn_->start();
}

void ExportPosterArea::bounceBadge() {
    bounceAnim_->stop();
    bounceAnim_->start();
}

void ExportPosterArea::resizeEvent(QResizeEvent*) {
    const QRectF r = pictureRect();
    const QSize s = spinner_->sizeHint();
    spinner_->setGeometry(int(r.center().x() - s.width() / 2.0), int(r.center().y() - s.height() / 2.0),
                          s.width(), s.height());
}

void ExportPosterArea::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const bool dark = Palette::isDarkAround(this);
    QColor plate = Palette::primary(dark);
    plate.setAlphaF(0.045f);
    p.fillPath(continuousRoundedRect(QRectF(rect()), 14), plate);

    const QRectF r = pictureRect();
    const QPainterPath shape = continuousRoundedRect(r, 20);
    paintShadow(p, shape, QColor(0, 0, 0, 31), 14, QPointF(0, 6));
    if (poster_) {
        // Filled as a brush, so the rounded edge is antialiased (a clip path would not be).
        const double dpr = devicePixelRatioF();
        const QSize pixels = (r.size() * dpr).toSize();
        if (scaled_.size() != pixels)
            scaled_ = poster_->scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QBrush brush(scaled_);
        // The image holds device pixels, so the brush first shrinks it by the pixel ratio and then
        // moves it to the picture: at ratio 2 a 360-wide picture uses 720 pixels scaled by 0.5.
        brush.setTransform(QTransform::fromScale(1 / dpr, 1 / dpr) * QTransform::fromTranslate(r.x(), r.y()));
        p.fillPath(shape, brush);
    } else {
        p.fillPath(shape, Palette::fill(dark));
    }
    paintBadge(p);
}

void ExportPosterArea::paintBadge(QPainter& p) {
    if (badgeScale_ <= 0.001) return;
    const QRectF r = badgeRect();
    p.save();
    p.setOpacity(std::clamp(badgeScale_, 0.0, 1.0));
    p.translate(r.center());
    // The bounce multiplies the shown scale, so it cannot bring back a hidden badge.
    const double s = badgeScale_ * (1 + bounce_);
    p.scale(s, s);
    const QRectF local(-kBadge / 2, -kBadge / 2, kBadge, kBadge);
    p.setPen(Qt::NoPen);
    p.setBrush(kGreen);
    p.drawEllipse(local);
    paintIcon(p, AppIcon::check, QRectF(-kBadgeIcon / 2, -kBadgeIcon / 2, kBadgeIcon, kBadgeIcon), Qt::white);
    p.restore();
}

} // namespace brisma
