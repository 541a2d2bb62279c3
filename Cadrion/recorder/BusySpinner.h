#pragma once

#include <QWidget>

class QTimer;

namespace brisma {

// The indeterminate progress indicator of the recorder's pages: twelve spokes fading round in the
// secondary text colour. It turns only while it is shown.
class BusySpinner : public QWidget {
    Q_OBJECT
public:
    explicit BusySpinner(double size = 28, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // One frame of the spinner in `rect`; `phase` counts spokes. Also drawn by the live view.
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
