#pragma once

#include "Cadrion/kit/MacSheet.h"

#include <QString>
#include <optional>

class QAbstractButton;
class QLineEdit;

namespace brisma {

// A small window-modal alert over the main window: a title, an optional message, an optional text field
// and its buttons. Escape and the cancel button reject it; the action buttons accept it.
class MacAlert : public MacSheet {
    Q_OBJECT
public:
    enum class Role { cancel, normal, destructive };

    MacAlert(const QString& title, const std::optional<QString>& message, QWidget* parent = nullptr);

    QLineEdit* addTextField(const QString& placeholder, const QString& text);
    // Buttons are laid out in the order they are added; the default one answers Return.
    QAbstractButton* addButton(const QString& title, Role role, bool isDefault = false);

    QLineEdit* textField() const { return field_; }
    // The button of that title; nullptr when there is none.
    QAbstractButton* button(const QString& title) const;

private:
    QLineEdit* field_ = nullptr;
};

} // namespace brisma
