/*
 * Paints one bar per zoom and turns pointer input into edits written to the host. A press
 * remembers a bar, movement past the threshold turns it into a drag that writes the project at
 * each step, and a release without a drag opens the zoom for editing. The lane keeps no copy of
 * the zooms: bars are recomputed from the host when painting or hit testing, and the host's change
 * signals trigger the repaint. Only the ids last seen are stored, to tell which bars are new and
 * should fade in.
 */
#include "Cadrion/timeline/ZoomLane.h"

#include "Cadrion/kit/AppIcon.h"
#include "Cadrion/kit/AppSettings.h"
#include "Cadrion/kit/Motion.h"
#include "Cadrion/kit/Palette.h"
#include "Cadrion/kit/Shapes.h"
#include "Cadrion/timeline/MenuItems.h"
#include "Cadrion/timeline/ZoomEdits.h"
#include "Cadrion/timeline/ZoomLaneAccessible.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QVariantAnimation>
#include <cmath>

namespace brisma {

ZoomLane::ZoomLane(TimelineHost* host, QWidget* parent) : QWidget(parent), host_(host) {
    installZoomLaneAccessibility();
    setFixedHeight(int(kZoomLaneHeight));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    fade_ = new QVariantAnimation(this);
    connect(fade_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        fadeProgress_ = v.toDouble();
        update();
    });
    // Once the fade is over no bar counts as new, so all are drawn at full opacity.
    connect(fade_, &QVariantAnimation::finished, this, [this] { arriving_.clear(); });
    if (host_) {
        // Seeds the known ids, so zooms already present at construction do not fade in at the
        // first project change.
        for (const ZoomItem& zoom : host_->project().zooms)
            shownIds_.append(zoom.id);
        connect(host_, &TimelineHost::projectChanged, this, &ZoomLane::projectChanged);
        connect(host_, &TimelineHost::selectedZoomChanged, this, qOverload<>(&QWidget::update));
        // Repaints when the host goes away, so the bars it supplied disappear and the empty lane
        // remains.
        connect(host_, &QObject::destroyed, this, qOverload<>(&QWidget::update));
    }
    connect(&AppSettings::shared(), &AppSettings::accentChanged, this, qOverload<>(&QWidget::update));
}

// ---- geometry ---------------------------------------------------------------------------------------------

TimelineLayout ZoomLane::layout() const {
    // Without a host the scale is 0, which must not be used as a divisor; dragTo() checks the host
    // first.
    return host_ ? timelineLayout(host_->project(), width()) : TimelineLayout{};
}

// The rectangles are in the order of the project's zooms, so an index found here is also valid in
// that list as long as the project is unchanged.
QList<QRectF> ZoomLane::barRects() const {
    if (!host_) return {};
    const TimelineLayout lanes = layout();
    QList<QRectF> rects;
    for (const ZoomItem& zoom : host_->project().zooms)
        rects.append(zoomBarFrame(lanes, zoom));
    return rects;
}

std::optional<qsizetype> ZoomLane::barAt(QPointF point) const {
    const QList<QRectF> rects = barRects();
    // Goes backwards because later zooms are painted over earlier ones: where bars overlap, the
    // one on top gets the pointer.
    for (qsizetype i = rects.size() - 1; i >= 0; --i)
        if (rects[i].contains(point)) return i;
    return std::nullopt;
}

// ---- edits ------------------------------------------------------------------------------------------------

void ZoomLane::dragTo(double x) {
    if (!host_ || !pressed_) return;
    const CadrionProject& project = host_->project();
    const auto zoom = std::find_if(project.zooms.begin(), project.zooms.end(),
                                   [&](const ZoomItem& z) { return z.id == *pressed_; });
    if (zoom == project.zooms.end()) return; // deleted under the drag: nothing moves
    // The first step of a drag records the start and selects the zoom; later steps skip this, as
    // origin_ stays set until the release.
    if (!origin_) {
        origin_ = zoom->start;
        host_->setSelectedZoom(*pressed_);
        // A write emits signals synchronously, and the host may be gone when it returns, so it is
        // checked again after the call.
        if (!host_) return;
    }
    // Measures from the press point and the original start, not from the previous step, so
    // clamping at an end does not add up: dragging back brings the bar back under the pointer.
    const double start = movedZoomStart(*origin_, x - pressAt_.x(), layout().scale, host_->project().editedDuration(),
                                        zoom->duration);
    if (const auto moved = movingZoom(host_->project(), *pressed_, start)) host_->setProject(*moved);
}

// The project is written before the selection, so that the selected id already exists in the
// project when listeners react to it.
void ZoomLane::duplicate(const QUuid& zoom) {
    if (!host_) return;
    const auto result = duplicatingZoom(host_->project(), zoom);
    if (!result) return;
    host_->setProject(result->project);
    if (!host_) return;
    host_->setSelectedZoom(result->copy);
    if (host_) host_->selectZoom(result->copy);
}

void ZoomLane::remove(const QUuid& zoom) {
    if (!host_) return;
    // Clears the selection before the zoom goes, so the selection does not name a zoom that has
    // left the project. Another zoom's selection is left alone.
    if (host_->selectedZoom() == zoom) host_->setSelectedZoom(std::nullopt);
    if (host_) host_->setProject(deletingZoom(host_->project(), zoom));
}

// Also runs from inside the lane's own writes, as the host emits while setProject() is still on
// the stack.
void ZoomLane::projectChanged() {
    if (!host_) return;
    const CadrionProject& project = host_->project();
    QList<QUuid> ids;
    for (const ZoomItem& zoom : project.zooms)
        ids.append(zoom.id);
    // While the lane is hidden, changes are recorded without a fade, so they do not animate when
    // it is shown later.
    if (ids != shownIds_ && isVisible()) {
        // The set of bars changed (a duplicate or a delete): new bars fade in. Moves keep the set and are
        // drawn at once.
        arriving_.clear();
        // After a delete nothing is added here, so the remaining bars stay at full opacity while
        // the animation runs.
        for (const QUuid& id : ids)
            if (!shownIds_.contains(id)) arriving_.append(id);
        fade_->stop();
        Motion::configure(fade_, Motion::Spring::smooth);
        fade_->setStartValue(0.0);
        fade_->setEndValue(1.0);
        // Set directly so that a repaint before the first animation step does not show the new
        // bars at full opacity.
        fadeProgress_ = 0;
        fade_->start();
    }
    // Replaced only after the comparison above, which needs the previous ids.
    shownIds_ = ids;
    update();
}

// ---- input ------------------------------------------------------------------------------------------------

void ZoomLane::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !host_) return QWidget::mousePressEvent(event);
    const auto index = barAt(event->position());
    if (!index) return;
    // Stores the id rather than the index, so a change of the list during the drag cannot redirect
    // it to another zoom.
    pressed_ = host_->project().zooms.at(*index).id;
    pressAt_ = event->position();
    dragging_ = false;
}

void ZoomLane::mouseMoveEvent(QMouseEvent* event) {
    if (!pressed_ || !(event->buttons() & Qt::LeftButton)) return;
    const QPointF at = event->position();
    // A press becomes a drag once it has gone 6 points in any direction; the move itself is horizontal.
    if (!dragging_ && std::hypot(at.x() - pressAt_.x(), at.y() - pressAt_.y()) < kDragThreshold) return;
    // Stays set until the release: moving back within 6 points continues the drag, and the release
    // does not count as a click.
    dragging_ = true;
    dragTo(at.x());
}

void ZoomLane::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pressed_) return QWidget::mouseReleaseEvent(event);
    // Copies the id and clears the gesture before calling the host, so anything that selectZoom()
    // sets off finds the lane idle. A drag needs no final write, because each step has already
    // stored its position.
    const QUuid zoom = *pressed_;
    const bool click = !dragging_;
    pressed_.reset();
    dragging_ = false;
    origin_.reset();
    if (click && host_) host_->selectZoom(zoom);
}

void ZoomLane::contextMenuEvent(QContextMenuEvent* event) {
    const auto index = barAt(event->pos());
    if (!host_ || !index) return;
    // The menu's actions carry the id, since the list may change while the menu is open; an id
    // that has gone by then makes duplicate() and remove() leave the zooms as they are.
    const QUuid zoom = host_->project().zooms.at(*index).id;
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // The lane may be destroyed before an action runs, so each action tests this pointer first.
    const QPointer<ZoomLane> lane(this);
    addMenuItem(menu, AppIcon::edit, QCoreApplication::translate("ZoomLane", "Edit Zoom"), [lane, zoom] {
        if (lane && lane->host()) lane->host()->selectZoom(zoom);
    });
    addMenuItem(menu, AppIcon::duplicate, QCoreApplication::translate("ZoomLane", "Duplicate Zoom"), [lane, zoom] {
        if (lane) lane->duplicate(zoom);
    });
    menu->addSeparator();
    addMenuItem(menu, AppIcon::delete_, QCoreApplication::translate("ZoomLane", "Delete Zoom"), [lane, zoom] {
        if (lane) lane->remove(zoom);
    });
    // popup() returns at once while the menu is still open, which is why the menu deletes itself
    // on closing.
    menu->popup(event->globalPos());
}

void ZoomLane::changeEvent(QEvent* event) {
    // The background shade depends on whether the palette is dark, so a palette change needs a
    // repaint.
    if (event->type() == QEvent::PaletteChange) update();
    QWidget::changeEvent(event);
}

// ---- painting ---------------------------------------------------------------------------------------------

void ZoomLane::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(continuousRoundedRect(QRectF(rect()), kCornerRadius), Palette::fill(Palette::isDark(this)));
    if (!host_) return;
    const QList<QRectF> rects = barRects();
    const QList<ZoomItem>& zooms = host_->project().zooms;
    for (qsizetype i = 0; i < zooms.size(); ++i) {
        // Only bars added by the latest change follow the fade; the others keep opacity 1
        // throughout.
        const bool arriving = fadeProgress_ < 1 && arriving_.contains(zooms[i].id);
        paintBar(p, zooms[i], rects[i], arriving ? fadeProgress_ : 1.0);
    }
}

// Reads the host without a check, so it may be called only while there is one, as paintEvent()
// ensures.
void ZoomLane::paintBar(QPainter& p, const ZoomItem& zoom, const QRectF& r, double opacity) const {
    const bool selected = host_->selectedZoom() == zoom.id;
    const QColor accent = AppSettings::shared().accentColor();
    QColor fill = accent;
    // This alpha thins the fill alone and the icon keeps the full accent, whereas the painter
    // opacity below fades both together.
    if (!selected) fill.setAlphaF(float(kUnselectedOpacity));
    p.save();
    p.setOpacity(opacity);
    p.fillPath(continuousRoundedRect(r, kCornerRadius), fill);
    const QRectF icon(r.center().x() - kBarIconSize / 2, r.center().y() - kBarIconSize / 2, kBarIconSize,
                      kBarIconSize);
    paintIcon(p, AppIcon::zoom, icon, selected ? QColor(Qt::white) : accent);
    // Restoring keeps one bar's opacity from carrying over to the next.
    p.restore();
}

} // namespace brisma
