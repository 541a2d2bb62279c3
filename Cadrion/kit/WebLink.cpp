#include "Cadrion/kit/WebLink.h"

#include "Cadrion/model/Defaults.h"

#include <QRegularExpression>

namespace brisma::WebLink {
namespace {

struct HostSetting {
    QString host;
    std::optional<QString> error;
};

const HostSetting& setting() {
    static const HostSetting s = [] {
        HostSetting out{kDefaultHost, std::nullopt};
        const std::optional<QString> stored = Defaults::standard().stringValue(kHostKey);
        if (!stored || stored->isEmpty()) return out;
        if (isValidHost(*stored)) {
            out.host = stored->toLower();
        } else {
            out.error = QStringLiteral("The web site setting “%1” isn’t a host name, so %2 is used instead.")
                            .arg(*stored, kDefaultHost);
        }
        return out;
    }();
    return s;
}

} // namespace

bool isValidHost(const QString& host) {
    // Letters, digits and hyphens in dot-separated labels of at most 63 characters; nothing else.
    static const QRegularExpression re(
        QStringLiteral("^(?=.{1,253}$)([A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?)(\\.[A-Za-z0-9]([A-Za-z0-"
                       "9-]{0,61}[A-Za-z0-9])?)*$"));
    return re.match(host).hasMatch();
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
