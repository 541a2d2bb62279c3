/*
 * Builds record names from project ids and file names and takes them apart again by fixed
 * character positions.
 */
#include "Cadrion/sync/RecordNames.h"

#include "Cadrion/model/Identifiers.h"

namespace brisma::sync {

QString RecordNames::uuidString(const QUuid& id) { return brisma::uuidString(id); }

std::optional<QUuid> RecordNames::projectID(const QString& recordName) {
    // The length test keeps out other spellings of a UUID, such as the braced one of 38
    // characters.
    if (recordName.size() != 36) return std::nullopt;
    return parseUuid(recordName);
}

QString RecordNames::media(const QUuid& project, const QString& fileName) {
    return QStringLiteral("media.") + uuidString(project) + QLatin1Char('.') + fileName;
}

std::optional<std::pair<QUuid, QString>> RecordNames::parseMedia(const QString& recordName) {
    // 44 is the shortest full name: 6 for "media.", 36 for the UUID, 1 for the point and at least
    // 1 for the file name.
    if (!recordName.startsWith(QLatin1String("media.")) || recordName.size() < 44) return std::nullopt;
    const QString rest = recordName.mid(6);
    const auto id = projectID(rest.left(36));
    if (!id) return std::nullopt;
    return std::pair{*id, rest.mid(37)};
}

} // namespace brisma::sync
