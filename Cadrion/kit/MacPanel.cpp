/*
 * Paints a rounded panel around a content widget and keeps a window background in step with the
 * colour scheme. The layout margins set in the constructor are the single source for the panel's
 * outline, which panelRect() reads back.
 */
#include "Cadrion/kit/MacPanel.h"

#include "Cadrion/kit/Palette.h"
#include "Cadrion/kit/Shapes.h"

#include <QEvent>
#include <QPainter>
#include <QVBoxLayout>

namespace brisma {
namespace {

constexpr int kMargin = 10;

// Keeps the window colour right across scheme changes.
class WindowBackground : public QObject {
public:
    explicit WindowBackground(QWidget* w) : QObject(w), widget_(w) { apply(); }

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        // Setting the palette in apply() sends another PaletteChange to the same widget; busy_
        // stops that from recursing.
        if (e->type() == QEvent::PaletteChange && !busy_) apply();
        // The event is only observed, so the widget still handles it itself.
        return false;
    }

private:
    void apply() {
        busy_ = true;
        QWidget* w = widget_;
        QPalette p = w->palette();
        p.setColor(QPalette::Window, MacPalette::background(Palette::isDarkAround(w)));
        w->setPalette(p);
        w->setAutoFillBackground(true);
        busy_ = false;
    }
    QWidget* widget_;
    bool busy_ = false;
};

} // namespace

MacPanel::MacPanel(QWidget* content, Qt::Edges edges, QWidget* parent) : QWidget(parent), edges_(edges) {
    auto* l = new QVBoxLayout(this);
    l->setContentsMargins(edges & Qt::LeftEdge ? kMargin : 0, edges & Qt::TopEdge ? kMargin : 0,
                          edges & Qt::RightEdge ? kMargin : 0, edges & Qt::BottomEdge ? kMargin : 0);
    l->setSpacing(0);
    if (content) l->addWidget(content);
}

QRectF MacPanel::panelRect() const {
    // With top and left edges on a 200 by 100 widget this gives a rectangle at (10, 10) sized 190
    // by 90.
    return QRectF(contentsRect()).marginsRemoved(QMarginsF(layout()->contentsMargins()));
}

void MacPanel::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.fillPath(continuousRoundedRect(panelRect(), 18), MacPalette::canvas(Palette::isDark(this)));
}

MacPanel* macPanel(QWidget* content, Qt::Edges edges) {
    // The panel comes back without a parent, so the caller has to place it in a layout or give it
    // one.
    return new MacPanel(content, edges);
}

void macWindowBackground(QWidget* widget) {
    // The keeper is a child of the widget and is destroyed with it; its constructor already
    // applies the colour once.
    auto* keeper = new WindowBackground(widget);
    widget->installEventFilter(keeper);
}

} // namespace brisma
