/*
 * Reads the sync settings and brings them into one normal form, so that accounts can be compared
 * and used as keys for saved passwords.
 */
#include "Cadrion/sync/SyncAccount.h"

#include "Cadrion/model/Defaults.h"

namespace brisma::sync {

SyncAccount SyncAccount::fromDefaults() {
    const Defaults& defaults = Defaults::standard();
    return make(defaults.stringOr(kServerKey, {}), defaults.stringOr(kUserKey, {}));
}

SyncAccount SyncAccount::make(const QString& serverAddress, const QString& user) {
    SyncAccount account;
    QUrl url(serverAddress.trimmed(), QUrl::StrictMode);
    // Another scheme or an invalid address leaves the server empty, but the user is still set.
    if (url.isValid() && (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))) {
        // User info, query, fragment and trailing slashes go, so spellings of one server give the
        // same identity: the path "/couch//" becomes "/couch".
        url.setUserInfo({});
        url.setQuery(QString());
        url.setFragment({});
        QString path = url.path();
        while (path.endsWith(QLatin1Char('/'))) path.chop(1);
        url.setPath(path);
        account.server = url;
    }
    account.user = user.trimmed();
    return account;
}

QString SyncAccount::identity() const {
    if (!isSet()) return {};
    return user + QLatin1Char('@') + server.toString();
}

QString SyncAccount::containerIdentifier() {
    const QString value = Defaults::standard().stringOr(kContainerKey, {}).trimmed();
    // A value of spaces counts as missing and gives the default container.
    return value.isEmpty() ? kDefaultContainer : value;
}

} // namespace brisma::sync
