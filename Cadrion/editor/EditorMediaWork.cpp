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

void removeOrphan(const QString& folder, const std::optional<QString>& file) {
    if (file) ProjectMedia::removeMediaFile(folder, *file);
}

QString fileOfBackground(const QString& background) {
    static const QString prefix = QStringLiteral("image:");
    return background.startsWith(prefix) ? background.mid(prefix.size()) : QString();
}

} // namespace

void EditorModel::preparePreview() {
    m_preview->load(m_project);
    loadClipThumbnails();
}

void EditorModel::reloadPreview() { m_preview->reload(m_project); }

void EditorModel::loadClipThumbnails(std::function<void()> done) {
    QStringList files;
    for (const Clip& clip : m_project.clips())
        if (!files.contains(clip.file) && !m_clipThumbs.contains(clip.file)) files.append(clip.file);
    loadNextThumbnails(files, std::move(done));
}

void EditorModel::loadNextThumbnails(QStringList files, std::function<void()> done) {
    QString path;
    QString file;
    while (path.isEmpty() && !files.isEmpty()) {
        file = files.takeFirst();
        if (!m_clipThumbs.contains(file)) path = files::childPath(m_projectFolder, file);
    }
    if (path.isEmpty()) {
        if (done) done();
        return;
    }
    QPointer<EditorModel> self(this);
    m_media->clipThumbnails(path, kThumbnailCount, [self, file, files, done](QList<QImage> strip) {
        if (!self || self->m_finished) return;
        if (!strip.isEmpty()) {
            self->m_clipThumbs.insert(file, strip);
            emit self->thumbnailsChanged();
        }
        self->loadNextThumbnails(files, done);
    });
}

void EditorModel::addClip(TemporaryFile movie) {
    setAddingClip(true);
    QPointer<EditorModel> self(this);
    const QString folder = m_projectFolder;
    m_media->importClip(std::move(movie), folder, [self, folder](std::optional<Clip> clip) {
        if (!self || self->m_finished) {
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
    const double end = m_project.editedDuration();
    commitClipEdit([&](QList<Clip>& clips) { clips.append(*clip); });
    if (m_preview->time() != end) m_preview->setTime(end);
    QPointer<EditorModel> self(this);
    loadClipThumbnails([self] {
        if (self) self->setAddingClip(false);
    });
}

void EditorModel::importCover(TemporaryFile movie) {
    setLoadingCover(true);
    QPointer<EditorModel> self(this);
    const QString folder = m_projectFolder;
    // Handed over without its cover, the import removes no file: the one replaced stays while undo can
    // bring it back.
    CadrionProject withoutCover = m_project;
    withoutCover.coverVideo.reset();
    m_media->importCover(withoutCover, std::move(movie), folder, [self, folder](std::optional<QString> name) {
        if (!self || self->m_finished) {
            removeOrphan(folder, name);
            return;
        }
        if (name) self->edit([&](CadrionProject& p) { p.coverVideo = *name; });
        self->setLoadingCover(false);
    });
}

void EditorModel::importPickedCover(const QString& path) {
    setLoadingCover(true);
    QPointer<EditorModel> self(this);
    m_media->receiveMovie(path, [self](std::optional<TemporaryFile> movie) {
        if (!self || self->m_finished) {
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
    return ProjectMedia::hasCoverVideoFile(m_project, m_projectFolder);
}

void EditorModel::importBackgroundPhoto(QByteArray data) {
    m_media->importBackground(std::move(data), m_projectFolder, adoptBackground());
}

void EditorModel::importBackgroundFile(const QString& path, bool temporary) {
    m_media->importBackgroundFile(path, temporary, m_projectFolder, adoptBackground());
}

// The answer of a photo import: the new file becomes the background, or goes when the editor went first.
std::function<void(std::optional<QString>)> EditorModel::adoptBackground() {
    QPointer<EditorModel> self(this);
    const QString folder = m_projectFolder;
    return [self, folder](std::optional<QString> background) {
        if (!self || self->m_finished) {
            if (background) removeOrphan(folder, fileOfBackground(*background));
            return;
        }
        if (background) self->edit([&](CadrionProject& p) { p.background = *background; });
    };
}

} // namespace brisma
