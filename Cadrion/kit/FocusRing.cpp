/*
 * Remembers on the widget itself how it last got focus. An event filter writes a dynamic property
 * and hasKeyboardFocus reads it, so a widget that was never passed to trackKeyboardFocus reports
 * false.
 */
#include "Cadrion/kit/FocusRing.h"

#include <QEvent>
#include <QFocusEvent>
#include <QWidget>

namespace brisma {
namespace {

const char* const kProperty = "brismaKeyboardFocus";

class FocusTracker : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::FocusIn) {
            const Qt::FocusReason r = static_cast<QFocusEvent*>(event)->reason();
            // Other reasons, such as a mouse click or the window becoming active, store false and
            // replace an earlier true.
            watched->setProperty(kProperty, r == Qt::TabFocusReason || r == Qt::BacktabFocusReason ||
                                                r == Qt::ShortcutFocusReason);
        } else if (event->type() == QEvent::FocusOut) {
            watched->setProperty(kProperty, false);
        }
        // The filter only watches; returning true would keep the event from the widget.
        return false;
    }
};

} // namespace

void trackKeyboardFocus(QWidget* widget) {
    // The widget is the filter's parent and deletes it along with itself.
    widget->installEventFilter(new FocusTracker(widget));
}

bool hasKeyboardFocus(const QWidget* widget) {
    return widget->hasFocus() && widget->property(kProperty).toBool();
}

} // namespace brisma
