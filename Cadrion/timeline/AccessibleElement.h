#pragma once

// An accessibility element drawn inside a widget rather than being one: a trim handle, a zoom bar. It has no
// object and no children of its own and answers actions; subclasses give its name, value, place, role,
// state and actions. Registered with QAccessible by the widget's own interface, which owns its id.
// GUI thread only.

#include <QAccessibleInterface>

namespace brisma {

class AccessibleElement : public QAccessibleInterface, public QAccessibleActionInterface {
public:
    QObject* object() const override { return nullptr; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    void setText(QAccessible::Text, const QString&) override {}
    QStringList keyBindingsForAction(const QString&) const override { return {}; }
    void* interface_cast(QAccessible::InterfaceType type) override {
        return type == QAccessible::ActionInterface ? static_cast<QAccessibleActionInterface*>(this) : nullptr;
    }
};

// Installs, once per process, a factory that gives every widget of `className` an `Interface`.
template <typename Widget, typename Interface> void installAccessibility(const char* className) {
    static const char* const name = className;
    static const bool installed = [] {
        QAccessible::installFactory([](const QString& cls, QObject* object) -> QAccessibleInterface* {
            if (cls == QLatin1String(name) && object && object->isWidgetType())
                return new Interface(static_cast<Widget*>(object));
            return nullptr;
        });
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace brisma
