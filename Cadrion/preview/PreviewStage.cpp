#include "Cadrion/preview/PreviewStage.h"

#include "Cadrion/kit/ActivitySpinner.h"
#include "Cadrion/kit/AppIcon.h"
#include "Cadrion/kit/FocusRing.h"
#include "Cadrion/kit/Icon.h"
#include "Cadrion/kit/Motion.h"
#include "Cadrion/kit/Palette.h"
#include "Cadrion/kit/Shapes.h"
#include "Cadrion/kit/Typography.h"
#include "Cadrion/media/Player.h"
#include "Cadrion/model/Formatting.h"
#include "Cadrion/picture/Picture.h"
#include "Cadrion/preview/PlayerSurface.h"
#include "Cadrion/preview/PreviewPlayer.h"

#include <QAbstractButton>
#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <cmath>

namespace brisma {

namespace {

constexpr double kCornerRadius = 22;
constexpr double kReframeBlur = 6;
constexpr double kReframeScale = 1.03;

QColor cardColor(bool dark) {
    return dark ? QColor(0x1C, 0x1C, 0x1E) : QColor(0xF2, 0xF2, 0xF7);
}

// The regular material: a translucent plate over the picture with a hairline edge.
QColor materialColor(bool dark) {
    return dark ? QColor(44, 44, 46, 214) : QColor(255, 255, 255, 204);
}
QColor hairline(bool dark) {
    return dark ? QColor(255, 255, 255, 34) : QColor(0, 0, 0, 22);
}

// A spring of response 0.5 s and damping fraction 0.78, over the 0.9 s it takes to settle.
constexpr double kSpringSeconds = 0.9;
qreal aspectSpring(qreal progress) {
    if (progress >= 1) return 1;
    const double omega = 2 * M_PI / 0.5, zeta = 0.78;
    const double damped = omega * std::sqrt(1 - zeta * zeta);
    const double s = progress * kSpringSeconds;
    return 1 - std::exp(-zeta * omega * s) *
                   (std::cos(damped * s) + zeta * omega / damped * std::sin(damped * s));
}

QPointF lerp(QPointF a, QPointF b, double t) {
    return a + (b - a) * t;
}

} // namespace

// ---- the play badge: a round glass button
// ------------------------------------------------------------------

class PreviewStage::Badge final : public QAbstractButton {
public:
    static constexpr int kDiameter = 44;
    static constexpr int kMargin = 10; // room for the shadow

    explicit Badge(QWidget* parent) : QAbstractButton(parent) {
        setFixedSize(kDiameter + 2 * kMargin, kDiameter + 2 * kMargin);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        // The ring marks focus reached from the keyboard only.
        trackKeyboardFocus(this);
        setAccessibleName(QStringLiteral("Play"));
        m_animation = new QVariantAnimation(this);
        connect(m_animation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            m_progress = v.toDouble();
            setVisible(m_progress > 0);
            update();
        });
    }

    bool isShown() const { return m_target; }
    void show(bool shown, bool animated, bool onlyFade) {
        if (shown == m_target &&
            (m_animation->state() == QAbstractAnimation::Running || m_progress == (shown ? 1 : 0)))
            return;
        m_target = shown;
        m_onlyFade = onlyFade;
        m_animation->stop();
        if (!animated) {
            m_progress = shown ? 1 : 0;
            setVisible(shown);
            update();
            return;
        }
        m_animation->setStartValue(m_progress);
        m_animation->setEndValue(shown ? 1.0 : 0.0);
        m_animation->setDuration(180);
        m_animation->setEasingCurve(QEasingCurve::OutCubic);
        setVisible(true);
        m_animation->start();
    }

protected:
    bool hitButton(const QPoint& pos) const override {
        return QLineF(pos, rect().center()).length() <= kDiameter / 2.0 + 1;
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool dark = Palette::isDarkAround(this);
        p.setOpacity(m_progress);
        const double scale = m_onlyFade ? 1.0 : 0.85 + 0.15 * m_progress;
        const QPointF c = QRectF(rect()).center();
        p.translate(c);
        p.scale(scale, scale);
        p.translate(-c);
        const QRectF circle(kMargin, kMargin, kDiameter, kDiameter);
        QPainterPath shape;
        shape.addEllipse(circle);
        paintShadow(p, shape, QColor(0, 0, 0, dark ? 90 : 46), 8, QPointF(0, 2));
        QColor fill = materialColor(dark);
        if (isDown()) fill = fill.darker(112);
        p.fillPath(shape, fill);
        p.setPen(QPen(hairline(dark), 0.75));
        p.drawEllipse(circle.adjusted(0.4, 0.4, -0.4, -0.4));
        // The triangle looks centred a little right of the middle.
        paintIcon(p, AppIcon::play, QRectF(c.x() - 13 + 1.5, c.y() - 13, 26, 26), Palette::primary(dark));
        if (hasKeyboardFocus(this)) {
            p.setPen(QPen(palette().color(QPalette::Highlight), 2.5));
            p.drawEllipse(circle.adjusted(-3, -3, 3, 3));
        }
    }

private:
    QVariantAnimation* m_animation = nullptr;
    double m_progress = 0;
    bool m_target = false;
    bool m_onlyFade = false;
};

// ---- the time code: caption text with even digits in a material capsule
// ------------------------------------

class PreviewStage::Timecode final : public QWidget {
public:
    explicit Timecode(QWidget* parent) : QWidget(parent) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }
    QString text() const { return m_text; }
    void setText(const QString& text) {
        if (text == m_text) return;
        m_text = text;
        resize(sizeHint());
        update();
    }
    QSize sizeHint() const override {
        const QFontMetricsF m(font());
        return QSize(int(std::ceil(textWidth(m) + 20)), int(std::ceil(m.height() + 10)));
    }

protected:
    void changeEvent(QEvent* event) override {
        if (event->type() == QEvent::FontChange) resize(sizeHint());
        QWidget::changeEvent(event);
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool dark = Palette::isDarkAround(this);
        const QPainterPath shape = capsule(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        paintShadow(p, shape, QColor(0, 0, 0, dark ? 70 : 28), 6, QPointF(0, 1));
        p.fillPath(shape, materialColor(dark));
        p.setPen(QPen(hairline(dark), 0.75));
        p.drawPath(shape);
        // Digits in cells of one width, so the text does not jitter as the time runs.
        p.setPen(Palette::primary(dark));
        p.setFont(font());
        const QFontMetricsF m(font());
        const double digit = digitWidth(m);
        double x = 10;
        const double baseline = (height() - m.height()) / 2 + m.ascent();
        for (const QChar ch : m_text) {
            const double w = ch.isDigit() ? digit : m.horizontalAdvance(ch);
            p.drawText(QPointF(x + (w - m.horizontalAdvance(ch)) / 2, baseline), QString(ch));
            x += w;
        }
    }

private:
    static double digitWidth(const QFontMetricsF& m) {
        double w = 0;
        for (char c = '0'; c <= '9'; ++c)
            w = std::max(w, m.horizontalAdvance(QLatin1Char(c)));
        return w;
    }
    double textWidth(const QFontMetricsF& m) const {
        const double digit = digitWidth(m);
        double w = 0;
        for (const QChar ch : m_text)
            w += ch.isDigit() ? digit : m.horizontalAdvance(ch);
        return w;
    }
    QString m_text;
};

// ---- the "Try Again" button: a bordered capsule with an 18-point icon
// ------------------------------------------

namespace {

class RetryButton final : public QAbstractButton {
public:
    explicit RetryButton(QWidget* parent) : QAbstractButton(parent) {
        setText(QStringLiteral("Try Again"));
        setAccessibleName(QStringLiteral("Load preview again"));
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        // The ring marks focus reached from the keyboard only.
        trackKeyboardFocus(this);
        setFont(kitFont(TextStyle::body, QFont::Medium));
    }
    QSize sizeHint() const override {
        const QFontMetrics m(font());
        return QSize(14 + 18 + 6 + m.horizontalAdvance(text()) + 14, std::max(30, m.height() + 12));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool dark = Palette::isDarkAround(this);
        const QPainterPath shape = capsule(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        QColor fill = dark ? QColor(255, 255, 255, 30) : QColor(0, 0, 0, 14);
        if (isDown()) fill.setAlpha(fill.alpha() * 2);
        p.fillPath(shape, fill);
        if (hasKeyboardFocus(this)) {
            p.setPen(QPen(palette().color(QPalette::Highlight), 2));
            p.drawPath(shape);
        }
        const QColor ink = Palette::primary(dark);
        const QFontMetricsF m(font());
        const double content = 18 + 6 + m.horizontalAdvance(text());
        const double x = (width() - content) / 2;
        paintIcon(p, AppIcon::retry, QRectF(x, (height() - 18) / 2.0, 18, 18), ink);
        p.setPen(ink);
        p.setFont(font());
        p.drawText(QRectF(x + 24, 0, width(), height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }
};

// The error column sits on a plate of material when there is a picture beneath it.
class ErrorCard final : public QWidget {
public:
    using QWidget::QWidget;
    bool plate = false;

protected:
    void paintEvent(QPaintEvent*) override {
        if (!plate) return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool dark = Palette::isDarkAround(this);
        p.fillPath(continuousRoundedRect(QRectF(rect()), 16), materialColor(dark));
    }
};

} // namespace

// ---- the stage
// -------------------------------------------------------------------------------------------------

PreviewStage::PreviewStage(PreviewPlayer* preview, QWidget* parent) : QWidget(parent), m_preview(preview) {
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setMouseTracking(false);

    m_sizeAnimation = new QVariantAnimation(this);
    m_sizeAnimation->setStartValue(0.0);
    m_sizeAnimation->setEndValue(1.0);
    connect(m_sizeAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_sizeProgress = v.toDouble();
        layoutLayers();
        update();
    });

    m_reframeAnimation = new QVariantAnimation(this);
    connect(m_reframeAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        m_reframeOpacity = v.toDouble();
        update();
    });
    connect(m_reframeAnimation, &QVariantAnimation::finished, this, [this] {
        if (m_reframeOpacity <= 0) m_reframe = QImage();
    });

    // Error state.
    auto* error = new ErrorCard(this);
    m_errorCard = error;
    auto* column = new QVBoxLayout(error);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(8);
    m_warning = new Icon(AppIcon::warning, 26, error);
    column->addWidget(m_warning, 0, Qt::AlignHCenter);
    auto* title = new QLabel(QStringLiteral("Preview unavailable"), error);
    m_errorTitle = title;
    setKitFont(title, TextStyle::subheadline, QFont::DemiBold);
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title, 0, Qt::AlignHCenter);
    m_errorText = new QLabel(error);
    m_errorText->setTextFormat(Qt::PlainText);
    m_errorText->setWordWrap(true);
    m_errorText->setAlignment(Qt::AlignHCenter);
    setKitFont(m_errorText, TextStyle::caption);
    column->addWidget(m_errorText);
    auto* retry = new RetryButton(error);
    retry->setObjectName(QStringLiteral("tryAgain"));
    column->addSpacing(2);
    column->addWidget(retry, 0, Qt::AlignHCenter);
    connect(retry, &QAbstractButton::clicked, this, [this] {
        if (!m_preview || !m_preview->requestedProject()) return;
        const CadrionProject project = *m_preview->requestedProject();
        QPointer<PreviewPlayer> preview = m_preview;
        QMetaObject::invokeMethod(
            this,
            [preview, project] {
                if (preview) preview->load(project);
            },
            Qt::QueuedConnection);
    });
    error->hide();

    // Loading state.
    m_loadingCard = new QWidget(this);
    auto* loading = new QVBoxLayout(m_loadingCard);
    loading->setContentsMargins(0, 0, 0, 0);
    loading->setSpacing(8);
    loading->addWidget(new ActivitySpinner(20, m_loadingCard), 0, Qt::AlignHCenter);
    m_loadingText = new QLabel(QStringLiteral("Loading preview"), m_loadingCard);
    setKitFont(m_loadingText, TextStyle::caption);
    loading->addWidget(m_loadingText, 0, Qt::AlignHCenter);
    m_loadingCard->hide();

    m_badge = new Badge(this);
    m_badge->hide();
    connect(m_badge, &QAbstractButton::clicked, this, [this] {
        if (m_preview) m_preview->play();
    });
    m_timecode = new Timecode(this);
    setKitFont(m_timecode, TextStyle::caption, QFont::DemiBold);
    m_timecode->hide();

    if (m_preview) {
        PreviewPlayer* p = m_preview;
        for (auto signal :
             {&PreviewPlayer::isReadyChanged, &PreviewPlayer::errorMessageChanged,
              &PreviewPlayer::posterChanged, &PreviewPlayer::scrubImageChanged,
              &PreviewPlayer::moveFrameChanged, &PreviewPlayer::timeChanged, &PreviewPlayer::durationChanged})
            connect(p, signal, this, &PreviewStage::refresh);
        connect(p, &PreviewPlayer::isPlayingChanged, this, &PreviewStage::playingChanged);
        connect(p, &PreviewPlayer::reframeChanged, this, &PreviewStage::reframeChanged);
        m_reframe = p->reframe();
        m_reframeOpacity = m_reframe.isNull() ? 0 : 1;
    }
    bindPlayer();
    refresh();
}

PreviewStage::~PreviewStage() = default;

void PreviewStage::bindPlayer() {
    disconnect(m_frames);
    if (m_preview && m_preview->player())
        m_frames = connect(m_preview->player(), &Player::frameChanged, this,
                           [this] { update(cardRect().toAlignedRect()); });
}

bool PreviewStage::isDark() const {
    return Palette::isDark(this);
}

// ---- geometry
// ----------------------------------------------------------------------------------------------------

QSizeF PreviewStage::cardSize(QSizeF room, double aspect) {
    if (room.width() <= 0 || room.height() <= 0 || !(aspect > 0)) return QSizeF(0, 0);
    if (room.width() / room.height() <= aspect) return QSizeF(room.width(), room.width() / aspect);
    return QSizeF(aspect * room.height(), room.height());
}

QRectF PreviewStage::cardRect() const {
    const QSizeF target = cardSize(QSizeF(size()), m_aspect);
    QSizeF shown = target;
    if (m_sizeProgress < 1) {
        const QPointF s = lerp(QPointF(m_fromSize.width(), m_fromSize.height()),
                               QPointF(target.width(), target.height()), m_sizeProgress);
        shown = QSizeF(std::max(0.0, s.x()), std::max(0.0, s.y()));
    }
    return QRectF(QPointF((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown);
}

void PreviewStage::setAspect(double aspect) {
    if (aspect == m_aspect || !(aspect > 0)) return;
    m_fromSize = cardRect().size();
    m_aspect = aspect;
    m_sizeAnimation->stop();
    if (Motion::reduceMotion()) {
        m_sizeAnimation->setDuration(200);
        m_sizeAnimation->setEasingCurve(QEasingCurve::OutCubic);
    } else {
        QEasingCurve spring;
        spring.setCustomType(aspectSpring);
        m_sizeAnimation->setDuration(int(kSpringSeconds * 1000));
        m_sizeAnimation->setEasingCurve(spring);
    }
    m_sizeProgress = 0;
    if (isVisible())
        m_sizeAnimation->start();
    else
        m_sizeProgress = 1;
    layoutLayers();
    update();
}

void PreviewStage::setShowsPlayBadge(bool shows) {
    m_showsPlayBadge = shows;
    refresh();
}

void PreviewStage::setShowsTimecode(bool shows) {
    m_showsTimecode = shows;
    refresh();
}

void PreviewStage::setOverlay(QWidget* overlay) {
    if (m_overlay == overlay) return;
    if (m_overlay) m_overlay->deleteLater();
    m_overlay = overlay;
    if (overlay) overlay->setParent(this);
    refresh();
}

// ---- state
// -----------------------------------------------------------------------------------------------------

QString PreviewStage::timecodeText() const {
    if (!m_preview) return {};
    return clockText(m_preview->time()) + QStringLiteral(" / ") + clockText(m_preview->duration());
}

bool PreviewStage::isPlayBadgeShown() const {
    return m_badge->isShown();
}
bool PreviewStage::isTimecodeShown() const {
    return !m_timecode->isHidden();
}
bool PreviewStage::isErrorShown() const {
    return !m_errorCard->isHidden();
}
bool PreviewStage::isLoadingShown() const {
    return !m_loadingCard->isHidden();
}

void PreviewStage::applyColors() {
    const bool dark = isDark();
    if (m_colorsDark == int(dark)) return;
    m_colorsDark = int(dark);
    auto tint = [](QWidget* w, const QColor& c) {
        QPalette pal = w->palette();
        pal.setColor(QPalette::WindowText, c);
        pal.setColor(QPalette::Text, c);
        w->setPalette(pal);
    };
    tint(m_errorTitle, Palette::primary(dark));
    tint(m_errorText, Palette::secondary(dark));
    tint(m_loadingText, Palette::secondary(dark));
    m_warning->setColor(Palette::secondary(dark));
}

void PreviewStage::refresh() {
    applyColors();
    const bool ready = m_preview && m_preview->isReady();
    const bool failed = m_preview && m_preview->errorMessage();
    if (failed) m_errorText->setText(*m_preview->errorMessage());
    static_cast<ErrorCard*>(m_errorCard)->plate =
        m_preview && (!m_preview->poster().isNull() || !m_reframe.isNull());
    m_errorCard->setVisible(failed);
    m_loadingCard->setVisible(!failed && !ready && m_preview && m_preview->poster().isNull() &&
                              m_reframe.isNull());
    if (m_overlay) m_overlay->setVisible(ready);
    m_timecode->setText(timecodeText());
    m_timecode->setVisible(m_showsTimecode && ready);
    const bool badge = m_showsPlayBadge && ready && !m_preview->isPlaying();
    if (badge != m_badge->isShown()) m_badge->show(badge, false, Motion::reduceMotion());
    layoutLayers();
    update();
}

void PreviewStage::playingChanged() {
    const bool ready = m_preview && m_preview->isReady();
    const bool badge = m_showsPlayBadge && ready && !m_preview->isPlaying();
    // A change of playing animates the badge, unless motion is reduced.
    m_badge->show(badge, !Motion::reduceMotion(), Motion::reduceMotion());
    refresh();
}

void PreviewStage::reframeChanged() {
    if (!m_preview) return;
    const QImage image = m_preview->reframe();
    m_reframeAnimation->stop();
    if (!image.isNull()) {
        m_reframe = image;
        m_reframeOpacity = 1;
    } else if (!m_reframe.isNull() && m_preview->reframeFadeMs() > 0 && isVisible()) {
        m_reframeAnimation->setStartValue(m_reframeOpacity);
        m_reframeAnimation->setEndValue(0.0);
        m_reframeAnimation->setDuration(m_preview->reframeFadeMs());
        m_reframeAnimation->setEasingCurve(m_preview->reframeFadeEasesIn() ? QEasingCurve::InOutCubic
                                                                           : QEasingCurve::OutCubic);
        m_reframeAnimation->start();
    } else {
        m_reframe = QImage();
        m_reframeOpacity = 0;
    }
    refresh();
}

void PreviewStage::layoutLayers() {
    const QRectF card = cardRect();
    const QRect cardBox = card.toAlignedRect();
    if (m_overlay) {
        m_overlay->setGeometry(QRect(card.topLeft().toPoint(), card.size().toSize()));
        m_overlay->raise();
    }
    // Error card: padded 12 inside the card, centred.
    const int inner = std::max(0, int(card.width()) - 24);
    const int errorWidth = std::min(inner, 260);
    const int errorHeight = m_errorCard->hasHeightForWidth() ? m_errorCard->heightForWidth(errorWidth)
                                                             : m_errorCard->sizeHint().height();
    const QSize errorSize(errorWidth, std::min(errorHeight, std::max(0, int(card.height()) - 24)));
    m_errorCard->setGeometry(QRect(
        QPoint(cardBox.center().x() - errorSize.width() / 2, cardBox.center().y() - errorSize.height() / 2),
        errorSize));
    const QSize loading = m_loadingCard->sizeHint();
    m_loadingCard->setGeometry(
        QRect(QPoint(cardBox.center().x() - loading.width() / 2, cardBox.center().y() - loading.height() / 2),
              loading));
    m_badge->move(int(std::lround(card.center().x() - m_badge->width() / 2.0)),
                  int(std::lround(card.center().y() - m_badge->height() / 2.0)));
    m_badge->raise();
    m_timecode->resize(m_timecode->sizeHint());
    m_timecode->move(int(std::lround(card.center().x() - m_timecode->width() / 2.0)),
                     int(std::lround(card.bottom() - 10 - m_timecode->height())));
    m_timecode->raise();
}

// ---- drawing
// ------------------------------------------------------------------------------------------------------

const QImage& PreviewStage::blurredReframe(QSize pixels) {
    if (m_blurredKey == m_reframe.cacheKey() && m_blurredSize == pixels) return m_blurred;
    m_blurredKey = m_reframe.cacheKey();
    m_blurredSize = pixels;
    // Scaled to fill the (enlarged) card in pixels first, so the blur's radius is in the card's points.
    const QImage filled = m_reframe.scaled(pixels, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)
                              .convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    const double sigma = kReframeBlur / 2 * devicePixelRatioF();
    const Picture blurred = Picture::fromImage(filled).clampedToExtent().gaussianBlur(sigma);
    m_blurred = blurred.toImage(QRect(QPoint(0, 0), filled.size()), true);
    if (m_blurred.isNull()) m_blurred = filled;
    return m_blurred;
}

void PreviewStage::paintCard(QPainter& painter, const QRectF& card) {
    const double dpr = devicePixelRatioF();
    const QSize pixels(int(std::ceil(card.width() * dpr)), int(std::ceil(card.height() * dpr)));
    if (pixels.isEmpty()) return;
    if (m_layer.size() != pixels) m_layer = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    m_layer.setDevicePixelRatio(dpr);
    m_layer.fill(Qt::transparent);
    const QRectF r(QPointF(0, 0), card.size());
    const bool reduce = Motion::reduceMotion();
    {
        QPainter p(&m_layer);
        p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        p.fillRect(r, cardColor(isDark()));
        const QImage& poster = m_preview->poster();
        if (!poster.isNull()) p.drawImage(PlayerSurface::fittedRect(poster.size(), r), poster);
        if (m_preview->isReady()) PlayerSurface::drawFrame(p, m_preview->player(), r);
        if (!m_reframe.isNull() && m_reframeOpacity > 0) {
            const double scale = reduce ? 1.0 : kReframeScale;
            const QSizeF enlarged = r.size() * scale;
            const QRectF target(r.center() - QPointF(enlarged.width() / 2, enlarged.height() / 2), enlarged);
            const QImage& image = reduce ? m_reframe
                                         : blurredReframe(QSize(int(std::ceil(enlarged.width() * dpr)),
                                                                int(std::ceil(enlarged.height() * dpr))));
            const QSizeF filled = QSizeF(image.size()).scaled(target.size(), Qt::KeepAspectRatioByExpanding);
            p.setOpacity(m_reframeOpacity);
            p.drawImage(QRectF(target.center() - QPointF(filled.width() / 2, filled.height() / 2), filled),
                        image);
            p.setOpacity(1);
        }
        const QImage& still =
            !m_preview->scrubImage().isNull() ? m_preview->scrubImage() : m_preview->moveFrame();
        if (!still.isNull()) p.drawImage(r, still);
        // Cut the corners: keep what lies inside the rounded shape, anti-aliased.
        if (m_mask.size() != pixels) {
            m_mask = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
            m_mask.setDevicePixelRatio(dpr);
            m_mask.fill(Qt::transparent);
            QPainter m(&m_mask);
            m.setRenderHint(QPainter::Antialiasing);
            m.fillPath(continuousRoundedRect(r, kCornerRadius), Qt::black);
        }
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.drawImage(QPointF(0, 0), m_mask);
    }
    painter.drawImage(card.topLeft(), m_layer);
}

void PreviewStage::paintEvent(QPaintEvent*) {
    if (!m_preview) return;
    const QRectF card = cardRect();
    if (card.isEmpty()) return;
    QPainter painter(this);
    paintCard(painter, card);
}

void PreviewStage::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutLayers();
}

void PreviewStage::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange) {
        applyColors();
        update();
    }
    QWidget::changeEvent(event);
}

void PreviewStage::mousePressEvent(QMouseEvent* event) {
    m_pressed = event->button() == Qt::LeftButton && cardRect().contains(event->position());
    QWidget::mousePressEvent(event);
}

void PreviewStage::mouseReleaseEvent(QMouseEvent* event) {
    const QRectF card = cardRect();
    const bool tap = m_pressed && event->button() == Qt::LeftButton && !card.isEmpty() &&
                     card.adjusted(0, 0, 0.5, 0.5).contains(event->position());
    m_pressed = false;
    if (tap && m_preview && m_preview->isReady())
        emit tapped(event->position() - card.topLeft(), card.size());
    QWidget::mouseReleaseEvent(event);
}

} // namespace brisma
