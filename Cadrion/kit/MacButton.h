#pragma once

#include "Cadrion/kit/AppIcon.h"
#include "Cadrion/kit/PressScaleStyle.h"

#include <QAbstractButton>
#include <optional>

class QShortcut;

namespace brisma {

// What a button shows: an optional 12-point icon 6 points before the title, in the body font at medium
// weight, at least 72 points wide with 4 points either side.
struct MacButtonLabel {
    QString title;
    std::optional<AppIcon> icon;
};

// The kit's capsule push button. Bordered is the neutral look of a sheet's button bar; prominent fills
// it with the accent colour (the primary button).
class MacButton : public QAbstractButton {
    Q_OBJECT

public:
    enum class Look { bordered, prominent };
    // How tall the capsule is: 30, 36 or 44 points.
    enum class ControlSize { regular, large, extraLarge };

    explicit MacButton(const MacButtonLabel& label, QWidget* parent = nullptr);

    MacButtonLabel label() const { return label_; }
    void setLabel(const MacButtonLabel& label);
    Look look() const { return look_; }
    void setLook(Look look);
    bool hasOwnLook() const { return ownLook_; }
    bool isDefault() const { return returnKey_ != nullptr; }
    ControlSize controlSize() const { return controlSize_; }
    void setControlSize(ControlSize size);
    // A label of this fixed width in points (0: as wide as its title, at least 72).
    void setLabelWidth(double width);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    friend void macPrimaryButton(MacButton* button, bool isDefault);
    void paintEvent(QPaintEvent*) override;
    void changeEvent(QEvent* event) override;

    MacButtonLabel label_;
    Look look_ = Look::bordered;
    ControlSize controlSize_ = ControlSize::regular;
    double labelWidth_ = 0;
    bool ownLook_ = false;
    PressScaleStyle press_;
    QShortcut* returnKey_ = nullptr;
    QShortcut* enterKey_ = nullptr;
};

// Makes the button the primary one: prominent, tinted with the accent (following its changes), and,
// when isDefault, answering the Return key of its window; otherwise with no shortcut at all.
void macPrimaryButton(MacButton* button, bool isDefault);

} // namespace brisma
