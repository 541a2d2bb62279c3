#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

#include <optional>
#include <variant>

namespace brisma::updater {

// The signed list of releases, one JSON document:
//   {"payload": base64 of the releases' JSON, "signature": base64 Ed25519 signature of those bytes}
// where the releases' JSON is
//   {"schemaVersion": 1, "releases": [{"version": "2.1", "build": "46", "url": "https://…", "length": 123,
//                                     "signature": base64 Ed25519 signature of the archive}, …]}
// A release with "informationOnly": true has nothing to download. Signatures are Ed25519 (libsodium).
struct FeedRelease {
    QString version; // the display version
    QString build;
    QUrl url;
    qint64 length = 0;
    QByteArray signature; // 64 bytes
    bool informationOnly = false;
};

struct UpdateFeed {
    QList<FeedRelease> releases;

    // The feed when its signature verifies with `publicKey` and it reads; else the sentence for the user.
    static std::variant<UpdateFeed, QString> open(const QByteArray& document, const QByteArray& publicKey);
    // The newest release (version, then build) above the installed version and build; nothing when none is.
    std::optional<FeedRelease> newestAbove(const QString& installedVersion, const QString& installedBuild) const;

    // The signed document; `secretKey` is libsodium's 64-byte Ed25519 secret key.
    QByteArray sign(const QByteArray& secretKey) const;

    static inline const QString kUnsigned =
        QStringLiteral("The list of updates isn\u2019t signed by the maker of Brisma, so it wasn\u2019t used.");
    static inline const QString kUnreadable = QStringLiteral("The list of updates can\u2019t be read.");
};

// Whether version and build lie above the other pair; false when any of the four does not read.
bool isNewer(const QString& version, const QString& build, const QString& thanVersion, const QString& thanBuild);

// Ed25519 over bytes, with libsodium.
namespace Signing {
bool verify(const QByteArray& signature, const char* data, qint64 size, const QByteArray& publicKey);
QByteArray sign(const QByteArray& data, const QByteArray& secretKey);
// A new key pair: the 64-byte secret key and the 32-byte public key.
std::pair<QByteArray, QByteArray> makeKeyPair();
QByteArray publicKeyOf(const QByteArray& secretKey);
} // namespace Signing

} // namespace brisma::updater
