#pragma once

// Which server and user the sync talks to: the user defaults "syncServer" (an address such as
// "http://127.0.0.1:5984"; absent or empty is no account) and "syncUser" (empty when the server asks for
// no login). Passwords never live here: they come from the desktop's secret store (SyncCredentials).

#include <QString>
#include <QUrl>

namespace brisma::sync {

struct SyncAccount {
    QUrl server; // scheme, host, port and path; no user or password
    QString user;

    static SyncAccount fromDefaults();
    // A user name or password written into the address is not used: the password would sit in a plain file.
    static SyncAccount make(const QString& serverAddress, const QString& user);

    bool isSet() const { return server.isValid() && !server.host().isEmpty(); }
    // What the engine state remembers to notice a switch: the user and the address.
    QString identity() const;

    friend bool operator==(const SyncAccount&, const SyncAccount&) = default;

    static inline const QString kServerKey = QStringLiteral("syncServer");
    static inline const QString kUserKey = QStringLiteral("syncUser");
    static inline const QString kContainerKey = QStringLiteral("syncContainer");
    static inline const QString kDefaultContainer = QStringLiteral("iCloud.com.brisma.app");
    // The container identifier: the setting, or the default.
    static QString containerIdentifier();
};

} // namespace brisma::sync
