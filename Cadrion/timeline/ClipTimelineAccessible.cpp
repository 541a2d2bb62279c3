/*
 * Lets assistive technology read and move the playhead and adjust the active clip's edges, by
 * forwarding to the timeline's own stepping methods. The strip's element registers two handle
 * elements when it is created and deletes them when it is destroyed, but lists them as children
 * only while a clip is active. Action names become signed steps through stepOf.
 */
#include "Cadrion/timeline/ClipTimelineAccessible.h"

#include "Cadrion/timeline/ClipTimeline.h"
#include "Cadrion/timeline/ClipTrim.h"
#include "Cadrion/timeline/TimelineTexts.h"

#include <QCoreApplication>

namespace brisma {

namespace {

constexpr double kPlayheadStep = 1;

// Returns 0 for an action it does not know, which both doAction methods take as nothing to do.
double stepOf(const QString& action, double step) {
    if (action == QAccessibleActionInterface::increaseAction()) return step;
    if (action == QAccessibleActionInterface::decreaseAction()) return -step;
    return 0;
}

} // namespace

void installClipTimelineAccessibility() {
    // The name must match the class's meta-object name, namespace included, or the factory will
    // not recognise the widget.
    installAccessibility<ClipTimeline, ClipTimelineAccessible>("brisma::ClipTimeline");
}

// ---- the strip --------------------------------------------------------------------------------------------

ClipTimelineAccessible::ClipTimelineAccessible(ClipTimeline* timeline)
    : QAccessibleWidget(timeline, QAccessible::Slider) {
    for (ClipEdge edge : {ClipEdge::start, ClipEdge::end})
        handles_[int(edge)] = QAccessible::registerAccessibleInterface(new TrimHandleAccessible(timeline, edge));
}

ClipTimelineAccessible::~ClipTimelineAccessible() {
    for (QAccessible::Id id : handles_)
        QAccessible::deleteAccessibleInterface(id);
}

ClipTimeline* ClipTimelineAccessible::timeline() const {
    return static_cast<ClipTimeline*>(widget());
}

QString ClipTimelineAccessible::text(QAccessible::Text t) const {
    ClipTimeline* strip = timeline();
    if (t == QAccessible::Name) return QCoreApplication::translate("ClipTimeline", "Timeline");
    if (t == QAccessible::Value && strip->host())
        return timelineValueText(strip->host()->project(), strip->host()->playheadTime());
    return QAccessibleWidget::text(t);
}

int ClipTimelineAccessible::childCount() const {
    // The child lookups below all go by this count, so without an active clip they find nothing
    // although both handles stay registered.
    return timeline()->activeIndex() ? 2 : 0;
}

QAccessibleInterface* ClipTimelineAccessible::child(int index) const {
    if (index < 0 || index >= childCount()) return nullptr;
    return QAccessible::accessibleInterface(handles_[index]);
}

int ClipTimelineAccessible::indexOfChild(const QAccessibleInterface* child) const {
    for (int i = 0; i < childCount(); ++i)
        if (QAccessible::accessibleInterface(handles_[i]) == child) return i;
    return -1;
}

QAccessibleInterface* ClipTimelineAccessible::childAt(int x, int y) const {
    for (int i = 0; i < childCount(); ++i) {
        QAccessibleInterface* handle = child(i);
        // Both the point and the handle's rect are in screen coordinates. The visible tab counts
        // here, not the wider area the mouse can grab.
        if (handle && handle->rect().contains(x, y)) return handle;
    }
    return nullptr;
}

QStringList ClipTimelineAccessible::actionNames() const {
    return {increaseAction(), decreaseAction()};
}

void ClipTimelineAccessible::doAction(const QString& name) {
    if (const double step = stepOf(name, kPlayheadStep)) timeline()->stepPlayhead(step);
}

// ---- a trim handle ----------------------------------------------------------------------------------------

TrimHandleAccessible::TrimHandleAccessible(ClipTimeline* timeline, ClipEdge edge)
    : timeline_(timeline), edge_(edge) {}

bool TrimHandleAccessible::isValid() const {
    return timeline_ && timeline_->activeIndex();
}

QAccessibleInterface* TrimHandleAccessible::parent() const {
    return timeline_ ? QAccessible::queryAccessibleInterface(timeline_.data()) : nullptr;
}

QString TrimHandleAccessible::text(QAccessible::Text t) const {
    if (!timeline_) return {};
    if (t == QAccessible::Name)
        return edge_ == ClipEdge::start ? QCoreApplication::translate("ClipTimeline", "Clip start")
                                        : QCoreApplication::translate("ClipTimeline", "Clip end");
    if (t == QAccessible::Value) return timeline_->handleValueText(edge_);
    return {};
}

QRect TrimHandleAccessible::rect() const {
    if (!timeline_) return {};
    // Rounds outward to whole pixels: a tab from 10.4 to 26.4 becomes 10 to 27, 17 wide.
    const QRect local = timeline_->handleTab(edge_).toAlignedRect();
    return QRect(timeline_->mapToGlobal(local.topLeft()), local.size());
}

QAccessible::State TrimHandleAccessible::state() const {
    QAccessible::State s;
    // A client may keep a handle after the active clip is gone; it then reads as invisible.
    s.invisible = !isValid();
    return s;
}

QStringList TrimHandleAccessible::actionNames() const {
    return {increaseAction(), decreaseAction()};
}

void TrimHandleAccessible::doAction(const QString& name) {
    if (!timeline_) return;
    if (const double step = stepOf(name, ClipTrim::kAccessibleStep)) timeline_->stepHandle(edge_, step);
}

} // namespace brisma
