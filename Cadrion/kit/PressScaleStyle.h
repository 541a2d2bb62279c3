#pragma once

#include <QObject>
#include <QRectF>

class QAbstractButton;
class QPainter;
class QVariantAnimation;

namespace brisma {

// The press feedback of the kit's painted buttons: the label shrinks to 0.97 about its centre and dims
// to 0.85 while pressed, easing out over 0.12 s. Under reduce motion it dims but keeps its size.
class PressScaleStyle : public QObject {
    Q_OBJECT

public:
    explicit PressScaleStyle(QAbstractButton* button);

    // 0 at rest, 1 fully pressed.
    double amount() const { return amount_; }
    double scale() const;
    double opacity() const;
    // Applies the scale (about the rectangle's centre) and the opacity to the painter.
    void apply(QPainter& painter, const QRectF& rect) const;

private:
    void track(bool pressed);

    QAbstractButton* button_;
    QVariantAnimation* animation_;
    double amount_ = 0.0;
};

} // namespace brisma
