#pragma once

// The file work the editor hands off: receiving a movie picked from the library, taking a movie in as a
// clip or as the cover video, writing a picked photo as a background, the thumbnail strip of a clip file
// and the pictures of the foldable's screen and pose tiles. StoreMedia does it with the
// store's imports and the media layer; tests give a scripted one. Asked on the GUI thread; every answer
// comes later on the GUI thread, never from inside the call. None of them changes the project: the editor
// stores what comes back.

#include "Cadrion/editor/DuoThumbnails.h"
#include "Cadrion/model/CadrionProject.h"
#include "Cadrion/store/ProjectMedia.h"

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace brisma {

class EditorMedia {
public:
    virtual ~EditorMedia() = default;

    // A movie picked from the library, copied into the temporary folder as "import-<UUID>.<ext>" ("mov"
    // when it has none); the user's own file stays as it is. Nothing when it cannot be copied.
    virtual void receiveMovie(const QString& path, std::function<void(std::optional<TemporaryFile>)> done) = 0;

    // The movie moved into the folder as a "clip-" file and measured; nothing when it could not be moved,
    // is no movie or lasts 0.1 seconds or less (no file is left then).
    virtual void importClip(TemporaryFile movie, const QString& projectFolder,
                            std::function<void(std::optional<Clip>)> done) = 0;
    // The movie moved in as the new "cover-" file, the project's previous cover file removed; the new name,
    // or nothing when the move failed.
    virtual void importCover(const CadrionProject& project, TemporaryFile movie, const QString& projectFolder,
                             std::function<void(std::optional<QString>)> done) = 0;
    // The photo written as a "background-" JPEG; its background string, or nothing.
    virtual void importBackground(QByteArray data, const QString& projectFolder,
                                  std::function<void(std::optional<QString>)> done) = 0;
    // The image file read and written the same way. A temporary copy (`temporary`) is removed once the
    // photo is in and stays when the import fails; the user's own file is never touched.
    virtual void importBackgroundFile(const QString& path, bool temporary, const QString& projectFolder,
                                      std::function<void(std::optional<QString>)> done) = 0;
    // `count` pictures at the centres of equal slices of the file, each within 140 × 300 pixels, in time
    // order; fewer when some cannot be made, none when the file cannot be read.
    virtual void clipThumbnails(const QString& path, int count, std::function<void(QList<QImage>)> done) = 0;
    // Every job's picture of the foldable with a gradient of `accent` on its screen, by the job's key, at
    // kDuoThumbnailSize; one that cannot be drawn is left out.
    virtual void duoThumbnails(QList<DuoThumbnailJob> jobs, QColor accent,
                               std::function<void(QHash<QString, QImage>)> done) = 0;
};

} // namespace brisma
