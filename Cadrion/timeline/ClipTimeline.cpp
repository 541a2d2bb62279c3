/*
 * Turns mouse input on the clip strip into seeks, trims and a clip menu, and turns the host's
 * change signals into repaints. A trim runs from beginTrim through stepTrim on each move to
 * endTrim on release; while drag_ is set, the strip keeps a frozen scale, stays on the dragged
 * clip, and opens no menu. Edits go out through the host's setProject. shownRects blends the old
 * frames in fromRects_ with the current ones by frameProgress_, and both handles and menu hits use
 * it. host_ can become null, so the methods check it before use.
 */
#include "Cadrion/timeline/ClipTimeline.h"

#include "Cadrion/kit/AppSettings.h"
#include "Cadrion/kit/Motion.h"
#include "Cadrion/model/Formatting.h"
#include "Cadrion/timeline/ClipMenu.h"
#include "Cadrion/timeline/ClipTimelineAccessible.h"
#include "Cadrion/timeline/ClipTrim.h"
#include "Cadrion/timeline/TrimLengthLabel.h"
#include "Cadrion/timeline/TrimTip.h"

#include <QAccessible>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QVariantAnimation>
#include <cmath>

namespace brisma {

using namespace TimelineMetrics;

ClipTimeline::ClipTimeline(TimelineHost* host, QWidget* parent) : QWidget(parent), host_(host) {
    installClipTimelineAccessibility();
    setFixedHeight(int(kHeight));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // Without tracking, moves arrive only while a button is held, and the cursor could not change
    // when hovering over a handle.
    setMouseTracking(true);
    label_ = new TrimLengthLabel(this);

    // The animated value is a blend factor, not a position: 0 shows the frames in fromRects_, 1
    // the current layout.
    frameAnimation_ = new QVariantAnimation(this);
    frameAnimation_->setStartValue(0.0);
    frameAnimation_->setEndValue(1.0);
    connect(frameAnimation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        frameProgress_ = v.toDouble();
        update();
    });
    playheadFade_ = new QVariantAnimation(this);
    Motion::configure(playheadFade_, Motion::Spring::smooth);
    connect(playheadFade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        playheadOpacity_ = v.toDouble();
        update();
    });

    if (host_) {
        connect(host_, &TimelineHost::projectChanged, this, &ClipTimeline::projectChanged);
        connect(host_, &TimelineHost::playheadTimeChanged, this, &ClipTimeline::playheadMoved);
        // Both caches go, because the finished clip cells have thumbnails drawn into them.
        connect(host_, &TimelineHost::thumbnailsChanged, this, [this] {
            cells_.clear();
            clipCells_.clear();
            update();
        });
        // QPointer is already cleared when destroyed is emitted, so endTrim sees no host here: it
        // drops the drag and fades the label without calling into the dying object.
        connect(host_, &QObject::destroyed, this, [this] {
            if (drag_) endTrim();
            update();
        });
        // Gives the first projectChanged something to compare with, so an unchanged clip list does
        // not glide.
        shownClips_ = host_->project().clips();
    }
    connect(&AppSettings::shared(), &AppSettings::accentChanged, this, qOverload<>(&QWidget::update));
}

ClipTimeline::~ClipTimeline() {
    delete label_.data(); // it lives in the window, which may outlive the timeline
}

// ---- geometry ---------------------------------------------------------------------------------------------

TimelineLayout ClipTimeline::layout() const {
    return host_ ? timelineLayout(host_->project(), width()) : TimelineLayout{};
}

double ClipTimeline::frameScale() const {
    // The layout's scale follows from the project, which a trim rewrites at each step. Keeping the
    // scale from the press stops the strip from rescaling under the pointer.
    return drag_ ? drag_->scale : layout().scale;
}

QList<QRectF> ClipTimeline::clipRects() const {
    if (!host_) return {};
    std::optional<StartShift> shift;
    if (drag_ && drag_->edge == ClipEdge::start) shift = StartShift{drag_->clip, drag_->origin};
    QList<QRectF> rects = clipFrames(host_->project().clips(), frameScale(), shift);
    for (QRectF& r : rects)
        r.translate(0, kStripTop);
    return rects;
}

std::optional<qsizetype> ClipTimeline::activeIndex() const {
    if (!host_) return std::nullopt;
    const auto dragged = drag_ ? std::optional<QUuid>(drag_->clip) : std::nullopt;
    return activeClip(host_->project(), host_->playheadTime(), dragged);
}

QRectF ClipTimeline::handleTab(ClipEdge edge) const {
    const auto index = activeIndex();
    if (!index) return {};
    // Where the clip is drawn, also while the list glides: what is seen is what is hit.
    const QRectF r = shownRects().value(*index);
    // A clip narrower than two tabs is treated as 32 wide, so its tabs stand side by side and do
    // not cover each other. With a width of 20 the end tab starts at left + 16; with a width of
    // 100, at left + 84.
    const double x = edge == ClipEdge::start ? r.left() : r.left() + std::max(r.width(), 2 * kHandle) - kHandle;
    return QRectF(x, kStripTop, kHandle, kStripHeight);
}

QRectF ClipTimeline::handleHitArea(ClipEdge edge) const {
    const QRectF tab = handleTab(edge);
    if (tab.isNull()) return {};
    // Adds (44 − 16) / 2 = 14 on either side of the tab; the height stays that of the strip.
    return tab.adjusted(-(kHandleHit - kHandle) / 2, 0, (kHandleHit - kHandle) / 2, 0);
}

double ClipTimeline::playheadCenter() const {
    return host_ ? playheadX(layout(), host_->playheadTime(), width()) : 0;
}

std::optional<ClipEdge> ClipTimeline::handleAt(QPointF point) const {
    std::optional<ClipEdge> best;
    double distance = 0;
    for (ClipEdge edge : {ClipEdge::start, ClipEdge::end}) {
        const QRectF area = handleHitArea(edge);
        if (!area.contains(point)) continue;
        // Hit areas of a narrow clip overlap: the nearer tab wins.
        const double d = std::abs(point.x() - handleTab(edge).center().x());
        // For a clip 40 wide at x = 100, the hit areas are 86–130 and 110–154 and the tab centres
        // 108 and 132. A press at 118 is 10 from the start and 14 from the end, so the start wins.
        // An exact tie also keeps the start, which is tested first.
        if (!best || d < distance) {
            best = edge;
            distance = d;
        }
    }
    return best;
}

// ---- seeking ----------------------------------------------------------------------------------------------

void ClipTimeline::seekAt(double x) {
    if (!host_) return;
    host_->seek(seekTime(x, layout(), host_->project().editedDuration()));
}

void ClipTimeline::stepPlayhead(double step) {
    if (!host_) return;
    // In a 10 s edit with the playhead at 9.5, a step of 1 gives 10.5, which the next line brings
    // back to 9.95.
    const double t = std::max(host_->playheadTime() + step, 0.0);
    host_->seek(std::min(t, host_->project().editedDuration() - kEndMargin));
}

// ---- trimming ---------------------------------------------------------------------------------------------

void ClipTimeline::beginTrim(ClipEdge edge, double pressX) {
    const auto index = activeIndex();
    if (!host_ || !index) return;
    const Clip clip = host_->project().clips().at(*index);
    pressX_ = pressX;
    frameAnimation_->stop(); // a glide still running ends where it was going
    frameProgress_ = 1;
    drag_ = Drag{clip.id, edge, edgeTime(clip, edge), layout().scale};
    host_->setTrimming(true);
    activeEdge_ = edge;
    playheadFade_->stop();
    playheadFade_->setStartValue(playheadOpacity_);
    playheadFade_->setEndValue(0.0);
    playheadFade_->start();
    // A step with no travel shows the label and reports the trim to the host before the pointer
    // has moved.
    stepTrim(pressX);
}

void ClipTimeline::stepTrim(double x) {
    if (!host_ || !drag_) return;
    const QList<Clip> clips = host_->project().clips();
    const auto it = std::find_if(clips.begin(), clips.end(), [&](const Clip& c) { return c.id == drag_->clip; });
    if (it == clips.end()) return; // removed while dragged: the drag goes on, changing nothing
    // The distance is the whole travel since the press, applied to the edge's original time, so
    // errors do not add up from step to step and the edge returns when the pointer does.
    const Clip changed = draggedClip(*it, drag_->edge, drag_->origin, x - pressX_, drag_->scale);
    // Copied because setProject runs the host's listeners, during which drag_ or host_ may be
    // cleared; that is also why host_ is checked again below.
    const ClipEdge edge = drag_->edge;
    if (const auto project = replacingClip(host_->project(), changed)) host_->setProject(*project);
    // Reported even when replacingClip gave no project to write.
    if (host_) host_->trim(changed, edge);
    showLengthLabel();
    update();
}

// Runs on every left-button release, so it must do nothing without a drag. The frames are taken
// before drag_ is reset, while clipRects still uses the frozen scale; after the reset it uses the
// normal layout, and the strip glides from one to the other. With the host gone the clip list is
// empty and there is nothing to glide.
void ClipTimeline::endTrim() {
    if (!drag_) return;
    fromRects_.clear();
    const QList<QRectF> before = shownRects();
    const QList<Clip> clips = host_ ? host_->project().clips() : QList<Clip>{};
    for (qsizetype i = 0; i < clips.size() && i < before.size(); ++i)
        fromRects_.insert(clips[i].id, before[i]);
    drag_.reset();
    activeEdge_.reset();
    if (label_) label_->fadeOut();
    if (host_) host_->setTrimming(false);
    TrimTip().invalidate(); // the user has trimmed: the tip is done
    playheadFade_->stop();
    playheadFade_->setStartValue(playheadOpacity_);
    playheadFade_->setEndValue(1.0);
    playheadFade_->start();
    animateFrames();
}

void ClipTimeline::showLengthLabel() {
    const auto index = activeIndex();
    if (!host_ || !index || !activeEdge_ || !label_) return;
    const Clip clip = host_->project().clips().at(*index);
    const QRectF tab = handleTab(*activeEdge_);
    label_->showText(clockTextWithTenths(clip.editedLength()), QPointF(tab.center().x(), tab.top() - 30));
}

void ClipTimeline::stepHandle(ClipEdge edge, double step) {
    const auto index = activeIndex();
    if (!host_ || !index) return;
    const Clip changed = steppedClip(host_->project().clips().at(*index), edge, step);
    // No drag is set, so the resulting projectChanged lets the strip glide to the new length,
    // unlike a pointer trim.
    if (const auto project = replacingClip(host_->project(), changed)) host_->setProject(*project);
}

QString ClipTimeline::handleValueText(ClipEdge edge) const {
    const auto index = activeIndex();
    if (!host_ || !index) return {};
    return clockTextWithTenths(edgeTime(host_->project().clips().at(*index), edge));
}

// ---- clip-list animation ----------------------------------------------------------------------------------

QList<QRectF> ClipTimeline::shownRects() const {
    QList<QRectF> rects = clipRects();
    if (frameProgress_ >= 1 || !host_) return rects;
    const QList<Clip> clips = host_->project().clips();
    for (qsizetype i = 0; i < rects.size() && i < clips.size(); ++i) {
        const auto from = fromRects_.constFind(clips[i].id);
        // A clip with no earlier frame, such as a fresh duplicate, appears at its final place at
        // once.
        if (from == fromRects_.cend()) continue;
        const double p = frameProgress_;
        const QRectF& a = *from;
        const QRectF& b = rects[i];
        // Only x and width are blended. From x = 100 to x = 60 at p = 0.25 the clip is drawn at
        // 90.
        rects[i] = QRectF(a.x() + (b.x() - a.x()) * p, b.y(), a.width() + (b.width() - a.width()) * p, b.height());
    }
    return rects;
}

// Callers fill fromRects_ first; a clip missing there does not glide.
void ClipTimeline::animateFrames() {
    frameAnimation_->stop();
    Motion::configure(frameAnimation_, Motion::Spring::smooth);
    frameAnimation_->setStartValue(0.0);
    frameAnimation_->setEndValue(1.0);
    frameProgress_ = 0;
    frameAnimation_->start();
}

// Lays out an earlier clip list at the scale it had at the current width. The host already holds
// the new list by then, so a temporary project carries the old one.
QHash<QUuid, QRectF> ClipTimeline::rectsById(const QList<Clip>& clips) const {
    CadrionProject shown;
    shown.clipList = clips;
    const QList<QRectF> frames = clipFrames(clips, timelineLayout(shown, width()).scale);
    QHash<QUuid, QRectF> rects;
    for (qsizetype i = 0; i < clips.size(); ++i)
        rects.insert(clips[i].id, frames[i].translated(0, kStripTop));
    return rects;
}

void ClipTimeline::projectChanged() {
    if (!host_) return;
    const QList<Clip> clips = host_->project().clips();
    // A new clip list glides into place, except under a trim, whose edge follows the pointer.
    if (!drag_ && clips != shownClips_ && isVisible()) {
        // The start frames are the old list's settled layout, so a change during a glide does not
        // continue from the positions on screen.
        fromRects_ = rectsById(shownClips_);
        animateFrames();
    }
    // Also updated during a trim, so the next change is compared with the trimmed clips and not
    // with those from before the drag.
    shownClips_ = clips;
    if (drag_) showLengthLabel();
    update();
}

void ClipTimeline::playheadMoved() {
    if (QAccessible::isActive()) {
        QAccessibleValueChangeEvent event(this, host_ ? host_->playheadTime() : 0.0);
        QAccessible::updateAccessibility(&event);
    }
    const double x = playheadCenter();
    // A new active clip changes the outline and the dimming: all of the strip.
    if (drag_ || frameProgress_ < 1 || activeIndex() != paintedActive_ || paintedPlayhead_ < 0) return update();
    if (x == paintedPlayhead_) return;
    // The capsule and its shadow reach 5 points either side of the centre.
    const auto strip = [this](double at) { return QRect(int(std::floor(at)) - 6, 0, 13, height()); };
    update(strip(paintedPlayhead_));
    update(strip(x));
}

// ---- input ------------------------------------------------------------------------------------------------

void ClipTimeline::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    const QPointF at = event->position();
    // Handles are tested before seeking, so a press in a hit area trims and leaves the playhead
    // where it is.
    if (const auto edge = handleAt(at)) {
        beginTrim(*edge, at.x());
        return;
    }
    seeking_ = true;
    seekAt(at.x());
}

void ClipTimeline::mouseMoveEvent(QMouseEvent* event) {
    const QPointF at = event->position();
    if (drag_) {
        stepTrim(at.x());
        return;
    }
    if (seeking_ && (event->buttons() & Qt::LeftButton)) {
        seekAt(at.x());
        return;
    }
    setCursor(handleAt(at) ? Qt::SizeHorCursor : Qt::ArrowCursor);
}

void ClipTimeline::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
    seeking_ = false;
    endTrim();
}

void ClipTimeline::contextMenuEvent(QContextMenuEvent* event) {
    if (!host_ || drag_) return;
    const auto commands = host_->clipCommands();
    if (!commands) return; // outside the editor clips have no menu
    const QList<QRectF> rects = shownRects();
    const QList<Clip> clips = host_->project().clips();
    for (qsizetype i = 0; i < rects.size(); ++i) {
        if (!rects[i].contains(event->pos())) continue; // the gaps carry no menu
        QMenu* menu = makeClipMenu(*commands, i, clips.at(i), this);
        // popup returns at once, so the menu must delete itself when it closes; otherwise each one
        // would stay until the timeline is destroyed.
        menu->setAttribute(Qt::WA_DeleteOnClose);
        menu->popup(event->globalPos());
        return;
    }
}

void ClipTimeline::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) update();
    QWidget::changeEvent(event);
}

} // namespace brisma
