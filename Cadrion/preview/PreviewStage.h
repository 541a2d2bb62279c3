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

    PreviewPlayer* preview() const { return m_preview; }
    double aspect() const { return m_aspect; }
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

    QPointer<PreviewPlayer> m_preview;
    double m_aspect = 9.0 / 16.0;
    bool m_showsPlayBadge = false;
    bool m_showsTimecode = false;
    QPointer<QWidget> m_overlay;
    QMetaObject::Connection m_frames;

    // The card's size follows the aspect with an animation.
    QSizeF m_fromSize;
    double m_sizeProgress = 1;
    QVariantAnimation* m_sizeAnimation = nullptr;

    // The reframe cover, kept while it fades out.
    QImage m_reframe;
    double m_reframeOpacity = 0;
    QVariantAnimation* m_reframeAnimation = nullptr;
    QImage m_blurred;
    qint64 m_blurredKey = 0;
    QSize m_blurredSize;

    Badge* m_badge = nullptr;
    Timecode* m_timecode = nullptr;
    QWidget* m_errorCard = nullptr;
    QLabel* m_errorTitle = nullptr;
    QLabel* m_errorText = nullptr;
    QLabel* m_loadingText = nullptr;
    Icon* m_warning = nullptr;
    QWidget* m_loadingCard = nullptr;

    QImage m_layer; // the card drawn before its corners are cut
    QImage m_mask;
    bool m_pressed = false;
    int m_colorsDark = -1; // the scheme the labels were coloured for
};

} // namespace brisma
