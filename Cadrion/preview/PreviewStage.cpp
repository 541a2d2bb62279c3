/*
 * Composes a video preview card and keeps the widgets over it in step with a PreviewPlayer. Player
 * signals arrive in refresh, playingChanged or reframeChanged; the last two start or stop their
 * animation first and then end in refresh, which sets texts and visibility and calls layoutLayers.
 * Painting, hit testing and child placement take the card's place from cardRect, so they agree
 * while the aspect animates. paintCard stacks the pictures in an off-screen image and cuts its
 * corners, while the error, loading, badge, time code and overlay layers are child widgets. The
 * constructor has to build those children before its first refresh, which uses them unchecked.
 */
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
// Halved to give the blur's sigma in points: 3, which becomes 6 pixels at a device pixel ratio of
// 2.
constexpr double kReframeBlur = 6;
// Makes the blurred cover larger than the card: a width of 360 becomes 370.8, so 5.4 points fall
// outside on either side.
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
    // At the last step the decaying factor is still about 0.00015, so the end is set to exactly 1
    // rather than left to the formula.
    if (progress >= 1) return 1;
    const double omega = 2 * M_PI / 0.5, zeta = 0.78;
    const double damped = omega * std::sqrt(1 - zeta * zeta);
    const double s = progress * kSpringSeconds;
    // Step response of an underdamped spring: it gives 0 at progress 0, and the sine term makes
    // the starting speed zero too.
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
        // 44 + 2 * 10 makes a square of 64 points, with the disc in the middle.
        setFixedSize(kDiameter + 2 * kMargin, kDiameter + 2 * kMargin);
        setCursor(Qt::PointingHandCursor);
        setFocusPolicy(Qt::TabFocus);
        // The ring marks focus reached from the keyboard only.
        trackKeyboardFocus(this);
        setAccessibleName(QStringLiteral("Play"));
        animation_ = new QVariantAnimation(this);
        // One progress value drives opacity, scale and visibility. Reaching 0 hides the widget, so
        // a fade-out needs no separate handler for its end.
        connect(animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
            progress_ = v.toDouble();
            setVisible(progress_ > 0);
            update();
        });
    }

    // Tells the state last asked for, not what is on screen: during a fade-out it is already false
    // while the badge is still visible. refresh relies on this.
    bool isShown() const { return target_; }
    void show(bool shown, bool animated, bool onlyFade) {
        // Nothing to do when the wanted state is already reached or on its way, so a repeated call
        // does not restart a running fade.
        if (shown == target_ &&
            (animation_->state() == QAbstractAnimation::Running || progress_ == (shown ? 1 : 0)))
            return;
        target_ = shown;
        onlyFade_ = onlyFade;
        animation_->stop();
        if (!animated) {
            progress_ = shown ? 1 : 0;
            setVisible(shown);
            update();
            return;
        }
        // Starting from the current progress lets a reversal carry on smoothly: a fade-in stopped
        // at 0.4 fades out from 0.4 instead of jumping to 1.
        animation_->setStartValue(progress_);
        animation_->setEndValue(shown ? 1.0 : 0.0);
        animation_->setDuration(180);
        animation_->setEasingCurve(QEasingCurve::OutCubic);
        setVisible(true);
        animation_->start();
    }

protected:
    bool hitButton(const QPoint& pos) const override {
        // Only the disc reacts, up to 23 points from the centre. A press in the shadow margin or
        // the corners is ignored by the button and goes on to the stage beneath.
        return QLineF(pos, rect().center()).length() <= kDiameter / 2.0 + 1;
    }
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool dark = Palette::isDarkAround(this);
        p.setOpacity(progress_);
        // Grows from 0.85 to full size with the fade, for example 0.925 at half progress;
        // onlyFade_ keeps the size still for reduced motion.
        const double scale = onlyFade_ ? 1.0 : 0.85 + 0.15 * progress_;
        const QPointF c = QRectF(rect()).center();
        // Moving the origin to the centre and back makes the scaling work about the middle of the
        // badge instead of its top left corner.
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
        // The inset of 0.4 exceeds half the 0.75 pen, so the hairline stays within the disc.
        p.drawEllipse(circle.adjusted(0.4, 0.4, -0.4, -0.4));
        // The triangle looks centred a little right of the middle.
        paintIcon(p, AppIcon::play, QRectF(c.x() - 13 + 1.5, c.y() - 13, 26, 26), Palette::primary(dark));
        if (hasKeyboardFocus(this)) {
            p.setPen(QPen(palette().color(QPalette::Highlight), 2.5));
            // The ring's outer edge lies 3 + 1.25 = 4.25 points outside the disc, well within
            // kMargin, so the widget does not clip it.
            p.drawEllipse(circle.adjusted(-3, -3, 3, 3));
        }
    }

private:
    QVariantAnimation* animation_ = nullptr;
    double progress_ = 0;
    bool target_ = false;
    bool onlyFade_ = false;
};

// ---- the time code: caption text with even digits in a material capsule
// ------------------------------------

class PreviewStage::Timecode final : public QWidget {
public:
    explicit Timecode(QWidget* parent) : QWidget(parent) {
        // Clicks go through the capsule to whatever lies beneath, so the time code leaves no dead
        // spot on the card.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFocusPolicy(Qt::NoFocus);
    }
    QString text() const { return text_; }
    void setText(const QString& text) {
        // refresh passes the text on every time change; only a different one needs a new size.
        if (text == text_) return;
        text_ = text;
        resize(sizeHint());
        update();
    }
    QSize sizeHint() const override {
        const QFontMetricsF m(font());
        // The 20 covers the 10 points before the first character in paintEvent and 10 after the
        // last. Both places must use the same digit cells, or the text will not fit its capsule.
        return QSize(int(std::ceil(textWidth(m) + 20)), int(std::ceil(m.height() + 10)));
    }

protected:
    void changeEvent(QEvent* event) override {
        // setText measures only when the text changes, so a new font has to trigger its own
        // resize.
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
        for (const QChar ch : text_) {
            const double w = ch.isDigit() ? digit : m.horizontalAdvance(ch);
            // Each character is centred in its cell: with a cell of 8 points, a digit 5 wide is
            // drawn 1.5 from the cell's left edge.
            p.drawText(QPointF(x + (w - m.horizontalAdvance(ch)) / 2, baseline), QString(ch));
            x += w;
        }
    }

private:
    // Takes the widest of the ten digits, because in a proportional font a 1 may be narrower than
    // an 8.
    static double digitWidth(const QFontMetricsF& m) {
        double w = 0;
        for (char c = '0'; c <= '9'; ++c)
            w = std::max(w, m.horizontalAdvance(QLatin1Char(c)));
        return w;
    }
    double textWidth(const QFontMetricsF& m) const {
        const double digit = digitWidth(m);
        double w = 0;
        for (const QChar ch : text_)
            w += ch.isDigit() ? digit : m.horizontalAdvance(ch);
        return w;
    }
    QString text_;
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
        // Padding 14, icon 18, gap 6, text, padding 14: a text 60 points wide gives 112. The
        // height never falls below 30.
        return QSize(14 + 18 + 6 + m.horizontalAdvance(text()) + 14, std::max(30, m.height() + 12));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const bool dark = Palette::isDarkAround(this);
        const QPainterPath shape = capsule(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        QColor fill = dark ? QColor(255, 255, 255, 30) : QColor(0, 0, 0, 14);
        // Pressing doubles the opacity of the fill, from 30 to 60 in dark and from 14 to 28 in
        // light.
        if (isDown()) fill.setAlpha(fill.alpha() * 2);
        p.fillPath(shape, fill);
        if (hasKeyboardFocus(this)) {
            p.setPen(QPen(palette().color(QPalette::Highlight), 2));
            p.drawPath(shape);
        }
        const QColor ink = Palette::primary(dark);
        const QFontMetricsF m(font());
        const double content = 18 + 6 + m.horizontalAdvance(text());
        // Icon and text are centred as one block, so they stay in the middle even if the button is
        // wider than its hint.
        const double x = (width() - content) / 2;
        paintIcon(p, AppIcon::retry, QRectF(x, (height() - 18) / 2.0, 18, 18), ink);
        p.setPen(ink);
        p.setFont(font());
        // The offset 24 is the icon's 18 plus the gap of 6. The text is left-aligned, so only the
        // left edge of this rectangle places it.
        p.drawText(QRectF(x + 24, 0, width(), height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }
};

// The error column sits on a plate of material when there is a picture beneath it.
class ErrorCard final : public QWidget {
public:
    using QWidget::QWidget;
    // Set by refresh when there is a poster or a reframe cover; otherwise the column lies directly
    // on the card's plain colour.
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

PreviewStage::PreviewStage(PreviewPlayer* preview, QWidget* parent) : QWidget(parent), preview_(preview) {
    // The stage leaves the room around the card and its cut corners unpainted, so Qt must not
    // treat the widget as opaque.
    setAttribute(Qt::WA_OpaquePaintEvent, false);
    setMouseTracking(false);

    // Runs from 0 to 1 and not between two sizes. cardRect works out the target anew each time, so
    // resizing the stage mid-animation still ends at the right size.
    sizeAnimation_ = new QVariantAnimation(this);
    sizeAnimation_->setStartValue(0.0);
    sizeAnimation_->setEndValue(1.0);
    connect(sizeAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        sizeProgress_ = v.toDouble();
        // The children are placed from cardRect, so they have to be moved at every step along with
        // the card.
        layoutLayers();
        update();
    });

    reframeAnimation_ = new QVariantAnimation(this);
    connect(reframeAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        reframeOpacity_ = v.toDouble();
        update();
    });
    // reframe_ outlives the player's own image so that there is something to fade; once it has
    // faded to nothing the copy is released.
    connect(reframeAnimation_, &QVariantAnimation::finished, this, [this] {
        if (reframeOpacity_ <= 0) reframe_ = QImage();
    });

    // Error state.
    auto* error = new ErrorCard(this);
    errorCard_ = error;
    auto* column = new QVBoxLayout(error);
    column->setContentsMargins(16, 14, 16, 14);
    column->setSpacing(8);
    warning_ = new Icon(AppIcon::warning, 26, error);
    column->addWidget(warning_, 0, Qt::AlignHCenter);
    auto* title = new QLabel(QStringLiteral("Preview unavailable"), error);
    errorTitle_ = title;
    setKitFont(title, TextStyle::subheadline, QFont::DemiBold);
    title->setAlignment(Qt::AlignHCenter);
    column->addWidget(title, 0, Qt::AlignHCenter);
    errorText_ = new QLabel(error);
    // Error messages are shown literally; without this, QLabel could take text that looks like
    // markup for rich text.
    errorText_->setTextFormat(Qt::PlainText);
    // Wrapping makes the height depend on the width, which is why layoutLayers asks for
    // heightForWidth.
    errorText_->setWordWrap(true);
    errorText_->setAlignment(Qt::AlignHCenter);
    setKitFont(errorText_, TextStyle::caption);
    column->addWidget(errorText_);
    auto* retry = new RetryButton(error);
    retry->setObjectName(QStringLiteral("tryAgain"));
    column->addSpacing(2);
    column->addWidget(retry, 0, Qt::AlignHCenter);
    connect(retry, &QAbstractButton::clicked, this, [this] {
        if (!preview_ || !preview_->requestedProject()) return;
        // A copy, so that the queued call does not depend on what the player holds by then.
        const CadrionProject project = *preview_->requestedProject();
        QPointer<PreviewPlayer> preview = preview_;
        // Queued so that load, and any refresh that hides this button, runs only after the click
        // has been fully delivered. The QPointer covers a player deleted in between, and the call
        // is dropped if the stage is destroyed first.
        QMetaObject::invokeMethod(
            this,
            [preview, project] {
                if (preview) preview->load(project);
            },
            Qt::QueuedConnection);
    });
    error->hide();

    // Loading state.
    loadingCard_ = new QWidget(this);
    auto* loading = new QVBoxLayout(loadingCard_);
    loading->setContentsMargins(0, 0, 0, 0);
    loading->setSpacing(8);
    loading->addWidget(new ActivitySpinner(20, loadingCard_), 0, Qt::AlignHCenter);
    loadingText_ = new QLabel(QStringLiteral("Loading preview"), loadingCard_);
    setKitFont(loadingText_, TextStyle::caption);
    loading->addWidget(loadingText_, 0, Qt::AlignHCenter);
    loadingCard_->hide();

    badge_ = new Badge(this);
    badge_->hide();
    connect(badge_, &QAbstractButton::clicked, this, [this] {
        if (preview_) preview_->play();
    });
    timecode_ = new Timecode(this);
    setKitFont(timecode_, TextStyle::caption, QFont::DemiBold);
    timecode_->hide();

    if (preview_) {
        PreviewPlayer* p = preview_;
        // The braced list compiles only if these signals have one common signature; a signal with
        // other parameters needs its own connect. Playing and reframe changes are connected
        // separately because they animate before refreshing.
        for (auto signal :
             {&PreviewPlayer::isReadyChanged, &PreviewPlayer::errorMessageChanged,
              &PreviewPlayer::posterChanged, &PreviewPlayer::scrubImageChanged,
              &PreviewPlayer::moveFrameChanged, &PreviewPlayer::timeChanged, &PreviewPlayer::durationChanged})
            connect(p, signal, this, &PreviewStage::refresh);
        connect(p, &PreviewPlayer::isPlayingChanged, this, &PreviewStage::playingChanged);
        connect(p, &PreviewPlayer::reframeChanged, this, &PreviewStage::reframeChanged);
        // A cover that the player already has is taken over at full opacity, without waiting for a
        // change signal.
        reframe_ = p->reframe();
        reframeOpacity_ = reframe_.isNull() ? 0 : 1;
    }
    bindPlayer();
    refresh();
}

PreviewStage::~PreviewStage() = default;

// A new video frame repaints just the card's area and skips refresh, as it changes no text or
// visibility. On the first call frames_ is empty and the disconnect does nothing.
void PreviewStage::bindPlayer() {
    disconnect(frames_);
    if (preview_ && preview_->player())
        frames_ = connect(preview_->player(), &Player::frameChanged, this,
                           [this] { update(cardRect().toAlignedRect()); });
}

bool PreviewStage::isDark() const {
    return Palette::isDark(this);
}

// ---- geometry
// ----------------------------------------------------------------------------------------------------

QSizeF PreviewStage::cardSize(QSizeF room, double aspect) {
    // Written as !(aspect > 0) so that NaN is turned away along with zero and negative values.
    if (room.width() <= 0 || room.height() <= 0 || !(aspect > 0)) return QSizeF(0, 0);
    // For example a room of 360 x 640 with aspect 1 gives 360 x 360.
    if (room.width() / room.height() <= aspect) return QSizeF(room.width(), room.width() / aspect);
    // For example a room of 800 x 600 with aspect 9/16 gives 337.5 x 600.
    return QSizeF(aspect * room.height(), room.height());
}

QRectF PreviewStage::cardRect() const {
    const QSizeF target = cardSize(QSizeF(size()), aspect_);
    QSizeF shown = target;
    // Below 1 the size is a mix of old and new: from 360 x 640 to 360 x 360 at 0.5 it is 360 x
    // 500. From 1 on it is exactly the target.
    if (sizeProgress_ < 1) {
        const QPointF s = lerp(QPointF(fromSize_.width(), fromSize_.height()),
                               QPointF(target.width(), target.height()), sizeProgress_);
        shown = QSizeF(std::max(0.0, s.x()), std::max(0.0, s.y()));
    }
    return QRectF(QPointF((width() - shown.width()) / 2, (height() - shown.height()) / 2), shown);
}

void PreviewStage::setAspect(double aspect) {
    if (aspect == aspect_ || !(aspect > 0)) return;
    // Has to come before aspect_ changes: cardRect still gives the size shown now, even halfway
    // through an earlier animation, and the new one starts from there without a jump.
    fromSize_ = cardRect().size();
    aspect_ = aspect;
    sizeAnimation_->stop();
    if (Motion::reduceMotion()) {
        sizeAnimation_->setDuration(200);
        sizeAnimation_->setEasingCurve(QEasingCurve::OutCubic);
    } else {
        QEasingCurve spring;
        spring.setCustomType(aspectSpring);
        sizeAnimation_->setDuration(int(kSpringSeconds * 1000));
        sizeAnimation_->setEasingCurve(spring);
    }
    sizeProgress_ = 0;
    // While the stage is hidden there is nothing to watch, so the card goes straight to its new
    // size.
    if (isVisible())
        sizeAnimation_->start();
    else
        sizeProgress_ = 1;
    layoutLayers();
    update();
}

void PreviewStage::setShowsPlayBadge(bool shows) {
    showsPlayBadge_ = shows;
    refresh();
}

void PreviewStage::setShowsTimecode(bool shows) {
    showsTimecode_ = shows;
    refresh();
}

// The stage owns the overlay and deletes the previous one when it is replaced; null just removes
// it. The QPointer notices if an overlay is destroyed elsewhere.
void PreviewStage::setOverlay(QWidget* overlay) {
    if (overlay_ == overlay) return;
    // Deferred deletion, so the overlay can be replaced from within one of its own event handlers.
    if (overlay_) overlay_->deleteLater();
    overlay_ = overlay;
    // Changing the parent hides a widget, so the refresh below is what brings the overlay up when
    // the player is ready.
    if (overlay) overlay->setParent(this);
    refresh();
}

// ---- state
// -----------------------------------------------------------------------------------------------------

QString PreviewStage::timecodeText() const {
    if (!preview_) return {};
    return clockText(preview_->time()) + QStringLiteral(" / ") + clockText(preview_->duration());
}

bool PreviewStage::isPlayBadgeShown() const {
    return badge_->isShown();
}
bool PreviewStage::isTimecodeShown() const {
    // isHidden looks at this widget's own flag, so the answer is right even while the stage itself
    // is not on screen; isVisible would then be false.
    return !timecode_->isHidden();
}
bool PreviewStage::isErrorShown() const {
    return !errorCard_->isHidden();
}
bool PreviewStage::isLoadingShown() const {
    return !loadingCard_->isHidden();
}

void PreviewStage::applyColors() {
    const bool dark = isDark();
    // refresh comes here on every time change, so the palettes are set only when the scheme
    // differs. The initial -1 equals neither 0 nor 1, which makes the first call go through.
    if (colorsDark_ == int(dark)) return;
    colorsDark_ = int(dark);
    auto tint = [](QWidget* w, const QColor& c) {
        QPalette pal = w->palette();
        pal.setColor(QPalette::WindowText, c);
        pal.setColor(QPalette::Text, c);
        w->setPalette(pal);
    };
    tint(errorTitle_, Palette::primary(dark));
    tint(errorText_, Palette::secondary(dark));
    tint(loadingText_, Palette::secondary(dark));
    warning_->setColor(Palette::secondary(dark));
}

// Brings all child widgets in line with the player and can be called at any time. Without a
// player, each of the layers is hidden.
void PreviewStage::refresh() {
    applyColors();
    const bool ready = preview_ && preview_->isReady();
    const bool failed = preview_ && preview_->errorMessage();
    if (failed) errorText_->setText(*preview_->errorMessage());
    static_cast<ErrorCard*>(errorCard_)->plate =
        preview_ && (!preview_->poster().isNull() || !reframe_.isNull());
    errorCard_->setVisible(failed);
    // Loading shows only when there is nothing better: an error, a ready video, a poster or a
    // reframe cover each rule it out.
    loadingCard_->setVisible(!failed && !ready && preview_ && preview_->poster().isNull() &&
                              reframe_.isNull());
    if (overlay_) overlay_->setVisible(ready);
    timecode_->setText(timecodeText());
    timecode_->setVisible(showsTimecode_ && ready);
    // preview_ is dereferenced only after ready, which already implies that it is not null.
    const bool badge = showsPlayBadge_ && ready && !preview_->isPlaying();
    // Comparing with the wanted state leaves a fade begun by playingChanged alone; only other
    // changes, such as becoming ready, switch the badge at once.
    if (badge != badge_->isShown()) badge_->show(badge, false, Motion::reduceMotion());
    // Comes after the texts are set, because the sizes of the error card and the time code depend
    // on them.
    layoutLayers();
    update();
}

void PreviewStage::playingChanged() {
    const bool ready = preview_ && preview_->isReady();
    const bool badge = showsPlayBadge_ && ready && !preview_->isPlaying();
    // A change of playing animates the badge, unless motion is reduced.
    badge_->show(badge, !Motion::reduceMotion(), Motion::reduceMotion());
    // Must follow the animated show: if refresh came first it would switch the badge without a
    // fade, and the show would then find nothing to do.
    refresh();
}

// A new image covers the card at once; an empty one fades the old cover out if the player gives a
// fade time and the stage is visible, and otherwise drops it immediately.
void PreviewStage::reframeChanged() {
    if (!preview_) return;
    const QImage image = preview_->reframe();
    reframeAnimation_->stop();
    if (!image.isNull()) {
        reframe_ = image;
        reframeOpacity_ = 1;
    } else if (!reframe_.isNull() && preview_->reframeFadeMs() > 0 && isVisible()) {
        // Begins at the current opacity, so a second empty change during a fade does not flash the
        // cover back to full.
        reframeAnimation_->setStartValue(reframeOpacity_);
        reframeAnimation_->setEndValue(0.0);
        reframeAnimation_->setDuration(preview_->reframeFadeMs());
        reframeAnimation_->setEasingCurve(preview_->reframeFadeEasesIn() ? QEasingCurve::InOutCubic
                                                                           : QEasingCurve::OutCubic);
        reframeAnimation_->start();
    } else {
        reframe_ = QImage();
        reframeOpacity_ = 0;
    }
    refresh();
}

// Places the children from the card's current rectangle. The raise calls fix the stacking:
// overlay, then badge, then time code on top.
void PreviewStage::layoutLayers() {
    const QRectF card = cardRect();
    const QRect cardBox = card.toAlignedRect();
    if (overlay_) {
        overlay_->setGeometry(QRect(card.topLeft().toPoint(), card.size().toSize()));
        overlay_->raise();
    }
    // Error card: padded 12 inside the card, centred.
    const int inner = std::max(0, int(card.width()) - 24);
    // At most 260 points wide: a card of 360 leaves 336 and gives 260, while a card of 200 gives
    // 176.
    const int errorWidth = std::min(inner, 260);
    const int errorHeight = errorCard_->hasHeightForWidth() ? errorCard_->heightForWidth(errorWidth)
                                                             : errorCard_->sizeHint().height();
    // A long message is cut to the card's height less 24 rather than reaching beyond the card.
    const QSize errorSize(errorWidth, std::min(errorHeight, std::max(0, int(card.height()) - 24)));
    errorCard_->setGeometry(QRect(
        QPoint(cardBox.center().x() - errorSize.width() / 2, cardBox.center().y() - errorSize.height() / 2),
        errorSize));
    const QSize loading = loadingCard_->sizeHint();
    loadingCard_->setGeometry(
        QRect(QPoint(cardBox.center().x() - loading.width() / 2, cardBox.center().y() - loading.height() / 2),
              loading));
    badge_->move(int(std::lround(card.center().x() - badge_->width() / 2.0)),
                  int(std::lround(card.center().y() - badge_->height() / 2.0)));
    badge_->raise();
    timecode_->resize(timecode_->sizeHint());
    // Centred, with its lower edge 10 points above the card's: on a card ending at 640, a capsule
    // 24 high starts at 606.
    timecode_->move(int(std::lround(card.center().x() - timecode_->width() / 2.0)),
                     int(std::lround(card.bottom() - 10 - timecode_->height())));
    timecode_->raise();
}

// ---- drawing
// ------------------------------------------------------------------------------------------------------

const QImage& PreviewStage::blurredReframe(QSize pixels) {
    // The blur is reused as long as image and size stay the same, so a fade blurs once and not at
    // every step. The returned reference is valid until the next call that rebuilds it.
    if (blurredKey_ == reframe_.cacheKey() && blurredSize_ == pixels) return blurred_;
    blurredKey_ = reframe_.cacheKey();
    blurredSize_ = pixels;
    // Scaled to fill the (enlarged) card in pixels first, so the blur's radius is in the card's points.
    const QImage filled = reframe_.scaled(pixels, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation)
                              .convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    const double sigma = kReframeBlur / 2 * devicePixelRatioF();
    const Picture blurred = Picture::fromImage(filled).clampedToExtent().gaussianBlur(sigma);
    blurred_ = blurred.toImage(QRect(QPoint(0, 0), filled.size()), true);
    // If the blur yields no image, the scaled but sharp cover stands in, so the card does not lose
    // its cover.
    if (blurred_.isNull()) blurred_ = filled;
    return blurred_;
}

// Paints from bottom to top: card colour, poster, video frame, reframe cover, still image. Needs a
// non-null preview_, which paintEvent checks.
void PreviewStage::paintCard(QPainter& painter, const QRectF& card) {
    const double dpr = devicePixelRatioF();
    const QSize pixels(int(std::ceil(card.width() * dpr)), int(std::ceil(card.height() * dpr)));
    if (pixels.isEmpty()) return;
    // The layer is kept between paints and reallocated only when its pixel size changes. With the
    // pixel ratio set, everything below can draw in points.
    if (layer_.size() != pixels) layer_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
    layer_.setDevicePixelRatio(dpr);
    layer_.fill(Qt::transparent);
    const QRectF r(QPointF(0, 0), card.size());
    const bool reduce = Motion::reduceMotion();
    {
        // This painter lives in its own block because it must be finished before layer_ is drawn
        // onto the widget.
        QPainter p(&layer_);
        p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
        p.fillRect(r, cardColor(isDark()));
        const QImage& poster = preview_->poster();
        if (!poster.isNull()) p.drawImage(PlayerSurface::fittedRect(poster.size(), r), poster);
        if (preview_->isReady()) PlayerSurface::drawFrame(p, preview_->player(), r);
        if (!reframe_.isNull() && reframeOpacity_ > 0) {
            // With reduced motion the cover is drawn at card size and without blur.
            const double scale = reduce ? 1.0 : kReframeScale;
            const QSizeF enlarged = r.size() * scale;
            const QRectF target(r.center() - QPointF(enlarged.width() / 2, enlarged.height() / 2), enlarged);
            const QImage& image = reduce ? reframe_
                                         : blurredReframe(QSize(int(std::ceil(enlarged.width() * dpr)),
                                                                int(std::ceil(enlarged.height() * dpr))));
            // Fills the target while keeping the image's proportions: a square image on 100 x 200
            // becomes 200 x 200, and the 50 points spilling over on either side are lost outside
            // the layer.
            const QSizeF filled = QSizeF(image.size()).scaled(target.size(), Qt::KeepAspectRatioByExpanding);
            p.setOpacity(reframeOpacity_);
            p.drawImage(QRectF(target.center() - QPointF(filled.width() / 2, filled.height() / 2), filled),
                        image);
            // The still image and the mask come next; a leftover opacity would make both
            // translucent.
            p.setOpacity(1);
        }
        // While both exist, the scrub image wins over the move frame. Either is stretched over the
        // whole card, hiding the layers beneath where it is opaque.
        const QImage& still =
            !preview_->scrubImage().isNull() ? preview_->scrubImage() : preview_->moveFrame();
        if (!still.isNull()) p.drawImage(r, still);
        // Cut the corners: keep what lies inside the rounded shape, anti-aliased.
        if (mask_.size() != pixels) {
            // The rounded shape depends only on the size, so it is drawn once and reused until the
            // size changes.
            mask_ = QImage(pixels, QImage::Format_ARGB32_Premultiplied);
            mask_.setDevicePixelRatio(dpr);
            mask_.fill(Qt::transparent);
            QPainter m(&mask_);
            m.setRenderHint(QPainter::Antialiasing);
            m.fillPath(continuousRoundedRect(r, kCornerRadius), Qt::black);
        }
        // DestinationIn multiplies what is already painted by the mask's alpha. It affects all
        // layers together, so it has to be the last step.
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.drawImage(QPointF(0, 0), mask_);
    }
    painter.drawImage(card.topLeft(), layer_);
}

void PreviewStage::paintEvent(QPaintEvent*) {
    if (!preview_) return;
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
        // Does nothing if the scheme is still the same, so unrelated palette or style changes cost
        // only a repaint.
        applyColors();
        update();
    }
    QWidget::changeEvent(event);
}

void PreviewStage::mousePressEvent(QMouseEvent* event) {
    // Remembers whether the press began on the card, so that dragging in from outside does not
    // count as a tap.
    pressed_ = event->button() == Qt::LeftButton && cardRect().contains(event->position());
    QWidget::mousePressEvent(event);
}

void PreviewStage::mouseReleaseEvent(QMouseEvent* event) {
    const QRectF card = cardRect();
    // Press and release must both be on the card with the left button; the release has half a
    // point of slack at the right and bottom edges.
    const bool tap = pressed_ && event->button() == Qt::LeftButton && !card.isEmpty() &&
                     card.adjusted(0, 0, 0.5, 0.5).contains(event->position());
    pressed_ = false;
    if (tap && preview_ && preview_->isReady())
        emit tapped(event->position() - card.topLeft(), card.size());
    QWidget::mouseReleaseEvent(event);
}

} // namespace brisma
