/*
 * Assembles an alert on top of MacSheet, with an optional text field as its content. A button's
 * role decides whether its click rejects or accepts the dialog, and its title doubles as its
 * object name, by which it is looked up later.
 */
#include "Cadrion/shell/MacAlert.h"

#include "Cadrion/kit/CapsuleButton.h"
#include "Cadrion/kit/MacButton.h"
#include "Cadrion/kit/Palette.h"
#include "Cadrion/kit/Typography.h"

#include <QLineEdit>
#include <QShortcut>
#include <QVBoxLayout>

namespace brisma {

MacAlert::MacAlert(const QString& title, const std::optional<QString>& message, QWidget* parent)
    : MacSheet(title, message, 460, parent) {
    setObjectName(QStringLiteral("alert"));
}

QLineEdit* MacAlert::addTextField(const QString& placeholder, const QString& text) {
    field_ = new QLineEdit(text);
    field_->setPlaceholderText(placeholder);
    setKitFont(field_, TextStyle::body);
    field_->setMinimumHeight(30);
    field_->selectAll();
    setContent(field_);
    field_->setFocus();
    return field_;
}

QAbstractButton* MacAlert::addButton(const QString& title, Role role, bool isDefault) {
    QAbstractButton* button = nullptr;
    if (role == Role::destructive) {
        auto* b = new CapsuleButton(title, std::nullopt, CapsuleButton::destructive());
        setKitFont(b, TextStyle::body, QFont::Medium);
        b->setMetrics(30, 16, 12);
        button = b;
        if (isDefault) {
            // Return and the keypad's Enter are separate keys in Qt, so each gets a shortcut. The
            // shortcuts belong to the button and go with it; animateClick ends in the ordinary
            // clicked signal, so the keys take the same path as the mouse.
            for (int key : {Qt::Key_Return, Qt::Key_Enter}) {
                auto* s = new QShortcut(QKeySequence(key), b);
                connect(s, &QShortcut::activated, b, [b] { b->animateClick(); });
            }
        }
    } else {
        auto* b = new MacButton({title, std::nullopt});
        if (isDefault) macPrimaryButton(b, true);
        button = b;
    }
    button->setObjectName(title);
    if (role == Role::cancel)
        connect(button, &QAbstractButton::clicked, this, &QDialog::reject);
    else
        connect(button, &QAbstractButton::clicked, this, &QDialog::accept);
    MacSheet::addButton(button);
    return button;
}

// Finds the object name set in addButton, so titles must differ within one alert for the lookup to
// be unambiguous.
QAbstractButton* MacAlert::button(const QString& title) const {
    return findChild<QAbstractButton*>(title);
}

} // namespace brisma
