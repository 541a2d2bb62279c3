#pragma once

#include "Cadrion/updates/UpdateResult.h"

#include <QByteArray>
#include <QString>
#include <QVariant>
#include <QtGlobal>
#include <optional>
#include <vector>

namespace brisma {

// A version or build string read as 1 to 3 numbers, trailing zeros dropped ("1.2.0" and "1.2" both give 1, 2).
using VersionList = std::vector<qint64>;

// The update-policy document the maker publishes: from which version on the application may still be
// used. A plain value; the rules below read only their inputs. The application (policy store, gate) and
// the updater plug-in (which refuses releases below the minimum) both compile this file.
struct MacUpdatePolicy {
    qint64 schemaVersion = 1;
    bool enabled = false;
    QString minimumVersion;
    std::optional<QString> minimumBuild;
    std::optional<QString> title;   // never shown; at most 120 characters
    std::optional<QString> message; // shown on the required-update screen; at most 600 characters

    static constexpr int kMaxTitle = 120;
    static constexpr int kMaxMessage = 600;

    bool operator==(const MacUpdatePolicy&) const = default;

    // The JSON form. Decoding needs "schemaVersion" (an integer), "enabled" (a Bool) and "minimumVersion"
    // (a string); the optional keys may be missing or null but otherwise must be strings; other keys are
    // ignored. It checks types only: values are `validated`'s job.
    static UpdateResult<MacUpdatePolicy> decode(const QByteArray& json);
    QByteArray encode() const;

    // The same policy when it may be used at all: schema 1, readable minimum version and build, title and
    // message within their limits counted in user-perceived characters.
    UpdateResult<MacUpdatePolicy> validated() const;

    // Whether this policy demands that the installation with this version and build update. Anything
    // unreadable (the installation's version, the minimum) gives false: a policy that cannot be understood
    // never blocks the application.
    bool requiresUpdate(const QString& installedVersion, const QString& installedBuild) const;

    // "1", "1.2", "1.2.3" with ASCII digits only (leading zeros allowed, each number at most 2^63 - 1);
    // anything else gives nothing.
    static std::optional<VersionList> parseVersion(const QString& text);
    // Whether `a` is lower than `b`; missing positions count as 0.
    static bool compare(const VersionList& a, const VersionList& b);

    // The running program's version and build as these rules read them (the application and the updater
    // plug-in ask the same): the application's version, "1.0" when it is not a string, and its
    // "buildNumber" property, "101" when that is not a string.
    static QString installedVersion();
    static QString installedBuild();
    static QString installedVersionFrom(const QVariant& shortVersion);
    static QString installedBuildFrom(const QVariant& build);
};

// The number of user-perceived characters (extended grapheme clusters) in `text`.
int graphemeCount(const QString& text);

} // namespace brisma
