// The editor's asynchronous work: loading the preview, the clip thumbnail strips, and movies and photos
// taken into the project folder. An answer that comes back after the editor finished touches nothing but
// its own file, which no project will ever name, so it is removed.

#include "Cadrion/editor/EditorModel.h"
#include "Cadrion/store/FileTools.h"

#include <QFile>
#include <QPointer>
#include <QSet>

namespace brisma {

namespace {

// Takes the folder by value from the waiting answer, since the editor that knew it may be gone. An
// import that failed brings no file name, and then there is nothing to remove.
void removeOrphan(const QString& folder, const std::optional<QString>& file) {
    if (file) ProjectMedia::removeMediaFile(folder, *file);
}

// A photo background is stored as "image:" plus its file name, so "image:a.jpg" gives "a.jpg". A
// background without the prefix names no file and gives an empty string.
QString fileOfBackground(const QString& background) {
    static const QString prefix = QStringLiteral("image:");
    return background.startsWith(prefix) ? background.mid(prefix.size()) : QString();
}

} // namespace

void EditorModel::preparePreview() {
    preview_->load(project_);
    loadClipThumbnails();
}

void EditorModel::reloadPreview() { preview_->reload(project_); }

// Strips are keyed by file, not by clip, so two clips cut from one movie ask for one strip. When
// nothing is left to load, `done` runs before this returns.
void EditorModel::loadClipThumbnails(std::function<void()> done) {
    QStringList files;
    for (const Clip& clip : project_.clips())
        if (!files.contains(clip.file) && !clipThumbs_.contains(clip.file)) files.append(clip.file);
    loadNextThumbnails(files, std::move(done));
}

void EditorModel::loadNextThumbnails(QStringList files, std::function<void()> done) {
    QString path;
    QString file;
    // Looks again for a strip, because another chain started in the meantime may have filled it
    // since the list was made. Files whose path comes back empty are passed over, and the loop
    // ends at the first usable path or at the end of the list.
    while (path.isEmpty() && !files.isEmpty()) {
        file = files.takeFirst();
        if (!clipThumbs_.contains(file)) path = files::childPath(projectFolder_, file);
    }
    if (path.isEmpty()) {
        if (done) done();
        return;
    }
    QPointer<EditorModel> self(this);
    media_->clipThumbnails(path, kThumbnailCount, [self, file, files, done](QList<QImage> strip) {
        // An editor that went or finished ends the chain here, and `done` is then not called.
        if (!self || self->finished_) return;
        if (!strip.isEmpty()) {
            self->clipThumbs_.insert(file, strip);
            emit self->thumbnailsChanged();
        }
        // A file that gave no pictures does not stop the chain. It gets no entry either, so a
        // later loadClipThumbnails asks for it again.
        self->loadNextThumbnails(files, done);
    });
}

void EditorModel::addClip(TemporaryFile movie) {
    setAddingClip(true);
    QPointer<EditorModel> self(this);
    // Copied because the answer needs the folder to remove an orphan even when `self` is null.
    const QString folder = projectFolder_;
    media_->importClip(std::move(movie), folder, [self, folder](std::optional<Clip> clip) {
        if (!self || self->finished_) {
            removeOrphan(folder, clip ? std::optional<QString>(clip->file) : std::nullopt);
            return;
        }
        self->clipImported(clip);
    });
}

void EditorModel::clipImported(const std::optional<Clip>& clip) {
    if (!clip) {
        setAddingClip(false);
        return;
    }
    // Measured before the clip is appended, so it is the start of the new clip: with 12 seconds
    // edited so far, the playhead goes to 12 and shows the clip's first frame.
    const double end = project_.editedDuration();
    commitClipEdit([&](QList<Clip>& clips) { clips.append(*clip); });
    if (preview_->time() != end) preview_->setTime(end);
    QPointer<EditorModel> self(this);
    // The adding flag stays set until the strips are through, so it covers the thumbnails as well
    // as the import. A failed import clears it above, without touching the project.
    loadClipThumbnails([self] {
        if (self) self->setAddingClip(false);
    });
}

void EditorModel::importCover(TemporaryFile movie) {
    setLoadingCover(true);
    QPointer<EditorModel> self(this);
    const QString folder = projectFolder_;
    // Handed over without its cover, the import removes no file: the one replaced stays while undo can
    // bring it back.
    CadrionProject withoutCover = project_;
    withoutCover.coverVideo.reset();
    media_->importCover(withoutCover, std::move(movie), folder, [self, folder](std::optional<QString> name) {
        if (!self || self->finished_) {
            removeOrphan(folder, name);
            return;
        }
        // edit() starts from the project as it is now, not from the copy handed to the import, so
        // changes made while the movie moved in are kept.
        if (name) self->edit([&](CadrionProject& p) { p.coverVideo = *name; });
        self->setLoadingCover(false);
    });
}

// Two steps under one flag: the movie is received as a temporary file, then handed to importCover.
// That sets the flag again, which signals nothing since it is already set, and clears it when the
// import answers.
void EditorModel::importPickedCover(const QString& path) {
    setLoadingCover(true);
    QPointer<EditorModel> self(this);
    media_->receiveMovie(path, [self](std::optional<TemporaryFile> movie) {
        if (!self || self->finished_) {
            // This movie has not reached the project folder yet, so it is removed by its own path
            // and not through removeOrphan.
            if (movie) QFile::remove(movie->path);
            return;
        }
        if (movie)
            self->importCover(std::move(*movie));
        else
            self->setLoadingCover(false);
    });
}

void EditorModel::removeCoverVideo() {
    edit([](CadrionProject& p) { p.coverVideo.reset(); });
}

bool EditorModel::hasCoverVideoFile() const {
    return ProjectMedia::hasCoverVideoFile(project_, projectFolder_);
}

void EditorModel::importBackgroundPhoto(QByteArray data) {
    media_->importBackground(std::move(data), projectFolder_, adoptBackground());
}

void EditorModel::importBackgroundFile(const QString& path, bool temporary) {
    media_->importBackgroundFile(path, temporary, projectFolder_, adoptBackground());
}

// The answer of a photo import: the new file becomes the background, or goes when the editor went first.
std::function<void(std::optional<QString>)> EditorModel::adoptBackground() {
    QPointer<EditorModel> self(this);
    const QString folder = projectFolder_;
    return [self, folder](std::optional<QString> background) {
        if (!self || self->finished_) {
            // The answer is a background value, not a bare file name, so the prefix has to come
            // off before the file can be found in the folder.
            if (background) removeOrphan(folder, fileOfBackground(*background));
            return;
        }
        if (background) self->edit([&](CadrionProject& p) { p.background = *background; });
    };
}

} // namespace brisma
