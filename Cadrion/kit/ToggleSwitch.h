#pragma once

#include <QAbstractButton>

namespace brisma {

// An on/off switch: a capsule track in the accent colour when on, grey when off, with a white knob.
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit ToggleSwitch(const QString& title, QWidget* parent = nullptr);
    QSize sizeHint() const override { return {38, 22}; }

protected:
    void paintEvent(QPaintEvent*) override;
};

} // namespace brisma
