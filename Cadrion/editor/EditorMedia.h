#pragma once

// The file work the editor hands off: taking a picked movie in as a clip or as the cover video, writing a
// picked photo as a background, and the thumbnail strip of a clip file. StoreMedia does it with the
// store's imports and the media layer; tests give a scripted one. Asked on the GUI thread; every answer
// comes later on the GUI thread, never from inside the call. None of them changes the project: the editor
// stores what comes back.

#include "Cadrion/model/CadrionProject.h"
#include "Cadrion/store/ProjectMedia.h"

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace brisma {

class EditorMedia {
public:
    virtual ~EditorMedia() = default;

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
    // `count` pictures at the centres of equal slices of the file, each within 140 × 300 pixels, in time
    // order; fewer when some cannot be made, none when the file cannot be read.
    virtual void clipThumbnails(const QString& path, int count, std::function<void(QList<QImage>)> done) = 0;
};

} // namespace brisma
