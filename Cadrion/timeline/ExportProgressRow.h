#pragma once

#include <QWidget>

namespace brisma {

// The exporting screen's progress: a linear bar, and under it the whole percent and, when more than three
// seconds are left, the time left, in the callout font with digits of one width so they do not jitter.
class ExportProgressRow : public QWidget {
    Q_OBJECT
public:
    explicit ExportProgressRow(QWidget* parent = nullptr);

    void setProgress(double progress);
    void setRemaining(double seconds);
    double progress() const { return progress_; }
    QString percentText() const;
    // Empty when nothing is shown.
    QString timeLeftText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double progress_ = 0;
    double remaining_ = 0;
};

} // namespace brisma
