/*
 * Turns the user's JSON defaults into the settings the updater runs on. The file is read into a
 * map, and each value is then checked on its own, so one bad entry falls back to its default
 * without disturbing the others. The hosts are settled before the feed address, because the
 * fallback address is built from the download host.
 */
#include "updater-plugin/UpdaterSettings.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QVariantMap>

#ifndef BRISMA_UPDATE_PUBLIC_KEY
#error "BRISMA_UPDATE_PUBLIC_KEY names the release key (base64); the build sets it"
#endif

namespace brisma::updater {
namespace {

QString stringOf(const QVariantMap& map, const char* key) {
    const QVariant value = map.value(QLatin1String(key));
    // A number or boolean gives an empty string instead of being converted, so it counts as
    // missing.
    return value.metaType().id() == QMetaType::QString ? value.toString() : QString();
}

HostAndPort hostOr(const QString& stored, const QString& fallback) {
    if (const std::optional<HostAndPort> parsed = HostAndPort::parse(stored)) return *parsed;
    // Dereferenced unchecked, so the fallback must itself parse.
    return *HostAndPort::parse(fallback);
}

// Strict decoding refuses stray characters, even a line break; 32 bytes take 44 base64 characters
// with padding.
std::optional<QByteArray> keyOf(const QString& text) {
    const auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.size() != 32) return std::nullopt;
    return decoded.decoded;
}

} // namespace

QByteArray UpdaterSettings::builtInPublicKey() {
    return keyOf(QStringLiteral(BRISMA_UPDATE_PUBLIC_KEY)).value_or(QByteArray());
}

QString UpdaterSettings::defaultsFile() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/Brisma/Brisma.json");
}

UpdaterSettings UpdaterSettings::read(const QString& defaultsFile) {
    QFile file(defaultsFile);
    QVariantMap defaults;
    // A file that is absent or not a JSON object leaves the map empty, which yields the defaults
    // throughout.
    if (file.open(QIODevice::ReadOnly)) defaults = QJsonDocument::fromJson(file.readAll()).object().toVariantMap();
    return fromDefaults(defaults);
}

UpdaterSettings UpdaterSettings::fromDefaults(const QVariantMap& defaults) {
    UpdaterSettings settings;
    settings.locations.siteHost = hostOr(stringOf(defaults, "updateSiteHost"), kDefaultSiteHost);
    settings.locations.downloadHost = hostOr(stringOf(defaults, "updateDownloadHost"), kDefaultDownloadHost);
    settings.caFile = stringOf(defaults, "updateCAFile");
    const QUrl feed(stringOf(defaults, "updateFeedURL"), QUrl::StrictMode);
    if (feed.isValid() && feed.scheme() == QLatin1String("https") && !feed.host().isEmpty()) {
        settings.feedURL = feed;
    } else {
        // Follows a configured download host and its port, not the built-in one.
        settings.feedURL.setScheme(QStringLiteral("https"));
        settings.feedURL.setHost(settings.locations.downloadHost.host);
        settings.feedURL.setPort(settings.locations.downloadHost.port);
        settings.feedURL.setPath(kFeedPath);
    }
    settings.publicKey = keyOf(stringOf(defaults, "updatePublicKey")).value_or(builtInPublicKey());
    return settings;
}

} // namespace brisma::updater
