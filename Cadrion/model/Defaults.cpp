/*
 * Keeps settings in an indented JSON file by plugging a custom reader and writer into QSettings.
 * Values pass through one recursive pair of converters, toJson on the way out and fromJson on the
 * way in, so some types come back changed after a reload. The typed getters return an empty
 * optional when the stored value is not of a type they accept. One shared instance is created on
 * first use under a mutex, and its backing file can be switched while the object stays in place.
 */
#include "Cadrion/model/Defaults.h"
#include "Cadrion/model/VariantValues.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QMutex>
#include <QStandardPaths>

namespace brisma {
namespace {

// Bytes have no JSON type of their own; they are stored as {"$bytes": base64}.
const QString kBytesTag = QStringLiteral("$bytes");

QJsonValue toJson(const QVariant& v) {
    switch (v.metaType().id()) {
    case QMetaType::Bool:
        return v.toBool();
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        // Integers share JSON's single number type, so they read back as doubles and are exact
        // only up to 2^53: 9007199254740993 becomes 9007199254740992.
        return v.toDouble();
    case QMetaType::QByteArray:
        // The two bytes "Hi" are stored as {"$bytes": "SGk="}.
        return QJsonObject{{kBytesTag, QString::fromLatin1(v.toByteArray().toBase64())}};
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
        QJsonArray a;
        for (const QVariant& e : v.toList())
            a.append(toJson(e));
        return a;
    }
    case QMetaType::QVariantMap: {
        QJsonObject o;
        const QVariantMap m = v.toMap();
        for (auto it = m.begin(); it != m.end(); ++it)
            o.insert(it.key(), toJson(it.value()));
        return o;
    }
    default:
        // Other types are kept only as their string form; one with no string conversion becomes an
        // empty string.
        return v.toString();
    }
}

QVariant fromJson(const QJsonValue& j) {
    switch (j.type()) {
    case QJsonValue::Bool:
        return j.toBool();
    case QJsonValue::Double:
        return j.toDouble();
    case QJsonValue::String:
        return j.toString();
    case QJsonValue::Array: {
        QVariantList l;
        for (const QJsonValue& e : j.toArray())
            l.append(fromJson(e));
        return l;
    }
    case QJsonValue::Object: {
        const QJsonObject o = j.toObject();
        // Only an object with this single key and a string value counts as bytes; with a second
        // key beside it, the object stays an ordinary map.
        if (o.size() == 1 && o.contains(kBytesTag) && o.value(kBytesTag).isString())
            return QByteArray::fromBase64(o.value(kBytesTag).toString().toLatin1());
        QVariantMap m;
        for (auto it = o.begin(); it != o.end(); ++it)
            m.insert(it.key(), fromJson(it.value()));
        return m;
    }
    default:
        return {};
    }
}

bool readJson(QIODevice& device, QSettings::SettingsMap& map) {
    const QByteArray bytes = device.readAll();
    // An empty or blank file counts as having no settings; returning false instead would make
    // QSettings report a format error.
    if (bytes.trimmed().isEmpty())
        return true;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return false;
    const QJsonObject o = doc.object();
    for (auto it = o.begin(); it != o.end(); ++it)
        map.insert(it.key(), fromJson(it.value()));
    return true;
}

// Keys are written flat: "a/b" becomes one member of that name, not an object nested inside
// another.
bool writeJson(QIODevice& device, const QSettings::SettingsMap& map) {
    QJsonObject o;
    for (auto it = map.begin(); it != map.end(); ++it)
        o.insert(it.key(), toJson(it.value()));
    return device.write(QJsonDocument(o).toJson(QJsonDocument::Indented)) >= 0;
}

QMutex sharedMutex;
std::unique_ptr<Defaults> sharedInstance;

} // namespace

QSettings::Format Defaults::format() {
    // Each registerFormat call hands out a new format value, so the static keeps registration to
    // one call and every QSettings here on the same format.
    static const QSettings::Format f = QSettings::registerFormat(QStringLiteral("json"), readJson, writeJson);
    return f;
}

Defaults& Defaults::standard() {
    QMutexLocker lock(&sharedMutex);
    if (!sharedInstance)
        sharedInstance = std::make_unique<Defaults>();
    return *sharedInstance;
}

// setPath affects only QSettings objects made afterwards, so it comes first and an existing
// instance then gets a new one. This uses sharedInstance directly because standard() would lock
// the same non-recursive mutex again and deadlock.
void Defaults::useLocation(const QString& folder) {
    QMutexLocker lock(&sharedMutex);
    QSettings::setPath(format(), QSettings::UserScope, folder);
    // The shared instance stays the same object (callers keep references to it); only its file changes.
    if (sharedInstance)
        sharedInstance->settings_ = std::make_unique<QSettings>(format(), QSettings::UserScope,
                                                                QStringLiteral("Brisma"), QStringLiteral("Brisma"));
}

Defaults::Defaults()
    : settings_(std::make_unique<QSettings>(format(), QSettings::UserScope, QStringLiteral("Brisma"),
                                            QStringLiteral("Brisma"))) {}

Defaults::Defaults(const QString& filePath) : settings_(std::make_unique<QSettings>(filePath, format())) {}

bool Defaults::contains(const QString& key) const { return settings_->contains(key); }

QVariant Defaults::value(const QString& key) const { return settings_->value(key); }

void Defaults::set(const QString& key, const QVariant& value) {
    if (!value.isValid()) {
        // Removal makes contains() false afterwards; storing the invalid variant would write an
        // empty string to the file. QSettings also removes any keys below this one, such as
        // "key/sub".
        settings_->remove(key);
        return;
    }
    settings_->setValue(key, value);
}

void Defaults::remove(const QString& key) { settings_->remove(key); }

void Defaults::sync() { settings_->sync(); }

QString Defaults::fileName() const { return settings_->fileName(); }

std::optional<bool> Defaults::boolValue(const QString& key) const {
    const QVariant v = value(key);
    // The type must match exactly: a stored 1 or "true" gives nothing, not true.
    if (v.metaType().id() == QMetaType::Bool)
        return v.toBool();
    return std::nullopt;
}

std::optional<double> Defaults::doubleValue(const QString& key) const {
    return numberOf(value(key));
}

std::optional<QString> Defaults::stringValue(const QString& key) const {
    return stringOf(value(key));
}

std::optional<QByteArray> Defaults::dataValue(const QString& key) const {
    const QVariant v = value(key);
    if (v.metaType().id() == QMetaType::QByteArray)
        return v.toByteArray();
    return std::nullopt;
}

std::optional<QStringList> Defaults::stringListValue(const QString& key) const {
    const QVariant v = value(key);
    const int type = v.metaType().id();
    // A list set in this session is still a QStringList, but once reloaded from JSON it is a
    // QVariantList, so both are accepted.
    if (type == QMetaType::QStringList)
        return v.toStringList();
    if (type != QMetaType::QVariantList)
        return std::nullopt;
    QStringList out;
    for (const QVariant& e : v.toList()) {
        // One element that is not a string rejects the whole list: ["a", 2] gives nothing, not
        // ["a"]. An empty list passes and gives an empty result.
        if (e.metaType().id() != QMetaType::QString)
            return std::nullopt;
        out.append(e.toString());
    }
    return out;
}

} // namespace brisma
