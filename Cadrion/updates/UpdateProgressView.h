#pragma once

#include <QWidget>

namespace brisma {

// The required-update screen's progress: a linear bar in the accent colour and, 20 points under it, the
// whole percent in the caption font with digits of one width. GUI thread only.
class UpdateProgressView : public QWidget {
    Q_OBJECT
public:
    explicit UpdateProgressView(QWidget* parent = nullptr);

    // `fraction` 0…1; `percent` the text under the bar.
    void setProgress(double fraction, const QString& percent);
    double fraction() const { return fraction_; }
    const QString& percent() const { return percent_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {120, sizeHint().height()}; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double fraction_ = 0;
    QString percent_;
};

} // namespace brisma
