#pragma once

#include "Cadrion/kit/AppIcon.h"

#include <QColor>
#include <QWidget>

namespace brisma {

// A white icon at 0.6 of the diameter on a coloured disc; decoration only.
class MacSettingsIcon : public QWidget {
    Q_OBJECT
public:
    MacSettingsIcon(AppIcon icon, const QColor& color, double size, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    static void paint(QPainter& p, const QRectF& r, AppIcon icon, const QColor& color);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    AppIcon icon_;
    QColor color_;
    double size_;
};

} // namespace brisma
