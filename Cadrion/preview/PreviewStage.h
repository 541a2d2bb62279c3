#pragma once

// The card of the editor's live preview: the largest rectangle of the canvas shape that fits the room,
// with rounded continuous corners, showing the player's poster, video, reframe cover and still frames, a
// loading or error state, and over it the caller's overlay, a play badge and a time code. It keeps no state
// of its own beyond animations: everything follows from the player's observed values.

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <functional>

class QVariantAnimation;
class QLabel;

namespace brisma {

class Icon;
class PreviewPlayer;

class PreviewStage : public QWidget {
    Q_OBJECT

public:
    // `aspect` is the canvas width divided by its height.
    explicit PreviewStage(PreviewPlayer* preview, QWidget* parent = nullptr);
    ~PreviewStage() override;

    PreviewPlayer* preview() const { return preview_; }
    double aspect() const { return aspect_; }
    void setAspect(double aspect);
    void setShowsPlayBadge(bool shows);
    void setShowsTimecode(bool shows);
    // A widget laid over the card (top-left aligned, the card's size) while the preview is ready; the
    // stage takes it as its child.
    void setOverlay(QWidget* overlay);

    // The card for a room: width-limited when the room is as narrow as the canvas or narrower.
    static QSizeF cardSize(QSizeF room, double aspect);
    // Where the card lies in the stage now (while the aspect animates, its current size).
    QRectF cardRect() const;
    QString timecodeText() const;
    bool isPlayBadgeShown() const;
    bool isTimecodeShown() const;
    bool isErrorShown() const;
    bool isLoadingShown() const;

    QSize sizeHint() const override { return QSize(360, 640); }

signals:
    // A tap on the ready video: the point in the card's own coordinates and the card's size.
    void tapped(QPointF point, QSizeF size);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    class Badge;
    class Timecode;

    void refresh();
    void layoutLayers();
    void bindPlayer();
    void reframeChanged();
    void playingChanged();
    void paintCard(QPainter& painter, const QRectF& card);
    const QImage& blurredReframe(QSize pixels);
    bool isDark() const;
    void applyColors();

    QPointer<PreviewPlayer> preview_;
    double aspect_ = 9.0 / 16.0;
    bool showsPlayBadge_ = false;
    bool showsTimecode_ = false;
    QPointer<QWidget> overlay_;
    QMetaObject::Connection frames_;

    // The card's size follows the aspect with an animation.
    QSizeF fromSize_;
    double sizeProgress_ = 1;
    QVariantAnimation* sizeAnimation_ = nullptr;

    // The reframe cover, kept while it fades out.
    QImage reframe_;
    double reframeOpacity_ = 0;
    QVariantAnimation* reframeAnimation_ = nullptr;
    QImage blurred_;
    qint64 blurredKey_ = 0;
    QSize blurredSize_;

    Badge* badge_ = nullptr;
    Timecode* timecode_ = nullptr;
    QWidget* errorCard_ = nullptr;
    QLabel* errorTitle_ = nullptr;
    QLabel* errorText_ = nullptr;
    QLabel* loadingText_ = nullptr;
    Icon* warning_ = nullptr;
    QWidget* loadingCard_ = nullptr;

    QImage layer_; // the card drawn before its corners are cut
    QImage mask_;
    bool pressed_ = false;
    int colorsDark_ = -1; // the scheme the labels were coloured for
};

} // namespace brisma
