#pragma once

#include <QWidget>

namespace brisma {

// A thin track with the played part in the accent colour; a click or a drag asks for that moment.
class SeekBar : public QWidget {
    Q_OBJECT
public:
    explicit SeekBar(QWidget* parent = nullptr);
    void setPosition(double time, double duration);
    double time() const { return time_; }
    double duration() const { return duration_; }
    // The moment under x, in seconds.
    double timeAt(double x) const;
    QSize sizeHint() const override { return {400, 18}; }

signals:
    void seekRequested(double time);

protected:
    void paintEvent(QPaintEvent*) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    double time_ = 0;
    double duration_ = 0;
};

} // namespace brisma
