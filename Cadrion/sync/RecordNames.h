#pragma once

// The names of the application's records: a "Project" record is named by its project's UUID (36
// characters, upper case), a "Media" record by "media.", that UUID, a point and the file name. Pure.

#include <QString>
#include <QUuid>
#include <optional>
#include <utility>

namespace brisma::sync {

struct RecordNames {
    static inline const QString kProject = QStringLiteral("Project");
    static inline const QString kMedia = QStringLiteral("Media");
    static inline const QString kZone = QStringLiteral("Projects");

    static QString uuidString(const QUuid& id);
    // The UUID a "Project" record name stands for (any case the UUID parser takes).
    static std::optional<QUuid> projectID(const QString& recordName);
    static QString media(const QUuid& project, const QString& fileName);
    // The project and file name of a media record name; the file name is everything after the character
    // that follows the UUID, so it still has to be checked before it is joined to a folder.
    static std::optional<std::pair<QUuid, QString>> parseMedia(const QString& recordName);
};

} // namespace brisma::sync
