#pragma once

#include <QString>
#include <QUrl>
#include <optional>

namespace brisma::updater {

// A host as the update settings name it: a host name or address with an optional port.
struct HostAndPort {
    QString host; // lower case
    int port = -1; // -1: 443
    // "host" or "host:port"; nothing for anything else (a scheme, a user, a path).
    static std::optional<HostAndPort> parse(const QString& text);
    bool matches(const QUrl& url) const;
    QString text() const;
};

// Where releases may come from: https on the maker's web site under "/releases/", or on its download host
// under "/brisma/releases/". A path with dot segments, encoded dots, slashes or backslashes, or empty
// segments is refused before its prefix is looked at, so "/releases/../x" cannot reach another folder.
struct ReleaseLocations {
    HostAndPort siteHost;
    HostAndPort downloadHost;

    bool contains(const QUrl& url) const;
    // The decoded path when it has no dot segment, encoded dot, slash or backslash, nor empty segment.
    static std::optional<QString> plainPath(const QUrl& url);
};

} // namespace brisma::updater
