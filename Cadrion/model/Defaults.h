#pragma once

#include <QByteArray>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <optional>

namespace brisma {

// The user defaults: QSettings (organisation and application "Brisma") stored as JSON in
// ~/.config/Brisma/Brisma.json. Values keep their type across a reopen (a Bool stays a Bool, bytes stay
// bytes, a list stays a list) because several rules treat "a value that is not a Bool" differently from
// "false". Used from the GUI thread; QSettings itself is thread-safe for reads and writes.
class Defaults {
public:
    // The shared instance, created on first use.
    static Defaults& standard();
    // Points the shared instance (and every later one) at another folder; for tests. References to the
    // shared instance stay valid.
    static void useLocation(const QString& folder);

    Defaults();
    explicit Defaults(const QString& filePath);

    bool contains(const QString& key) const;
    QVariant value(const QString& key) const; // invalid when absent
    void set(const QString& key, const QVariant& value);
    void remove(const QString& key);
    void sync();
    QString fileName() const;

    // Typed reads: nothing when the key is absent or holds another type.
    std::optional<bool> boolValue(const QString& key) const;
    std::optional<double> doubleValue(const QString& key) const; // any JSON number
    std::optional<QString> stringValue(const QString& key) const;
    std::optional<QByteArray> dataValue(const QString& key) const;
    std::optional<QStringList> stringListValue(const QString& key) const; // a list of strings only

    bool boolOr(const QString& key, bool fallback) const { return boolValue(key).value_or(fallback); }
    double doubleOr(const QString& key, double fallback) const { return doubleValue(key).value_or(fallback); }
    QString stringOr(const QString& key, const QString& fallback) const {
        return stringValue(key).value_or(fallback);
    }

    static QSettings::Format format();

private:
    std::unique_ptr<QSettings> settings_;
};

} // namespace brisma
