/*
 * Parses the host settings and decides whether a URL lies in one of the two release folders.
 * contains looks at scheme, host and user info first, has plainPath refuse an ambiguous path, and
 * then compares host and decoded prefix together.
 */
#include "updater-plugin/ReleaseLocations.h"

#include <QRegularExpression>
#include <QStringList>

namespace brisma::updater {

std::optional<HostAndPort> HostAndPort::parse(const QString& text) {
    static const QRegularExpression form(
        QStringLiteral("^([A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?(\\.[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*)"
                       "(:([0-9]{1,5}))?$"));
    const QRegularExpressionMatch match = form.match(text);
    if (!match.hasMatch()) return std::nullopt;
    HostAndPort parsed{match.captured(1).toLower(), -1};
    // Group 6 holds the port's digits. "example.org:8443" gives port 8443, while ":0" and ":70000"
    // fit the pattern and are refused by the range check.
    if (match.hasCaptured(6)) {
        parsed.port = match.captured(6).toInt();
        if (parsed.port < 1 || parsed.port > 65535) return std::nullopt;
    }
    return parsed;
}

bool HostAndPort::matches(const QUrl& url) const {
    return !url.host().isEmpty() && url.host() == host && url.port(443) == (port < 0 ? 443 : port);
}

QString HostAndPort::text() const {
    return port < 0 ? host : host + u':' + QString::number(port);
}

std::optional<QString> ReleaseLocations::plainPath(const QUrl& url) {
    // Looks at the encoded form, because decoding would turn "%2f" into an ordinary separator;
    // lower case also catches "%2F".
    const QString encoded = url.path(QUrl::FullyEncoded).toLower();
    for (const char* hidden : {"%2e", "%2f", "%5c", "\\"})
        if (encoded.contains(QLatin1String(hidden))) return std::nullopt;
    const QString path = url.path(QUrl::FullyDecoded);
    if (!path.startsWith(u'/')) return std::nullopt;
    const QStringList segments = path.mid(1).split(u'/');
    // The last segment is the file's name and may not be empty either.
    for (const QString& segment : segments)
        if (segment.isEmpty() || segment == u"." || segment == u"..") return std::nullopt;
    return path;
}

bool ReleaseLocations::contains(const QUrl& url) const {
    if (url.scheme() != QLatin1String("https") || url.host().isEmpty() || !url.userInfo().isEmpty()) return false;
    const std::optional<QString> path = plainPath(url);
    if (!path) return false;
    return (siteHost.matches(url) && path->startsWith(QLatin1String("/releases/"))) ||
           (downloadHost.matches(url) && path->startsWith(QLatin1String("/brisma/releases/")));
}

} // namespace brisma::updater
