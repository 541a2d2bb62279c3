#pragma once

#include <QWidget>

class QTimer;

namespace brisma {

// The desktop's indeterminate progress indicator: twelve spokes fading round, in the secondary text
// colour. It turns only while shown.
class ActivitySpinner : public QWidget {
    Q_OBJECT
public:
    explicit ActivitySpinner(double size, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    // Paints one frame of a spinner into `rect`; `phase` counts spokes.
    static void paint(QPainter& painter, const QRectF& rect, int phase, const QColor& color);

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    double size_;
    int phase_ = 0;
    QTimer* timer_;
};

} // namespace brisma
