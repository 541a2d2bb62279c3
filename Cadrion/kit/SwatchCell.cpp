/*
 * Draws a square, checkable picture button whose content is a callback, so the same cell can show
 * an image or anything else that can be painted. Painting goes from the centred outer square to
 * the clipped picture and then to the frame, which is a free function so that other widgets can
 * share it. The checked state is changed through setSelected, as a click leaves it alone.
 */
#include "Cadrion/kit/SwatchCell.h"

#include "Cadrion/kit/AppSettings.h"
#include "Cadrion/kit/FocusRing.h"
#include "Cadrion/kit/Palette.h"
#include "Cadrion/kit/PlainText.h"
#include "Cadrion/kit/Shapes.h"

#include <QPainter>

namespace brisma {

SwatchCell::SwatchCell(bool selected, const QString& label, Content content, QWidget* parent)
    : QAbstractButton(parent), content_(std::move(content)), press_(this) {
    // Must come before setChecked, which a button that isn't checkable ignores.
    setCheckable(true);
    setChecked(selected);
    setAccessibleName(label);
    setToolTip(plainToolTip(label));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    trackKeyboardFocus(this);
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Layouts ask for heightForWidth only when the policy carries this flag.
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
    connect(&AppSettings::shared(), &AppSettings::accentChanged, this, [this] { update(); });
}

SwatchCell::Content SwatchCell::imageContent(const QImage& image) {
    // The image is captured by value, so the callback may outlive the caller's copy.
    return [image](QPainter& p, const QRectF& r) {
        if (image.isNull()) return;
        // Fill the square: crop the longer side around the centre.
        const QSizeF s = image.size();
        // The larger factor fills both directions: a 200 × 100 image in a 58-point square gets
        // 0.58 and becomes 116 × 58, and the clip set in paintEvent hides 29 points on each side.
        const double k = std::max(r.width() / s.width(), r.height() / s.height());
        const QSizeF fitted = s * k;
        const QRectF target(r.center().x() - fitted.width() / 2, r.center().y() - fitted.height() / 2,
                            fitted.width(), fitted.height());
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(target, image);
    };
}

void SwatchCell::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = Palette::isDark(this);
    const double side = std::min(width(), height());
    const QRectF outer((width() - side) / 2.0, (height() - side) / 2.0, side, side);
    press_.apply(p, outer);

    const QRectF picture = outer.adjusted(3, 3, -3, -3);
    const QPainterPath clip = continuousRoundedRect(picture, 10);
    // The restore removes the clip, which would otherwise cut off the ring, and undoes whatever
    // state the content set.
    p.save();
    p.setClipPath(clip);
    if (content_) content_(p, picture);
    p.restore();

    paintPictureFrame(p, picture, outer, 10, dark, isChecked(), hasKeyboardFocus(this));
}

void paintPictureFrame(QPainter& p, const QRectF& picture, const QRectF& ring, double radius, bool dark,
                       bool selected, bool focused) {
    QColor hair = Palette::separator(dark);
    hair.setAlphaF(hair.alphaF() * 0.6f);
    p.setPen(QPen(hair, 0.5));
    p.setBrush(Qt::NoBrush);
    p.drawPath(continuousRoundedRect(picture.adjusted(0.25, 0.25, -0.25, -0.25), radius - 0.25));
    if (selected) {
        // Half the pen width as inset keeps the stroke inside the ring. With radius 10 the line
        // runs at 11.75 and its outer edge at 13. Selection wins over focus, so the two rings are
        // never drawn together.
        p.setPen(QPen(AppSettings::shared().accentColor(), 2.5));
        p.drawPath(continuousRoundedRect(ring.adjusted(1.25, 1.25, -1.25, -1.25), radius + 1.75));
    } else if (focused) {
        QColor f = AppSettings::shared().accentColor();
        f.setAlphaF(0.5f);
        p.setPen(QPen(f, 2.0));
        p.drawPath(continuousRoundedRect(ring.adjusted(1, 1, -1, -1), radius + 2));
    }
}

} // namespace brisma
