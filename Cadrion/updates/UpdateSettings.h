#pragma once

#include <QString>
#include <QUrl>
#include <optional>

namespace brisma::UpdateSettings {

// User defaults naming where updates come from. A host may carry a port ("127.0.0.1:8443"), which tests
// use to point the application at a loopback server; a setting that is not a host (with an optional port)
// is ignored and the default used.
inline const QString kSiteHostKey = QStringLiteral("updateSiteHost");
inline const QString kDownloadHostKey = QStringLiteral("updateDownloadHost");
// A CA bundle (PEM) trusted besides the system's, for servers with a certificate of their own.
inline const QString kCAFileKey = QStringLiteral("updateCAFile");

inline const QString kDefaultSiteHost = QStringLiteral("brisma.app");
inline const QString kDefaultDownloadHost = QStringLiteral("download.brisma.app");

// The host (with its port, when one is set) in force; read from the defaults each time.
QString siteHost();
QString downloadHost();
// The extra CA bundle; empty when none is set.
QString caFile();

// `stored` when it is a host with an optional port, else `fallback`.
QString checkedHost(const std::optional<QString>& stored, const QString& fallback);

// https://<host>[:port]<path>.
QUrl address(const QString& hostAndPort, const QString& path);

} // namespace brisma::UpdateSettings
