#pragma once

#include "Cadrion/kit/AppIcon.h"

#include <QAbstractButton>

namespace brisma {

// A borderless icon button of a column's title bar: the icon in the secondary text colour, a soft
// rounded fill under the pointer and while pressed. Its text is the accessible name; the tool tip says
// what it does.
class ToolbarButton : public QAbstractButton {
    Q_OBJECT
public:
    ToolbarButton(AppIcon icon, const QString& title, QWidget* parent = nullptr);
    void setIcon(AppIcon icon);
    // Tinted draws the icon in the faint system grey (a command with nothing to do).
    void setTinted(bool tinted);
    bool isTinted() const { return tinted_; }
    QSize sizeHint() const override { return {30, 28}; }

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    AppIcon icon_;
    bool hovered_ = false;
    bool tinted_ = false;
};

} // namespace brisma
