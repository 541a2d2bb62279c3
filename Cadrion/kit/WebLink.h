#pragma once

#include <QString>
#include <QUrl>
#include <optional>

namespace brisma {

// The addresses of the web site's pages: https, the web-site host (a setting) and a fixed path with
// its trailing slash. Each is built once, on its first read.
namespace WebLink {

// User default holding the host; the same host serves the update policy.
inline const QString kHostKey = QStringLiteral("webSiteHost");
inline const QString kDefaultHost = QStringLiteral("brisma.app");

QUrl site();         // "/"
QUrl support();      // "/support/"
QUrl terms();        // "/terms/"
QUrl privacy();      // "/privacy/"
QUrl releaseNotes(); // "/release-notes/"

// The host in force, read from the setting once and checked: a setting that is not a plain host name
// (a scheme, a path, a user or a port smuggled in) is refused and the default host used instead.
QString host();
// The sentence about a refused setting, when there was one.
std::optional<QString> configurationError();

// The check of a stored setting: the host to use and, for a refused one, the sentence about it.
struct HostCheck {
    QString host;
    std::optional<QString> error;
};
HostCheck checkHost(const std::optional<QString>& stored);

// The checks themselves, for the policy fetch and for tests.
bool isValidHost(const QString& host);
QUrl page(const QString& host, const QString& path);

} // namespace WebLink
} // namespace brisma
