#pragma once

// "cloud.json" in a project folder: what the server already has of the project. The "Project" record's
// system fields, the name of the background photo the server has, and the media files whose "Media"
// record was queued or received (ascending). Every key is optional; a missing, unreadable or undecodable
// file is an empty sidecar. A plain value; file work on the calling thread.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace brisma::sync {

struct Sidecar {
    std::optional<QByteArray> systemFields;
    std::optional<QString> uploadedBackground;
    std::optional<QStringList> media;

    static inline const QString kFileName = QStringLiteral("cloud.json");
    // A larger file, or one that is not a regular file, is no sidecar of ours.
    static constexpr qint64 kSizeLimit = 4 << 20;

    static Sidecar fromJson(const QByteArray& json);
    QByteArray toJson() const;
    // The sidecar of a project folder; empty on any failure.
    static Sidecar load(const QString& projectFolder);
    // Writes atomically into an existing folder; a failure (no folder, say) is ignored.
    void write(const QString& projectFolder) const;

    friend bool operator==(const Sidecar&, const Sidecar&) = default;
};

} // namespace brisma::sync
