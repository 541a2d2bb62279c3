#pragma once

// The media a project's folder holds besides "recording.mp4": added clip movies, the cover video and the
// background photo; how they come in and how they go. None of these change the project value: the caller
// stores what they return (a clip, a file name, a background string).

#include "Cadrion/model/CadrionProject.h"

#include <QByteArray>
#include <QFuture>
#include <QString>
#include <optional>

namespace brisma {

// A file the caller hands over to the store: a temporary copy that the store moves into a project folder
// (or deletes when it cannot use it). Never a file the user still owns; PickedMovie makes such copies.
struct TemporaryFile {
    QString path;
};

// A movie the user picked, received as a temporary copy "import-<UUID>.<ext>" in the temporary folder.
struct PickedMovie {
    TemporaryFile file;

    // Copies `sourcePath` (which stays untouched); the extension is kept as it is, "mov" when there is
    // none. Nothing when the copy fails; the reason goes to *error.
    static std::optional<PickedMovie> receive(const QString& sourcePath, QString* error = nullptr,
                                              const QString& temporaryFolder = QString());
};

namespace ProjectMedia {

// "clip-XXXXXXXX.ext" / "cover-XXXXXXXX.ext" (first group of a new UUID, lower-case extension or "mov")
// and "background-XXXXXXXX.jpg".
QString newMediaName(const QString& prefix, const QString& sourcePath);

// Moves the movie into the folder as a new clip file and measures it. Nothing when the move fails, the
// file is no movie, or it lasts 0.1 seconds or less (then the moved file is removed again). Finishes on
// the thread of `context`... any thread; callers continue with .then(context, …).
QFuture<std::optional<Clip>> importClip(TemporaryFile movie, const QString& projectFolder);

// Moves the movie in as the new cover video and removes the project's previous cover file. Nothing when
// the move fails (the previous cover then stays). The caller stores the name in coverVideo.
std::optional<QString> importCoverVideo(const CadrionProject& project, TemporaryFile movie,
                                        const QString& projectFolder);

// Decodes a picked photo (JPEG, PNG, HEIC, …, turned upright by its orientation), shrinks it to at most
// 2400 pixels on its long side and writes it as a JPEG at quality 0.9. Returns "image:" and the file name,
// or nothing when the data is no picture or the file cannot be written.
std::optional<QString> importBackgroundImage(const QByteArray& data, const QString& projectFolder);

// Removes the named file from the folder; a missing file or a name that is not a plain file name is
// ignored.
void removeMediaFile(const QString& projectFolder, const QString& name);

// Whether coverVideo names a file that exists in the folder.
bool hasCoverVideoFile(const CadrionProject& project, const QString& projectFolder);

// Removes every "clip-" file of the folder that no clip uses and every "cover-" file that is not the
// cover video. Other files are never touched. Run once no state the user can still reach (an editor's
// undo history) can name such a file again.
void removeUnusedMediaFiles(const CadrionProject& project, const QString& projectFolder);

} // namespace ProjectMedia

} // namespace brisma
