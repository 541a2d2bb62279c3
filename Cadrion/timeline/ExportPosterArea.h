#pragma once

#include <QImage>
#include <QWidget>
#include <optional>

class QVariantAnimation;

namespace brisma {

class ActivitySpinner;

// The top of the export sheet: the poster (or, until it comes, a placeholder of the canvas's shape with
// a spinner) on a faint rounded plate, and, once saved, a green success badge in the bottom-trailing
// corner that grows in, fades out and bounces on every success.
class ExportPosterArea : public QWidget {
    Q_OBJECT
public:
    static constexpr int kPictureHeight = 210;
    static constexpr int kMargin = 20;

    explicit ExportPosterArea(double aspectRatio, QWidget* parent = nullptr);

    void setPoster(const std::optional<QImage>& poster);
    bool hasPoster() const { return poster_.has_value(); }
    // Shows or hides the badge (scaled from nothing about its centre, with a fade).
    void setBadgeShown(bool shown);
    bool isBadgeShown() const { return badgeShown_; }
    void bounceBadge();
    // Where the picture is drawn, fitted to the area's middle.
    QRectF pictureRect() const;
    QRectF badgeRect() const;
    ActivitySpinner* spinner() const { return spinner_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void paintBadge(QPainter& p);

    double aspect_;
    std::optional<QImage> poster_;
    QImage scaled_; // the poster at the size it is drawn
    ActivitySpinner* spinner_;
    bool badgeShown_ = false;
    double badgeScale_ = 0; // 0 … 1 during the transition
    double bounce_ = 0;     // extra scale of the bounce
    QVariantAnimation* badgeIn_;
    QVariantAnimation* bounceAnim_;
};

} // namespace brisma
