#pragma once

// One action tile of the clips panel (Split, Duplicate, Delete): the icon over its title on a rounded
// fill, sharing the row equally with its neighbours; dimmed while disabled. GUI thread only.

#include "Cadrion/kit/AppIcon.h"
#include "Cadrion/kit/PressScaleStyle.h"

#include <QAbstractButton>

namespace brisma {

class ClipActionTile : public QAbstractButton {
    Q_OBJECT
public:
    ClipActionTile(const QString& title, AppIcon icon, QWidget* parent = nullptr);

    AppIcon icon() const { return icon_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    AppIcon icon_;
    PressScaleStyle press_;
};

} // namespace brisma
