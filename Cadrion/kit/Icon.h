#pragma once

#include "Cadrion/kit/AppIcon.h"

#include <QColor>
#include <QWidget>
#include <optional>

namespace brisma {

// One icon in a square of `size` points at the standard text size; the square follows the text-size
// setting (the application font's size against the standard 14 pixels). Drawn in the widget's
// foreground colour unless a colour is set. Decoration only: it takes no focus and says nothing.
class Icon : public QWidget {
    Q_OBJECT

public:
    Icon(AppIcon icon, double size, QWidget* parent = nullptr);

    AppIcon icon() const { return icon_; }
    double size() const { return size_; }
    double scale() const;
    void setIcon(AppIcon icon);
    void setColor(std::optional<QColor> color);
    std::optional<QColor> color() const { return color_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void changeEvent(QEvent* event) override;

private:
    AppIcon icon_;
    double size_;
    std::optional<QColor> color_;
};

} // namespace brisma
