#pragma once

// A button that is a whole row of a panel form: an optional icon at 20 points and its title, in the accent
// colour (or the system red for a destructive one), dimmed while pressed; the full row takes the click.
// GUI thread only.

#include "Cadrion/kit/AppIcon.h"

#include <QAbstractButton>
#include <optional>

namespace brisma {

class PanelButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Role { normal, destructive };

    PanelButton(const QString& title, std::optional<AppIcon> icon, Role role = Role::normal, QWidget* parent = nullptr);

    Role role() const { return role_; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    // Where the title starts: after the icon, or at the edge without one.
    double leading() const;

    std::optional<AppIcon> icon_;
    Role role_;
};

} // namespace brisma
