/*
 * Draws one zoom of the list and turns a Delete key or the context menu into signals, leaving the
 * deletion itself to whoever listens. The row keeps its own copy of the zoom, replaced through
 * setZoom, and uses the button's checked state as the selection mark. A click toggles that state
 * by itself, so the owner has to set it again from the real selection afterwards.
 */
#include "Cadrion/editor/ZoomPanelRow.h"

#include "Cadrion/editor/EditorTexts.h"
#include "Cadrion/kit/AppSettings.h"
#include "Cadrion/kit/FocusRing.h"
#include "Cadrion/kit/Palette.h"
#include "Cadrion/kit/Typography.h"
#include "Cadrion/timeline/MenuItems.h"

#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QPointer>

namespace brisma {

namespace {

constexpr int kInset = 12;
constexpr double kIconSize = 20;
constexpr double kCheckSize = 18;
constexpr double kSpacing = 8;

bool isDeleteKey(const QKeyEvent* event) {
    return event->modifiers() == Qt::NoModifier &&
           (event->key() == Qt::Key_Delete || event->key() == Qt::Key_Backspace);
}

} // namespace

ZoomRow::ZoomRow(QWidget* parent) : QAbstractButton(parent) {
    setCheckable(true);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    trackKeyboardFocus(this);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setFixedHeight(kHeight);
    // Only painting reads the accent colour, so a repaint is enough.
    connect(&AppSettings::shared(), &AppSettings::accentChanged, this, [this] { update(); });
}

void ZoomRow::setZoom(const ZoomItem& zoom, bool selected) {
    // Stored first, because title() and amount() below read it.
    zoom_ = zoom;
    setChecked(selected);
    setAccessibleName(title() + QStringLiteral(", ") + amount());
    update();
}

QString ZoomRow::title() const { return zoomRowTitle(zoom_); }

QString ZoomRow::amount() const { return zoomAmountText(zoom_.scale); }

void ZoomRow::setSeparatorAbove(bool on) {
    if (on == separator_) return;
    separator_ = on;
    update();
}

bool ZoomRow::event(QEvent* event) {
    // The row's own delete comes before the window's Delete shortcut (which deletes the selected zoom).
    if (event->type() == QEvent::ShortcutOverride && isDeleteKey(static_cast<QKeyEvent*>(event))) {
        // Accepting the override makes Qt deliver the key as an ordinary press, which then reaches
        // keyPressEvent.
        event->accept();
        return true;
    }
    return QAbstractButton::event(event);
}

void ZoomRow::keyPressEvent(QKeyEvent* event) {
    if (isDeleteKey(event)) {
        emit deleteKey();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void ZoomRow::contextMenuEvent(QContextMenuEvent* event) {
    // popup returns at once, so the menu lives on the heap and deletes itself when closed; the
    // guarded pointer covers a row that is gone by the time the item is chosen.
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    addMenuItem(menu, AppIcon::delete_, QStringLiteral("Delete Zoom"), [self = QPointer<ZoomRow>(this)] {
        if (self) emit self->deleteFromMenu();
    });
    menu->popup(event->globalPos());
}

// Lays the right side out from the edge inwards, moving `right` past each part. With a width of
// 240 and the row selected, the check spans 210 to 228, the amount ends at 202 and the title
// starts at 40, elided to the space left.
void ZoomRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const bool dark = Palette::isDark(this);
    if (isDown() || hasKeyboardFocus(this)) {
        QColor wash = Palette::primary(dark);
        wash.setAlphaF(isDown() ? 0.06f : 0.04f);
        p.fillRect(rect(), wash);
    }
    if (separator_) {
        p.setPen(QPen(Palette::separator(dark), 0.5));
        // Half the pen's width down, so the 0.5 line lies wholly inside the top edge.
        p.drawLine(QPointF(kInset, 0.25), QPointF(width(), 0.25));
    }
    const double cy = height() / 2.0;
    paintIcon(p, AppIcon::zoom, QRectF(kInset, cy - kIconSize / 2, kIconSize, kIconSize), Palette::primary(dark));
    double right = width() - kInset;
    if (isChecked()) {
        const QRectF check(right - kCheckSize, cy - kCheckSize / 2, kCheckSize, kCheckSize);
        paintIcon(p, AppIcon::check, check, AppSettings::shared().accentColor());
        right = check.left() - kSpacing;
    }
    const QFont font = kitFont(TextStyle::body);
    const QFontMetricsF fm(font);
    p.setFont(font);
    p.setPen(Palette::secondary(dark));
    const double top = cy - fm.height() / 2;
    drawTabularDigits(p, amount(), right, top, Qt::AlignRight);
    right -= tabularDigitsWidth(font, amount()) + kSpacing;
    const double left = kInset + kIconSize + kSpacing;
    p.setPen(Palette::primary(dark));
    p.drawText(QRectF(left, top, right - left, fm.height()), Qt::AlignLeft | Qt::AlignVCenter,
               fm.elidedText(title(), Qt::ElideRight, right - left));
}

} // namespace brisma
