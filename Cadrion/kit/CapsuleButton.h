#pragma once

#include "Cadrion/kit/AppIcon.h"
#include "Cadrion/kit/PressScaleStyle.h"

#include <QAbstractButton>
#include <QColor>
#include <functional>
#include <optional>

namespace brisma {

// A filled capsule button whose colours are worked out when it is painted (so they follow the scheme
// and the accent): an optional leading icon, the title, an optional trailing chevron. For the window's
// calls to action and an alert's destructive button.
class CapsuleButton : public QAbstractButton {
    Q_OBJECT
public:
    struct Colors {
        QColor fill;
        QColor text;
    };
    using Scheme = std::function<Colors(bool dark)>;

    CapsuleButton(const QString& title, std::optional<AppIcon> icon, Scheme scheme,
                  QWidget* parent = nullptr);

    void setChevron(bool on);
    void setMetrics(double height, double sidePadding, double iconSize);

    // The accent fill (white text, dark text on light accents).
    static Scheme accent();
    // The system red with white text.
    static Scheme destructive();
    // The text colour as fill and the background as text: dark on light, light on dark.
    static Scheme inverted();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void changeEvent(QEvent* event) override;

private:
    std::optional<AppIcon> icon_;
    Scheme scheme_;
    bool chevron_ = false;
    double height_ = 30;
    double side_ = 14;
    double iconSize_ = 14;
    PressScaleStyle press_;
};

} // namespace brisma
