#pragma once

#include <QWidget>

class QTimer;

namespace brisma {

// The indeterminate progress indicator: twelve spokes fading round in the secondary text colour.
// It turns only while it is shown.
class ActivitySpinner : public QWidget {
    Q_OBJECT
public:
    // How far the trail behind the leading spoke fades: `gentle` keeps every spoke visible (the
    // recorder's pages), `steep` lets the last ones sink to a faint floor (the window's overlays).
    enum class Trail { gentle, steep };

    explicit ActivitySpinner(double size = 28, QWidget* parent = nullptr, Trail trail = Trail::gentle);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }
    // One frame of the spinner in `rect`; `phase` counts spokes. Also drawn by views that animate
    // spinners of their own (the live view, the recording list).
    static void paint(QPainter& painter, const QRectF& rect, int phase, const QColor& color,
                      Trail trail = Trail::gentle);

protected:
    void paintEvent(QPaintEvent*) override;
    void showEvent(QShowEvent*) override;
    void hideEvent(QHideEvent*) override;

private:
    double size_;
    Trail trail_;
    int phase_ = 0;
    QTimer* timer_;
};

} // namespace brisma
