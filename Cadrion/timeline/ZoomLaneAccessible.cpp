/*
 * Exposes each zoom of the lane's project as an accessible child, found by the zoom's id and not
 * by its place in the list. The lane's interface makes these children on demand and keeps their
 * ids, while each bar looks its zoom up again whenever it is asked for something. A bar can
 * therefore outlive its zoom: it then reports itself as invalid and its actions do nothing. Reads
 * go through the lane's host, and positions come from the lane's own bar geometry.
 */
#include "Cadrion/timeline/ZoomLaneAccessible.h"

#include "Cadrion/timeline/TimelineTexts.h"
#include "Cadrion/timeline/ZoomLane.h"

#include <QCoreApplication>

namespace brisma {

void installZoomLaneAccessibility() {
    installAccessibility<ZoomLane, ZoomLaneAccessible>("brisma::ZoomLane");
}

// ---- the lane ---------------------------------------------------------------------------------------------

ZoomLaneAccessible::ZoomLaneAccessible(ZoomLane* lane) : QAccessibleWidget(lane, QAccessible::Grouping) {}

// Qt's accessibility cache owns the registered interfaces, so they are released through their ids
// and not with delete. This includes bars whose zooms have since been removed.
ZoomLaneAccessible::~ZoomLaneAccessible() {
    for (QAccessible::Id id : std::as_const(bars_))
        QAccessible::deleteAccessibleInterface(id);
}

ZoomLane* ZoomLaneAccessible::lane() const {
    return static_cast<ZoomLane*>(widget());
}

int ZoomLaneAccessible::childCount() const {
    return lane()->host() ? int(lane()->host()->project().zooms.size()) : 0;
}

// The range check also covers a lane without a host, whose count is 0, so the host can be used
// below it. Keying by id gives a zoom the same interface after a reorder: one moved from index 2
// to 0 is still the same object to a screen reader.
QAccessibleInterface* ZoomLaneAccessible::child(int index) const {
    if (index < 0 || index >= childCount()) return nullptr;
    const QUuid zoom = lane()->host()->project().zooms.at(index).id;
    auto it = bars_.find(zoom);
    if (it == bars_.end())
        it = bars_.insert(zoom, QAccessible::registerAccessibleInterface(new ZoomBarAccessible(lane(), zoom)));
    return QAccessible::accessibleInterface(*it);
}

// Comparing pointers works because child() returns the same interface for the same zoom id. A bar
// whose zoom is gone yields −1.
int ZoomLaneAccessible::indexOfChild(const QAccessibleInterface* child) const {
    for (int i = 0; i < childCount(); ++i)
        if (this->child(i) == child) return i;
    return -1;
}

QAccessibleInterface* ZoomLaneAccessible::childAt(int x, int y) const {
    const QPoint local = lane()->mapFromGlobal(QPoint(x, y));
    const auto index = lane()->barAt(local);
    return index ? child(int(*index)) : nullptr;
}

// ---- a bar ------------------------------------------------------------------------------------------------

ZoomBarAccessible::ZoomBarAccessible(ZoomLane* lane, const QUuid& zoom) : lane_(lane), zoom_(zoom) {}

QString ZoomBarAccessible::deleteAction() {
    return QCoreApplication::translate("ZoomLane", "Delete");
}

// Searched on each call, since an index kept from earlier would go stale when zooms are added or
// removed. A result of 0 or more also proves that the lane and its host exist, which the callers
// rely on before using them.
qsizetype ZoomBarAccessible::index() const {
    if (!lane_ || !lane_->host()) return -1;
    const QList<ZoomItem>& zooms = lane_->host()->project().zooms;
    for (qsizetype i = 0; i < zooms.size(); ++i)
        if (zooms[i].id == zoom_) return i;
    return -1;
}

bool ZoomBarAccessible::isValid() const {
    return index() >= 0;
}

QAccessibleInterface* ZoomBarAccessible::parent() const {
    return lane_ ? QAccessible::queryAccessibleInterface(lane_.data()) : nullptr;
}

QString ZoomBarAccessible::text(QAccessible::Text t) const {
    const qsizetype i = index();
    if (i < 0 || t != QAccessible::Name) return {};
    return zoomBarLabel(lane_->host()->project().zooms.at(i));
}

QRect ZoomBarAccessible::rect() const {
    const qsizetype i = index();
    if (i < 0) return {};
    const QRect local = lane_->barRects().value(i).toAlignedRect();
    return QRect(lane_->mapToGlobal(local.topLeft()), local.size());
}

QAccessible::State ZoomBarAccessible::state() const {
    QAccessible::State s;
    s.selectable = true;
    s.selected = isValid() && lane_->host()->selectedZoom() == zoom_;
    s.invisible = !isValid();
    return s;
}

QStringList ZoomBarAccessible::actionNames() const {
    return {pressAction(), deleteAction()};
}

// A screen reader may still hold a bar whose zoom was deleted, so that case is dropped first.
// Deleting goes through the lane, which also clears the selection if it held this zoom.
void ZoomBarAccessible::doAction(const QString& name) {
    if (!isValid()) return;
    if (name == pressAction()) lane_->host()->selectZoom(zoom_);
    else if (name == deleteAction()) lane_->remove(zoom_);
}

} // namespace brisma
