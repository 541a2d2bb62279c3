#pragma once

#include <QString>
#include <optional>

namespace brisma::HostNames {

// A plain host name: letters, digits and hyphens in dot-separated labels of at most 63 characters (a dotted
// IPv4 address is one too). Nothing that could carry a scheme, a user, a path or a port.
bool isValid(const QString& host);

struct HostAndPort {
    QString host; // lower case
    int port = -1; // -1: the scheme's own
};

// "host" or "host:port" with a port from 1 to 65535 (settings that tests point at a loopback server);
// nothing for anything else.
std::optional<HostAndPort> parseHostAndPort(const QString& text);

} // namespace brisma::HostNames
