#pragma once

#include <QImage>
#include <QWidget>

namespace brisma {

class ActivitySpinner;

// The phone's live picture, fitted into the area with its shape kept and rounded corners, a spinner
// while no picture has come, and the "Saving…" badge over it while the movie is being saved.
class LiveView : public QWidget {
    Q_OBJECT
public:
    explicit LiveView(QWidget* parent = nullptr);

    void setScreen(const QImage& screen);
    const QImage& screen() const { return screen_; }
    void setSaving(bool saving);
    bool saving() const { return saving_; }
    // Where the picture is drawn (empty without one).
    QRectF pictureRect() const;

    static constexpr double kCornerRadius = 20;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void placeChildren();

    QImage screen_;
    QImage scaled_; // the picture at the size it is drawn, made once per frame
    qint64 scaledKey_ = 0;
    bool saving_ = false;
    ActivitySpinner* waiting_;
    QWidget* badge_;
};

} // namespace brisma
