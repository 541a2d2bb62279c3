/*
 * Keeps a column of equal-height rows in step with a list of clips and turns a handle drag or a
 * keyboard step into one moveRequested signal. A press on a handle sets dragged_ and landing_,
 * pointer moves update landing_ while placeRows slides the other rows aside, and endDrag clears
 * both on release, on Escape or when setClips arrives in mid-drag. A drop reorders rows_ before
 * the signal goes out; a keyboard step leaves rows_ alone and waits for setClips to refill the
 * rows by position.
 */
#include "Cadrion/editor/ClipsPanelList.h"

#include "Cadrion/editor/ClipsPanelRow.h"
#include "Cadrion/kit/Motion.h"
#include "Cadrion/kit/Palette.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QScrollArea>

#include <algorithm>
#include <cmath>

namespace brisma {

namespace {

constexpr int kSeparatorInset = 12;
const char* const kSlideName = "rowSlide";

QScrollArea* scrollAreaAround(QWidget* widget) {
    for (QWidget* w = widget->parentWidget(); w; w = w->parentWidget())
        if (auto* area = qobject_cast<QScrollArea*>(w)) return area;
    return nullptr;
}

} // namespace

ClipList::ClipList(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("clipList"));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize ClipList::sizeHint() const {
    return {240, int(rows_.size()) * ClipRow::kHeight};
}

void ClipList::setClips(const QList<Clip>& clips) {
    if (isDragging()) endDrag(false);
    // Surplus rows come off the end whichever clip was removed, since the loop below refills the
    // remaining rows by position.
    while (rows_.size() > clips.size()) {
        ClipRow* gone = rows_.takeLast();
        gone->hide();
        gone->deleteLater(); // it may be the row whose own event led here
    }
    while (rows_.size() < clips.size()) {
        auto* row = new ClipRow(this);
        // rows_ does not hold the new row yet, so its size is the new row's slot: the fourth row
        // starts at 3 * 68 = 204. Starting there spares it a slide down from the top.
        row->setGeometry(0, rowTopFor(int(rows_.size())), width(), ClipRow::kHeight);
        // The index is read at click time, because a reused row can be given another index later.
        connect(row, &QAbstractButton::clicked, this, [this, row] { emit rowClicked(row->index()); });
        connect(row, &ClipRow::moveStep, this, [this, row](int delta) {
            requestMove(row->index(), row->index() + delta);
        });
        row->show();
        rows_.append(row);
    }
    for (int i = 0; i < rows_.size(); ++i) rows_[i]->setClip(clips[i], i);
    setFixedHeight(sizeHint().height());
    placeRows(true);
    update();
}

void ClipList::setCurrent(qsizetype index) {
    // An index that matches no row, such as -1, leaves all rows unmarked.
    for (int i = 0; i < rows_.size(); ++i) rows_[i]->setCurrent(i == index);
}

void ClipList::setThumbnails(const QHash<QString, QList<QImage>>& thumbs) {
    // A file missing from the hash yields an empty strip, which makes the row drop its thumbnail.
    for (ClipRow* row : rows_) row->setThumbnails(thumbs.value(row->clip().file));
}

int ClipList::rowTopFor(int slot) const { return slot * ClipRow::kHeight; }

int ClipList::landingIndex(int from, double rowTop) const {
    Q_UNUSED(from);
    if (rows_.isEmpty()) return -1;
    // Rounding changes the landing once the row is half a slot over: with 68 pixel rows a top of
    // 101 lands on slot 1, a top of 103 on slot 2.
    const int slot = int(std::lround(rowTop / ClipRow::kHeight));
    return std::clamp(slot, 0, int(rows_.size()) - 1);
}

void ClipList::placeRows(bool animated) {
    for (int i = 0; i < rows_.size(); ++i) {
        ClipRow* row = rows_[i];
        row->resize(width(), ClipRow::kHeight);
        // The dragged row is moved without animation, or it would trail behind the pointer.
        if (i == dragged_) {
            slide(row, int(std::lround(dragTop_)), false);
            continue;
        }
        int slot = i;
        // The rows between the old and the new place shift by one to open a gap. Dragging row 1 to
        // landing 3 shows rows 2 and 3 in slots 1 and 2; dragging row 3 to landing 1 shows rows 1
        // and 2 in slots 2 and 3.
        if (isDragging() && dragged_ < landing_ && i > dragged_ && i <= landing_) slot = i - 1;
        if (isDragging() && landing_ < dragged_ && i >= landing_ && i < dragged_) slot = i + 1;
        slide(row, rowTopFor(slot), animated);
    }
}

void ClipList::slide(ClipRow* row, int y, bool animated) {
    // The animation is found again by its object name, so a row reuses one animation and two never
    // compete for its position.
    auto* animation = row->findChild<QPropertyAnimation*>(kSlideName, Qt::FindDirectChildrenOnly);
    if (!animated || Motion::reduceMotion()) {
        // A slide still running would overwrite the direct move on its next tick.
        if (animation) animation->stop();
        row->move(0, y);
        return;
    }
    if (!animation) {
        animation = new QPropertyAnimation(row, "pos", row);
        animation->setObjectName(kSlideName);
        Motion::configure(animation, Motion::Spring::smooth);
    }
    const QPoint target(0, y);
    // Pointer moves come here many times for one landing; restarting towards the same target each
    // time would keep the slide from ever getting going.
    if (animation->state() == QAbstractAnimation::Running && animation->endValue().toPoint() == target) return;
    animation->stop();
    if (row->pos() == target) return;
    animation->setStartValue(row->pos());
    animation->setEndValue(target);
    animation->start();
}

void ClipList::mousePressEvent(QMouseEvent* event) {
    const QPoint pos = event->position().toPoint();
    for (int i = 0; i < rows_.size(); ++i) {
        ClipRow* row = rows_[i];
        if (event->button() != Qt::LeftButton || !row->geometry().contains(pos) ||
            !row->handleRect().contains(row->mapFrom(this, pos)))
            continue;
        dragged_ = landing_ = i;
        // Remembering where in the row the press fell keeps the row from jumping its top to the
        // pointer on the first move.
        grab_ = pos.y() - row->y();
        dragTop_ = row->y();
        row->raise();
        row->setLifted(true);
        setCursor(Qt::ClosedHandCursor);
        grabKeyboard(); // for Escape
        event->accept();
        return;
    }
    event->ignore();
}

void ClipList::mouseMoveEvent(QMouseEvent* event) {
    if (!isDragging()) return;
    const double y = event->position().y();
    // The row's top stays between the first and the last slot, 0 to 204 with four rows.
    dragTop_ = std::clamp(y - grab_, 0.0, double(rowTopFor(int(rows_.size()) - 1)));
    landing_ = landingIndex(dragged_, dragTop_);
    placeRows(true);
    // Near the visible edge of the inspector the form scrolls on with the pointer.
    if (QScrollArea* area = scrollAreaAround(this); area && area->widget()) {
        // The height is converted to the scrolled form's coordinates, and the margin of half a
        // row, 34 pixels, starts the scrolling before the pointer reaches the edge.
        const QPoint at = mapTo(area->widget(), QPoint(0, int(y)));
        area->ensureVisible(0, at.y(), 0, ClipRow::kHeight / 2);
    }
}

void ClipList::mouseReleaseEvent(QMouseEvent* event) {
    if (isDragging() && event->button() == Qt::LeftButton) endDrag(true);
}

void ClipList::keyPressEvent(QKeyEvent* event) {
    if (isDragging() && event->key() == Qt::Key_Escape) {
        endDrag(false);
        return;
    }
    QWidget::keyPressEvent(event);
}

void ClipList::endDrag(bool drop) {
    // Both are copied before the reset, and the reset has to come before placeRows, which would
    // otherwise hold the row at dragTop_ and keep the gap open.
    const int from = dragged_;
    const int to = landing_;
    rows_[from]->setLifted(false);
    dragged_ = landing_ = -1;
    unsetCursor();
    releaseKeyboard();
    if (drop && to != from) {
        // The rows take their new places now; the owner's new order then only renumbers them.
        rows_.move(from, to);
        placeRows(true);
        // The destination counts places before the row is taken out, so a downward move adds one:
        // row 1 ending at 3 reports 4, while row 3 ending at 1 reports 1.
        emit moveRequested(from, to > from ? to + 1 : to);
        return;
    }
    placeRows(true);
}

void ClipList::requestMove(int from, int to) {
    if (from < 0 || from >= rows_.size() || to < 0 || to >= rows_.size() || from == to) return;
    emit moveRequested(from, to > from ? to + 1 : to);
    // Focus goes to the row at the new index, which shows the moved clip once setClips has
    // refilled it, so a further Alt+Down moves the same clip again.
    rows_[to]->setFocus(Qt::TabFocusReason);
}

void ClipList::resizeEvent(QResizeEvent*) {
    // A slide here would leave the rows lagging behind each step of a resize.
    placeRows(false);
}

void ClipList::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(QPen(Palette::separator(Palette::isDark(this)), 0.5));
    // The lines belong to the slots, not the rows, so they stay put while rows slide; there is
    // none above the first slot or below the last.
    for (int slot = 1; slot < rows_.size(); ++slot) {
        const double y = rowTopFor(slot);
        p.drawLine(QPointF(kSeparatorInset, y), QPointF(width(), y));
    }
}

} // namespace brisma
