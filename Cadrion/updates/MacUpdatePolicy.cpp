/*
 * Turns the update-policy JSON into a value, checks it, and decides from it whether an
 * installation has to update. The steps build on each other: `decode` settles the types,
 * `validated` the values, and `requiresUpdate` then compares the installed version and build with
 * the minimums. The last two read versions through the same `parseVersion`, so a minimum that
 * passed validation is readable again when it is compared. Failures come back as results, and
 * nothing is remembered between calls.
 */
#include "Cadrion/updates/MacUpdatePolicy.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QStringList>
#include <QTextBoundaryFinder>
#include <algorithm>
#include <limits>

namespace brisma {
namespace {

// `decoding` stands for a document of the wrong shape, `invalidPolicy` for one whose types fit but
// whose values can't be used, so a caller can tell the two apart.
UpdateFailure decodingFailure(const QString& message) {
    return {UpdateFailure::Kind::decoding, message};
}

UpdateFailure invalidPolicy(const QString& message) {
    return {UpdateFailure::Kind::invalidPolicy, message};
}

// An optional string key: missing and null give nothing; any other type is a decoding failure.
bool readOptionalString(const QJsonObject& object, const QString& key, std::optional<QString>* out,
                        QString* error) {
    const QJsonValue value = object.value(key);
    // `out` is left as it was, so a null key and a missing one look the same afterwards.
    if (value.isUndefined() || value.isNull()) return true;
    if (!value.isString()) {
        *error = QStringLiteral("“%1” is not a string.").arg(key);
        return false;
    }
    *out = value.toString();
    return true;
}

// Reads from left to right and tests for overflow before each step. Leading zeros add nothing:
// "007" gives 7.
std::optional<qint64> parseNumber(const QString& piece) {
    if (piece.isEmpty()) return std::nullopt;
    constexpr qint64 kMax = std::numeric_limits<qint64>::max();
    qint64 value = 0;
    for (const QChar c : piece) {
        // ASCII digits only: signs, blanks and the digits of other scripts are not version numbers.
        if (c.unicode() < u'0' || c.unicode() > u'9') return std::nullopt;
        const int digit = c.unicode() - u'0';
        // Finds out whether value * 10 + digit would pass kMax without computing it, because
        // signed overflow is undefined. After 922337203685477580, a 7 gives exactly that number as
        // the limit and is taken, reaching 2^63 - 1; an 8 lowers the limit to 922337203685477579
        // and the text is refused.
        if (value > (kMax - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
    }
    return value;
}

} // namespace

UpdateResult<MacUpdatePolicy> MacUpdatePolicy::decode(const QByteArray& json) {
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    if (parseError.error != QJsonParseError::NoError)
        return decodingFailure(QStringLiteral("The policy isn’t JSON: %1.").arg(parseError.errorString()));
    if (!document.isObject()) return decodingFailure(QStringLiteral("The policy isn’t a JSON object."));
    const QJsonObject object = document.object();

    MacUpdatePolicy policy;
    const QJsonValue schema = object.value(QStringLiteral("schemaVersion"));
    // A whole number within 64 bits; 1.0 is 1, 1.5 is not an integer.
    constexpr qint64 kNotInteger = std::numeric_limits<qint64>::min();
    // `toInteger` hands back its argument when the number isn't whole or doesn't fit, so the
    // lowest qint64 serves as the mark for that and can't itself be a schema version.
    if (!schema.isDouble() || schema.toInteger(kNotInteger) == kNotInteger)
        return decodingFailure(QStringLiteral("“schemaVersion” is not an integer."));
    policy.schemaVersion = schema.toInteger();
    const QJsonValue enabled = object.value(QStringLiteral("enabled"));
    if (!enabled.isBool()) return decodingFailure(QStringLiteral("“enabled” is not a Bool."));
    policy.enabled = enabled.toBool();
    const QJsonValue minimum = object.value(QStringLiteral("minimumVersion"));
    if (!minimum.isString()) return decodingFailure(QStringLiteral("“minimumVersion” is not a string."));
    policy.minimumVersion = minimum.toString();

    QString error;
    // The chain stops at the first key that fails, so `error` names that one.
    if (!readOptionalString(object, QStringLiteral("minimumBuild"), &policy.minimumBuild, &error) ||
        !readOptionalString(object, QStringLiteral("title"), &policy.title, &error) ||
        !readOptionalString(object, QStringLiteral("message"), &policy.message, &error))
        return decodingFailure(error);
    return policy;
}

QByteArray MacUpdatePolicy::encode() const {
    QJsonObject object{{QStringLiteral("schemaVersion"), schemaVersion},
                       {QStringLiteral("enabled"), enabled},
                       {QStringLiteral("minimumVersion"), minimumVersion}};
    // An absent optional is left out, so decoding finds it absent again; one that is present but
    // empty is written and stays present.
    if (minimumBuild) object.insert(QStringLiteral("minimumBuild"), *minimumBuild);
    if (title) object.insert(QStringLiteral("title"), *title);
    if (message) object.insert(QStringLiteral("message"), *message);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// `enabled` plays no part: a policy that switches the demand off has to pass the same checks. The
// first check that fails gives the message.
UpdateResult<MacUpdatePolicy> MacUpdatePolicy::validated() const {
    if (schemaVersion != 1) return invalidPolicy(QStringLiteral("Only schema version 1 is understood."));
    if (!parseVersion(minimumVersion)) return invalidPolicy(QStringLiteral("The minimum version isn’t readable."));
    if (minimumBuild && !parseVersion(*minimumBuild))
        return invalidPolicy(QStringLiteral("The minimum build isn’t readable."));
    // The limit itself is allowed: 120 characters pass, 121 don't.
    if (title && graphemeCount(*title) > kMaxTitle) return invalidPolicy(QStringLiteral("The title is too long."));
    if (message && graphemeCount(*message) > kMaxMessage)
        return invalidPolicy(QStringLiteral("The message is too long."));
    return *this;
}

// The version decides first and the build only breaks a tie. With a minimum of 1.2 and build 300,
// version 1.1 must update whatever its build, 1.2.0 with build 299 must too, and 1.2.0 with build
// 300 or 1.3 with build 1 need not.
bool MacUpdatePolicy::requiresUpdate(const QString& installedVersion, const QString& installedBuild) const {
    if (!enabled) return false;
    const std::optional<VersionList> minimum = parseVersion(minimumVersion);
    const std::optional<VersionList> installed = parseVersion(installedVersion);
    if (!minimum || !installed) return false;
    // Comparing the lists directly is enough, because `parseVersion` has already dropped the
    // trailing zeros that would make equal versions differ.
    if (*installed != *minimum) return compare(*installed, *minimum);
    // The same version: the builds decide, when the policy names one.
    if (!minimumBuild) return false;
    const std::optional<VersionList> minimumBuildList = parseVersion(*minimumBuild);
    const std::optional<VersionList> installedBuildList = parseVersion(installedBuild);
    if (!minimumBuildList || !installedBuildList) return false;
    return compare(*installedBuildList, *minimumBuildList);
}

std::optional<VersionList> MacUpdatePolicy::parseVersion(const QString& text) {
    // Splitting at every full stop is the same as splitting by user-perceived characters here: a full stop
    // that carries a combining mark leaves the mark in a piece, and no piece with a mark is all digits.
    const QStringList pieces = text.split(u'.', Qt::KeepEmptyParts);
    // Empty parts are kept so that "1..2" arrives with an empty piece, which `parseNumber`
    // refuses; empty text is one empty piece and fails the same way.
    if (pieces.isEmpty() || pieces.size() > 3) return std::nullopt;
    VersionList numbers;
    for (const QString& piece : pieces) {
        const std::optional<qint64> number = parseNumber(piece);
        if (!number) return std::nullopt;
        numbers.push_back(*number);
    }
    while (numbers.size() > 1 && numbers.back() == 0) numbers.pop_back();
    // At least one number is left: "0.0.0" ends as {0}, and "1.0.2" keeps its inner zero.
    return numbers;
}

// The first position that differs decides, by number and not by text: {1, 2} is below {1, 10}.
// Where one list has ended, only a nonzero number in the other counts, so {1} is below {1, 0, 1}.
// Equal lists give false.
bool MacUpdatePolicy::compare(const VersionList& a, const VersionList& b) {
    const size_t length = std::max(a.size(), b.size());
    for (size_t i = 0; i < length; ++i) {
        const bool inA = i < a.size(), inB = i < b.size();
        if (inA && inB && a[i] != b[i]) return a[i] < b[i];
        if (inA && !inB && a[i] != 0) return false;
        if (inB && !inA && b[i] != 0) return true;
    }
    return false;
}

// Steps from boundary to boundary; the start isn't counted, so empty text gives 0. An "e" followed
// by a combining accent is 1 here, though the string holds two code units.
int graphemeCount(const QString& text) {
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    int count = 0;
    while (finder.toNextBoundary() != -1) ++count;
    return count;
}

// The stored type counts, not whether it could be converted, so a number also gives the fallback.
// An empty string is kept, and being unreadable it makes `requiresUpdate` answer false.
QString MacUpdatePolicy::installedVersionFrom(const QVariant& shortVersion) {
    return shortVersion.metaType().id() == QMetaType::QString ? shortVersion.toString() : QStringLiteral("1.0");
}

QString MacUpdatePolicy::installedBuildFrom(const QVariant& build) {
    return build.metaType().id() == QMetaType::QString ? build.toString() : QStringLiteral("101");
}

QString MacUpdatePolicy::installedVersion() {
    const QString version = QCoreApplication::applicationVersion();
    // An unset version is an empty string, which would be kept; the invalid variant leads to the
    // fallback instead.
    return installedVersionFrom(version.isEmpty() ? QVariant() : QVariant(version));
}

QString MacUpdatePolicy::installedBuild() {
    // The build number is the "buildNumber" property of the application object when the build sets one.
    return installedBuildFrom(QCoreApplication::instance() ? QCoreApplication::instance()->property("buildNumber")
                                                          : QVariant());
}

} // namespace brisma
