/*
 * Reads from the user defaults where updates come from and builds the https addresses. Both hosts
 * pass through checkedHost, whose result has the host and port form that address takes apart
 * again.
 */
#include "Cadrion/updates/UpdateSettings.h"

#include "Cadrion/model/Defaults.h"
#include "Cadrion/model/HostNames.h"

namespace brisma::UpdateSettings {

QString checkedHost(const std::optional<QString>& stored, const QString& fallback) {
    if (!stored) return fallback;
    const std::optional<HostNames::HostAndPort> parsed = HostNames::parseHostAndPort(*stored);
    if (!parsed) return fallback;
    return parsed->port < 0 ? parsed->host : parsed->host + u':' + QString::number(parsed->port);
}

QString siteHost() {
    return checkedHost(Defaults::standard().stringValue(kSiteHostKey), kDefaultSiteHost);
}

QString downloadHost() {
    return checkedHost(Defaults::standard().stringValue(kDownloadHostKey), kDefaultDownloadHost);
}

QString caFile() {
    return Defaults::standard().stringOr(kCAFileKey, QString());
}

QUrl address(const QString& hostAndPort, const QString& path) {
    const HostNames::HostAndPort parsed =
        HostNames::parseHostAndPort(hostAndPort).value_or(HostNames::HostAndPort{kDefaultSiteHost, -1});
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(parsed.host);
    // QUrl takes -1 as no port, so the address then has none.
    url.setPort(parsed.port);
    url.setPath(path);
    return url;
}

} // namespace brisma::UpdateSettings
