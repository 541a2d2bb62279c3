#pragma once

#include "updater-plugin/ReleaseLocations.h"

#include <QByteArray>
#include <QString>
#include <QUrl>

namespace brisma::updater {

// Where updates come from and who signs them, from the application's user defaults (read from their file,
// since the plug-in links none of the application's code). A value that is missing or malformed gives its
// default, as the application itself does.
//   "updateSiteHost", "updateDownloadHost": the two release hosts (an optional port), as for the policy;
//   "updateCAFile": a PEM bundle trusted besides the system's;
//   "updateFeedURL": the signed feed, https only (default on the download host);
//   "updatePublicKey": the Ed25519 key the feed and archives are signed with, base64 (default built in).
struct UpdaterSettings {
    ReleaseLocations locations;
    QString caFile;
    QUrl feedURL;
    QByteArray publicKey; // 32 bytes

    static inline const QString kDefaultSiteHost = QStringLiteral("brisma.app");
    static inline const QString kDefaultDownloadHost = QStringLiteral("download.brisma.app");
    static inline const QString kFeedPath = QStringLiteral("/brisma/releases/feed.json");
    static QByteArray builtInPublicKey();

    // The user defaults' file: ~/.config/Brisma/Brisma.json (XDG_CONFIG_HOME is honoured).
    static QString defaultsFile();
    static UpdaterSettings read(const QString& defaultsFile = UpdaterSettings::defaultsFile());
    // From the defaults' JSON object (keys as above).
    static UpdaterSettings fromDefaults(const QVariantMap& defaults);
};

} // namespace brisma::updater
