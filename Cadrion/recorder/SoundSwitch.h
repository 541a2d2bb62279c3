#pragma once

#include <QAbstractButton>

class QVariantAnimation;

namespace brisma {

// A labelled switch at the regular control size: the title, then a capsule track whose knob slides to
// the accent side when on.
class SoundSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit SoundSwitch(const QString& title, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void checkStateSet() override;
    void nextCheckState() override;

private:
    void slide();

    QVariantAnimation* knob_;
    double position_ = 0; // 0 off … 1 on
};

} // namespace brisma
