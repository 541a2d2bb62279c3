#pragma once

#include <QString>
#include <QVariant>
#include <optional>

namespace brisma {

// Typed reads of a value of outside origin (a stored setting, an event of the updater plug-in): nothing
// when it holds another type. No conversion: a Bool is not a number, a numeric text is not a number.
inline std::optional<double> numberOf(const QVariant& v) {
    switch (v.metaType().id()) {
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        return v.toDouble();
    default:
        return std::nullopt;
    }
}

inline std::optional<QString> stringOf(const QVariant& v) {
    if (v.metaType().id() == QMetaType::QString) return v.toString();
    return std::nullopt;
}

} // namespace brisma
