/*
 * Builds the https addresses of the web site's pages from one host, which is read from the user
 * default and checked on first use. The page functions go through host() and page() and keep their
 * result in a function-local static, so a setting changed while the program runs takes effect only
 * at the next launch.
 */
#include "Cadrion/kit/WebLink.h"

#include "Cadrion/model/Defaults.h"
#include "Cadrion/model/HostNames.h"

namespace brisma::WebLink {
namespace {

const HostCheck& setting() {
    static const HostCheck s = checkHost(Defaults::standard().stringValue(kHostKey));
    return s;
}

} // namespace

HostCheck checkHost(const std::optional<QString>& stored) {
    // An unset or empty setting is no mistake: the default host is used and no error is reported.
    if (!stored || stored->isEmpty()) return {kDefaultHost, std::nullopt};
    if (isValidHost(*stored)) return {stored->toLower(), std::nullopt};
    return {kDefaultHost,
            QStringLiteral("The web site setting “%1” isn’t a host name, so %2 is used instead.")
                .arg(*stored, kDefaultHost)};
}

bool isValidHost(const QString& host) {
    return HostNames::isValid(host);
}

QUrl page(const QString& h, const QString& path) {
    QUrl u;
    u.setScheme(QStringLiteral("https"));
    u.setHost(h);
    u.setPath(path);
    return u;
}

QString host() {
    return setting().host;
}

std::optional<QString> configurationError() {
    return setting().error;
}

QUrl site() {
    static const QUrl u = page(host(), QStringLiteral("/"));
    return u;
}
QUrl support() {
    static const QUrl u = page(host(), QStringLiteral("/support/"));
    return u;
}
QUrl terms() {
    static const QUrl u = page(host(), QStringLiteral("/terms/"));
    return u;
}
QUrl privacy() {
    static const QUrl u = page(host(), QStringLiteral("/privacy/"));
    return u;
}
QUrl releaseNotes() {
    static const QUrl u = page(host(), QStringLiteral("/release-notes/"));
    return u;
}

} // namespace brisma::WebLink
