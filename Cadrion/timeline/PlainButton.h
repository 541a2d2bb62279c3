#pragma once

#include "Cadrion/kit/MacButton.h"

#include <QAbstractButton>

namespace brisma {

// A borderless button of a sheet's leading controls: its icon and title in the primary text colour,
// dimmed while pressed.
class PlainButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit PlainButton(const MacButtonLabel& label, QWidget* parent = nullptr);

    MacButtonLabel label() const { return label_; }
    void setLabel(const MacButtonLabel& label);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    MacButtonLabel label_;
};

} // namespace brisma
