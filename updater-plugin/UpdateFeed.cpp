/*
 * Reads, verifies and writes the signed update feed and picks the release to offer. The feed is an
 * envelope with a Base64 payload and signature: open verifies the payload's exact bytes, then
 * parses them as a second JSON document, and newestAbove searches the releases with isNewer.
 * UpdateFeed::sign builds the same envelope in the other direction. The Signing functions first go
 * through sodiumReady, because libsodium has to be initialised before use.
 */
#include "updater-plugin/UpdateFeed.h"

#include "Cadrion/updates/MacUpdatePolicy.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <sodium.h>

namespace brisma::updater {
namespace {

bool sodiumReady() {
    // sodium_init returns 1 when the library was already initialised, so only a negative result is
    // a failure. The static runs it once, even when pool threads and the GUI thread arrive
    // together.
    static const bool ready = sodium_init() >= 0;
    return ready;
}

std::optional<QByteArray> base64(const QJsonValue& value) {
    if (!value.isString()) return std::nullopt;
    const auto decoded =
        QByteArray::fromBase64Encoding(value.toString().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    return decoded.decoded;
}

std::optional<FeedRelease> releaseOf(const QJsonValue& value) {
    // A value that is not an object becomes an empty one and fails the version check below.
    const QJsonObject object = value.toObject();
    FeedRelease release;
    if (!object.value(QLatin1String("version")).isString() || !object.value(QLatin1String("build")).isString())
        return std::nullopt;
    release.version = object.value(QLatin1String("version")).toString();
    release.build = object.value(QLatin1String("build")).toString();
    release.informationOnly = object.value(QLatin1String("informationOnly")).toBool(false);
    // Such a release has nothing to download, so its url, length and signature are neither
    // required nor read.
    if (release.informationOnly) return release;
    const std::optional<QByteArray> signature = base64(object.value(QLatin1String("signature")));
    const QJsonValue length = object.value(QLatin1String("length"));
    release.url = QUrl(object.value(QLatin1String("url")).toString(), QUrl::StrictMode);
    if (!signature || signature->size() != crypto_sign_BYTES || !length.isDouble() || !release.url.isValid() ||
        release.url.isEmpty())
        return std::nullopt;
    release.signature = *signature;
    release.length = qint64(length.toDouble());
    // JSON numbers arrive as doubles, so the length is converted and compared back: 1024.5 becomes
    // 1024 and is refused, as are zero and negative lengths.
    if (release.length <= 0 || double(release.length) != length.toDouble()) return std::nullopt;
    return release;
}

} // namespace

bool isNewer(const QString& version, const QString& build, const QString& thanVersion, const QString& thanBuild) {
    const std::optional<VersionList> v = MacUpdatePolicy::parseVersion(version);
    const std::optional<VersionList> b = MacUpdatePolicy::parseVersion(build);
    const std::optional<VersionList> thanV = MacUpdatePolicy::parseVersion(thanVersion);
    const std::optional<VersionList> thanB = MacUpdatePolicy::parseVersion(thanBuild);
    // An unreadable version or build on either side means not newer, so such a release is not
    // offered.
    if (!v || !b || !thanV || !thanB) return false;
    // The version decides first; builds are compared only between equal versions, so a higher
    // build number cannot outweigh a lower version.
    if (*v != *thanV) return MacUpdatePolicy::compare(*thanV, *v);
    return MacUpdatePolicy::compare(*thanB, *b);
}

namespace Signing {

bool verify(const QByteArray& signature, const char* data, qint64 size, const QByteArray& publicKey) {
    // The sizes have to be checked here, because libsodium gets bare pointers and reads 64
    // signature bytes and 32 key bytes whatever the arrays hold.
    if (!sodiumReady() || signature.size() != crypto_sign_BYTES || publicKey.size() != crypto_sign_PUBLICKEYBYTES)
        return false;
    return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.constData()),
                                       reinterpret_cast<const unsigned char*>(data), quint64(size),
                                       reinterpret_cast<const unsigned char*>(publicKey.constData())) == 0;
}

QByteArray sign(const QByteArray& data, const QByteArray& secretKey) {
    // A secret key of the wrong size gives an empty result, which callers have to tell from a
    // signature.
    if (!sodiumReady() || secretKey.size() != crypto_sign_SECRETKEYBYTES) return {};
    QByteArray signature(crypto_sign_BYTES, Qt::Uninitialized);
    crypto_sign_detached(reinterpret_cast<unsigned char*>(signature.data()), nullptr,
                         reinterpret_cast<const unsigned char*>(data.constData()), quint64(data.size()),
                         reinterpret_cast<const unsigned char*>(secretKey.constData()));
    return signature;
}

std::pair<QByteArray, QByteArray> makeKeyPair() {
    if (!sodiumReady()) return {};
    QByteArray secret(crypto_sign_SECRETKEYBYTES, Qt::Uninitialized);
    QByteArray publicKey(crypto_sign_PUBLICKEYBYTES, Qt::Uninitialized);
    crypto_sign_keypair(reinterpret_cast<unsigned char*>(publicKey.data()),
                        reinterpret_cast<unsigned char*>(secret.data()));
    // The secret key comes first in the pair; both are empty when libsodium could not be
    // initialised.
    return {secret, publicKey};
}

QByteArray publicKeyOf(const QByteArray& secretKey) {
    if (!sodiumReady() || secretKey.size() != crypto_sign_SECRETKEYBYTES) return {};
    QByteArray publicKey(crypto_sign_PUBLICKEYBYTES, Qt::Uninitialized);
    // A libsodium Ed25519 secret key carries its public key in its second half, so this takes it
    // out without needing anything else.
    crypto_sign_ed25519_sk_to_pk(reinterpret_cast<unsigned char*>(publicKey.data()),
                                 reinterpret_cast<const unsigned char*>(secretKey.constData()));
    return publicKey;
}

} // namespace Signing

std::variant<UpdateFeed, QString> UpdateFeed::open(const QByteArray& document, const QByteArray& publicKey) {
    // Malformed JSON yields an empty object, so it ends as kUnreadable through the missing
    // payload.
    const QJsonObject envelope = QJsonDocument::fromJson(document).object();
    const std::optional<QByteArray> payload = base64(envelope.value(QLatin1String("payload")));
    const std::optional<QByteArray> signature = base64(envelope.value(QLatin1String("signature")));
    if (!payload || !signature) return kUnreadable;
    // Nothing of the payload is read before its signature verifies.
    if (!Signing::verify(*signature, payload->constData(), payload->size(), publicKey)) return kUnsigned;
    const QJsonObject body = QJsonDocument::fromJson(*payload).object();
    // A missing or non-numeric schemaVersion counts as 0 and is refused like any version other
    // than 1.
    if (body.value(QLatin1String("schemaVersion")).toInteger(0) != 1 || !body.value(QLatin1String("releases")).isArray())
        return kUnreadable;
    UpdateFeed feed;
    for (const QJsonValue& entry : body.value(QLatin1String("releases")).toArray()) {
        const std::optional<FeedRelease> release = releaseOf(entry);
        // One bad entry refuses the whole feed instead of being skipped. An empty list is accepted
        // and simply offers nothing.
        if (!release) return kUnreadable;
        feed.releases.append(*release);
    }
    return feed;
}

std::optional<FeedRelease> UpdateFeed::newestAbove(const QString& installedVersion, const QString& installedBuild) const {
    std::optional<FeedRelease> newest;
    for (const FeedRelease& release : releases) {
        // The bar rises with each find: with 1.0 installed and 1.2, 1.1, 1.3 listed, 1.2 is taken,
        // 1.1 is passed over and 1.3 wins, so the feed's order does not matter.
        if (isNewer(release.version, release.build, newest ? newest->version : installedVersion,
                    newest ? newest->build : installedBuild))
            newest = release;
    }
    return newest;
}

QByteArray UpdateFeed::sign(const QByteArray& secretKey) const {
    QJsonArray entries;
    for (const FeedRelease& release : releases) {
        QJsonObject entry{{QStringLiteral("version"), release.version}, {QStringLiteral("build"), release.build}};
        // The keys written here mirror what releaseOf requires, so a change to one side needs the
        // other.
        if (release.informationOnly) {
            entry.insert(QStringLiteral("informationOnly"), true);
        } else {
            entry.insert(QStringLiteral("url"), QString::fromUtf8(release.url.toEncoded()));
            // JSON has no 64-bit integer type of its own; a double holds whole numbers exactly up
            // to 2^53, far beyond an archive's size.
            entry.insert(QStringLiteral("length"), double(release.length));
            entry.insert(QStringLiteral("signature"), QString::fromLatin1(release.signature.toBase64()));
        }
        entries.append(entry);
    }
    // Serialised once, and the same bytes are signed and embedded. Serialising again for either
    // use could change the bytes and break the signature.
    const QByteArray payload =
        QJsonDocument(QJsonObject{{QStringLiteral("schemaVersion"), 1}, {QStringLiteral("releases"), entries}})
            .toJson(QJsonDocument::Compact);
    const QJsonObject envelope{{QStringLiteral("payload"), QString::fromLatin1(payload.toBase64())},
                               {QStringLiteral("signature"), QString::fromLatin1(Signing::sign(payload, secretKey).toBase64())}};
    // The indentation is outside the signed bytes, so the envelope's layout does not affect
    // verification.
    return QJsonDocument(envelope).toJson(QJsonDocument::Indented);
}

} // namespace brisma::updater
