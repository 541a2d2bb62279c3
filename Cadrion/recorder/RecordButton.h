#pragma once

#include "Cadrion/kit/MacButton.h"
#include "Cadrion/kit/PressScaleStyle.h"

#include <QAbstractButton>

namespace brisma {

// The sheet's main button: the kit's prominent capsule, tinted with the record colour instead of the
// accent, with white label and icon.
class RecordButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit RecordButton(const MacButtonLabel& label, QWidget* parent = nullptr);

    const MacButtonLabel& label() const { return label_; }
    void setLabel(const MacButtonLabel& label);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    MacButtonLabel label_;
    PressScaleStyle press_;
};

} // namespace brisma
