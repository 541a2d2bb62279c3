#include "Cadrion/store/ProjectStore.h"

#include "Cadrion/model/BackgroundPresets.h"
#include "Cadrion/model/BezelInfo.h"
#include "Cadrion/model/Defaults.h"
#include "Cadrion/model/Identifiers.h"
#include "Cadrion/store/FileTools.h"
#include "Cadrion/store/Folder.h"
#include "Cadrion/store/MovieIntake.h"
#include "Cadrion/store/PendingRecordings.h"
#include "Cadrion/store/SyncQueue.h"
#include "Cadrion/store/ThumbnailCache.h"
#include "Cadrion/store/ThumbnailQueue.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QMutex>
#include <QPointer>
#include <QPromise>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTextBoundaryFinder>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent>
#include <algorithm>
#include <memory>

namespace brisma {

namespace {

const QString kDocumentFile = QStringLiteral("project.json");
const QString kThumbnailFile = QStringLiteral("thumb.jpg");
const QString kSyncSidecar = QStringLiteral("cloud.json");
constexpr double kThumbnailLongSide = 720;

using files::Folder;

// A future that always ends with a value: when the work behind it is dropped (its context object went
// away), the last owner finishes it with `fallback` instead of leaving it cancelled.
template <typename T> class Completion {
public:
    explicit Completion(T fallback) : fallback_(std::move(fallback)) { promise_.start(); }
    ~Completion() {
        if (!done_) finish(fallback_);
    }
    QFuture<T> future() { return promise_.future(); }
    void finish(const T& value) {
        if (done_) return;
        done_ = true;
        promise_.addResult(value);
        promise_.finish();
    }

private:
    QPromise<T> promise_;
    T fallback_;
    bool done_ = false;
};

class VoidCompletion {
public:
    VoidCompletion() { promise_.start(); }
    ~VoidCompletion() { finish(); }
    QFuture<void> future() { return promise_.future(); }
    void finish() {
        if (done_) return;
        done_ = true;
        promise_.finish();
    }

private:
    QPromise<void> promise_;
    bool done_ = false;
};


// Thumbnails draw behind everything the user waits for.
QThreadPool& thumbnailPool() {
    static QThreadPool* pool = [] {
        auto* p = new QThreadPool;
        p->setMaxThreadCount(std::max(1, QThread::idealThreadCount() / 2));
        p->setThreadPriority(QThread::LowPriority);
        return p;
    }();
    return *pool;
}

// Puts a movie that was brought in back where it came from (or drops the copy of the user's own), off the
// GUI thread, and says why the import failed.
QFuture<ImportResult> giveBack(const MovieSource& movie, const QString& projectFolder) {
    return QtConcurrent::run([movie, projectFolder] {
        const QString recording = projectFolder + u'/' + CadrionProject::kRecordingFile;
        const bool returned = movie.ownership == MovieSource::Ownership::usersOwn
                                  ? QFile::remove(recording)
                                  : files::moveFile(recording, movie.path);
        // Only a folder that no longer holds the movie goes.
        const QFileInfo made(projectFolder);
        if (returned) Folder::open(made.absolutePath()).removeTree(made.fileName());
        const QString name = QFileInfo(movie.path).fileName();
        return ImportResult::failed(
            returned
                ? QStringLiteral("“%1” could not be imported: its project could not be written to the disk.")
                      .arg(name)
                : QStringLiteral("“%1” could not be imported: its project could not be written to the disk, "
                                 "and the movie stays in the projects folder.")
                      .arg(name));
    });
}

// Whether every movie the drawing would open is a file of the folder's own: a link could lead the decoder
// anywhere, and a pipe or a device would hold it up for ever.
bool mediaAreOwnFiles(const CadrionProject& project, const QString& projectFolder) {
    const Folder folder = Folder::openNoLink(projectFolder);
    if (!folder.isOpen()) return false;
    const QSet<QString> media = project.mediaFiles();
    return std::all_of(media.begin(), media.end(), [&](const QString& name) {
        const Folder::Kind kind = folder.kind(name);
        return kind == Folder::Kind::file || kind == Folder::Kind::missing;
    });
}

} // namespace

// ---- set-up
// ------------------------------------------------------------------------------------------------

ProjectStore::Locations ProjectStore::Locations::standard() {
    return {QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/Brisma"),
            QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation) +
                QStringLiteral("/Projects")};
}

ProjectStore::ProjectStore(QObject* parent) : ProjectStore(Locations::standard(), Loading::now, parent) {}

ProjectStore::ProjectStore(const Locations& locations, Loading loading, QObject* parent)
    : QObject(parent), root_(QDir::cleanPath(locations.root)),
      projectsFolder_(root_ + QStringLiteral("/Projects")),
      thumbnails_(new ThumbnailCache(
          [this](const QUuid& id) { return folder(id) + u'/' + kThumbnailFile; }, this)),
      drawing_(new ThumbnailQueue(&thumbnailPool(), this)) {
    QDir().mkpath(root_);
    QDir().mkpath(projectsFolder_);
    if (!locations.legacyProjects.isEmpty()) moveLegacyProjects(locations.legacyProjects);
    if (loading == Loading::now) {
        removeLeftovers(projectsFolder_);
        leftovers_ = QtFuture::makeReadyFuture();
        loadAll();
        return;
    }
    loaded_ = false;
    const QString projects = projectsFolder_;
    leftovers_ = QtConcurrent::run([projects] { removeLeftovers(projects); });
    QPointer<ProjectStore> self(this);
    leftovers_.then([projects] { return loadProjects(projects); }).then(this, [self](LoadedProjects found) {
        if (self) self->finishLoading(std::move(found));
    });
}

ProjectStore::~ProjectStore() {
    // Before the folders they ask about go.
    delete drawing_;
    delete thumbnails_;
}

void ProjectStore::moveLegacyProjects(const QString& legacyFolder) {
    const auto visibleEntries = [&] {
        return QDir(legacyFolder)
            .entryInfoList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    };
    const QFileInfoList entries = visibleEntries();
    if (entries.isEmpty()) return;
    for (const QFileInfo& entry : entries) {
        const auto id = parseUuid(entry.fileName());
        if (!id || !entry.isDir() || entry.isSymLink()) continue;
        if (!QFileInfo(entry.filePath() + u'/' + kDocumentFile).isFile()) continue;
        // Under its canonical upper-case name: on a case-sensitive disk a lower-case folder name would
        // not be the folder its id names.
        files::moveFolder(entry.filePath(), projectsFolder_ + u'/' + uuidString(*id));
    }
    // Hidden leftovers (a desktop's folder settings) go with the folder; a link stays where it is.
    const QFileInfo legacy(legacyFolder);
    if (legacy.isDir() && visibleEntries().isEmpty())
        Folder::open(legacy.absolutePath()).removeTree(legacy.fileName());
}

QString ProjectStore::folder(const QUuid& id) const {
    const QString own = projectsFolder_ + u'/' + uuidString(id);
    const auto it = loadedFrom_.constFind(id);
    if (it == loadedFrom_.cend() || it->isEmpty() || it->contains(own)) return own;
    return it->first();
}

// ---- observable state
// --------------------------------------------------------------------------------------

void ProjectStore::setProjects(QList<CadrionProject> projects) {
    if (projects == projects_) return;
    projects_ = std::move(projects);
    emit projectsChanged();
}

void ProjectStore::removeThumbnail(const QUuid& id) {
    drawing_->cancel(id);
    thumbnails_->forget(id);
}

void ProjectStore::setDownloading(const QSet<QUuid>& ids) {
    if (ids == downloading_) return;
    downloading_ = ids;
    emit downloadingChanged();
}

void ProjectStore::addDownloading(const QUuid& id) {
    if (downloading_.contains(id)) return;
    downloading_.insert(id);
    emit downloadingChanged();
}

void ProjectStore::removeDownloading(const QUuid& id) {
    if (downloading_.remove(id)) emit downloadingChanged();
}

// ---- projects ---------------------------------------------------------------------------------------------

std::optional<CadrionProject> ProjectStore::project(const QUuid& id) const {
    for (const CadrionProject& p : projects_)
        if (p.id == id) return p;
    return std::nullopt;
}

void ProjectStore::loadAll() {
    LoadedProjects loaded = loadProjects(projectsFolder_);
    loadedFrom_ = std::move(loaded.loadedFrom);
    setProjects(std::move(loaded.projects));
    // Pictures are read again when next shown.
    thumbnails_->clear();
    setDownloading(loaded.downloading);
}

void ProjectStore::finishLoading(LoadedProjects found) {
    // What was saved or removed while the documents were read stands over what was read.
    QList<CadrionProject> list = std::move(found.projects);
    for (const auto& [id, value] : std::as_const(editsWhileLoading_)) {
        const auto it = std::find_if(list.begin(), list.end(), [&](const CadrionProject& p) { return p.id == id; });
        if (!value) {
            list.removeIf([&](const CadrionProject& p) { return p.id == id; });
            found.loadedFrom.remove(id);
            found.downloading.remove(id);
        } else if (it != list.end()) {
            *it = *value;
        } else {
            list.prepend(*value);
        }
    }
    editsWhileLoading_.clear();
    for (auto it = found.loadedFrom.cbegin(); it != found.loadedFrom.cend(); ++it)
        if (!loadedFrom_.contains(it.key())) loadedFrom_.insert(it.key(), it.value());
    loaded_ = true;
    setProjects(std::move(list));
    setDownloading(downloading_ | found.downloading);
    emit loaded();
}

void ProjectStore::whenLoaded(QObject* context, std::function<void()> then) {
    if (loaded_) {
        then();
        return;
    }
    auto connection = std::make_shared<QMetaObject::Connection>();
    *connection = connect(this, &ProjectStore::loaded, context, [connection, then = std::move(then)] {
        QObject::disconnect(*connection);
        then();
    });
}

void ProjectStore::noteEdit(const QUuid& id, const std::optional<CadrionProject>& value) {
    if (!loaded_) editsWhileLoading_.append({id, value});
}

void ProjectStore::requestUpload(const QUuid& id) {
    SyncQueue* queue = syncQueue();
    if (!queue) return;
    queue->addPendingRecordSave(id);
    queue->enqueueSave(id);
}

StoreOutcome ProjectStore::save(CadrionProject project) {
    return store(project, project.name, QStringLiteral("saved"));
}

StoreOutcome ProjectStore::store(const CadrionProject& project, const QString& shownName,
                                 const QString& done) {
    // The list shows what is on the disk: a value whose document cannot be written is not put into it.
    const QString why = writeDocument(project);
    if (!why.isEmpty())
        return StoreOutcome::failed(QStringLiteral("“%1” could not be %2: %3.").arg(shownName, done, why));
    putInList(project);
    requestUpload(project.id);
    return {};
}

void ProjectStore::putInList(const CadrionProject& project) {
    QList<CadrionProject> list = projects_;
    const auto it =
        std::find_if(list.begin(), list.end(), [&](const CadrionProject& p) { return p.id == project.id; });
    if (it != list.end())
        *it = project;
    else
        list.prepend(project);
    setProjects(std::move(list));
    noteEdit(project.id, project);
}

QString ProjectStore::writeDocument(const CadrionProject& project) const {
    leftovers_.waitForFinished(); // its half-written file is not taken for a leftover
    const auto json = project.toJson();
    if (!json) return QStringLiteral("it holds a value that cannot be written");
    if (json->size() > kMaximumDocumentSize) return QStringLiteral("it is larger than a project can be");
    const Folder projectFolder = Folder::openNoLink(folder(project.id));
    const int error =
        projectFolder.isOpen() ? projectFolder.write(kDocumentFile, *json) : projectFolder.error();
    return error ? files::reason(error) : QString();
}

StoreOutcome ProjectStore::rename(QUuid id, const QString& name) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) return {};
    auto p = project(id);
    if (!p) return {};
    const QString before = p->name;
    p->name = firstGraphemes(trimmed, kMaximumNameLength);
    return store(*p, before, QStringLiteral("renamed"));
}

StoreOutcome ProjectStore::forget(QUuid id, const QString& name) {
    leftovers_.waitForFinished();
    const Folder projects = Folder::open(projectsFolder_);
    QStringList kept;
    int error = 0;
    for (const QString& f : foldersOf(id)) {
        const QString entry = QFileInfo(f).fileName();
        // A link is nobody's project: it is neither followed nor removed.
        if (projects.kind(entry) != Folder::Kind::folder) continue;
        // Moved out of the listed names in one step, so the project is whole or gone, never half
        // removed; what cannot be removed of it then is a leftover the next start removes.
        const QString aside = files::removalName();
        if (const int e = projects.rename(entry, aside)) {
            kept.append(f);
            error = e;
            continue;
        }
        projects.removeTree(aside);
    }
    if (!kept.isEmpty()) {
        loadedFrom_.insert(id, kept);
        return StoreOutcome::failed(
            QStringLiteral("“%1” could not be deleted: %2.").arg(name, files::reason(error)));
    }
    loadedFrom_.remove(id);
    QList<CadrionProject> list = projects_;
    list.removeIf([&](const CadrionProject& p) { return p.id == id; });
    setProjects(std::move(list));
    noteEdit(id, std::nullopt);
    removeThumbnail(id);
    return {};
}

QStringList ProjectStore::foldersOf(const QUuid& id) const {
    // Exactly the folders the entries came from: a document whose id is not its folder's name never
    // takes another project's folder with it.
    const QStringList loaded = loadedFrom_.value(id);
    return loaded.isEmpty() ? QStringList{projectsFolder_ + u'/' + uuidString(id)} : loaded;
}

QString ProjectStore::shownName(const QUuid& id) const {
    const std::optional<CadrionProject> listed = project(id);
    return listed ? listed->name : uuidString(id);
}

StoreOutcome ProjectStore::removable(const QUuid& id) const {
    const Folder projects = Folder::open(projectsFolder_);
    int error = projects.writable();
    for (const QString& f : foldersOf(id))
        if (!error && projects.kind(QFileInfo(f).fileName()) == Folder::Kind::folder)
            error = projects.child(QFileInfo(f).fileName()).writable();
    if (error && error != ENOENT)
        return StoreOutcome::failed(
            QStringLiteral("“%1” could not be deleted: %2.").arg(shownName(id), files::reason(error)));
    return {};
}

StoreOutcome ProjectStore::remove(QUuid id) {
    // A folder that cannot go keeps its project, here and in the sync.
    if (const StoreOutcome check = removable(id); !check) return check;
    // The sync reads the folder's sidecar to find the records to delete, so it goes first.
    if (SyncQueue* queue = syncQueue()) queue->enqueueDelete(id);
    return forget(id, shownName(id));
}

ProjectResult ProjectStore::duplicate(CadrionProject source) {
    CadrionProject copy = source;
    copy.id = QUuid::createUuid();
    copy.name = firstGraphemes(source.name, kMaximumNameLength - 5) + QStringLiteral(" Copy");
    copy.created = CadrionProject::nowReferenceSeconds();
    const auto failed = [&](const QString& why) {
        return ProjectResult::failed(
            QStringLiteral("“%1” could not be duplicated: %2.").arg(source.name, why));
    };
    const auto json = copy.toJson();
    if (!json) return failed(QStringLiteral("it holds a value that cannot be written"));

    // Copied under a name nobody lists, given its own document there, and only then named: no listed
    // folder ever holds the source's document twice. The sidecar lists what was uploaded for the
    // source's record; the copy starts with none of it.
    leftovers_.waitForFinished(); // the staging folder is not taken for a leftover
    const Folder projects = Folder::open(projectsFolder_);
    const QString staging = files::stagingName();
    int error = projects.isOpen() ? projects.copyTree(QFileInfo(folder(source.id)).fileName(), projects,
                                                      staging, {kSyncSidecar, kDocumentFile})
                                  : projects.error();
    if (!error) error = projects.child(staging).write(kDocumentFile, *json);
    if (!error) error = projects.rename(staging, uuidString(copy.id));
    if (error) {
        projects.removeTree(staging);
        return failed(files::reason(error));
    }
    putInList(copy);
    requestUpload(copy.id);
    // The copied "thumb.jpg" is the same picture; the one in memory saves reading it.
    if (thumbnails_->contains(source.id)) thumbnails_->put(copy.id, thumbnails_->cached(source.id));
    return {copy, {}};
}

void ProjectStore::applyRemote(CadrionProject remote) {
    const CadrionProject p = normalised(std::move(remote));
    QList<CadrionProject> list = projects_;
    const auto it =
        std::find_if(list.begin(), list.end(), [&](const CadrionProject& e) { return e.id == p.id; });
    if (it != list.end()) {
        *it = p;
    } else {
        list.append(p);
        sortNewestFirst(list);
    }
    setProjects(std::move(list));
    // The sync may have written a new "thumb.jpg"; one that holds no picture leaves the old one shown.
    thumbnails_->reload(p.id);
}

void ProjectStore::applyRemoteDeletion(QUuid id) {
    forget(id, shownName(id));
}

// ---- importing
// ----------------------------------------------------------------------------------------------

QString ProjectStore::nextRecordingName() const {
    QSet<QString> taken;
    for (const CadrionProject& p : projects_)
        taken.insert(p.name);
    if (!taken.contains(kRecordingName)) return kRecordingName;
    for (int k = 2;; ++k) {
        const QString name = kRecordingName + u' ' + QString::number(k);
        if (!taken.contains(name)) return name;
    }
}

QFuture<ImportResult> ProjectStore::importRecording(const MovieSource& movie,
                                                    const std::optional<QString>& name, bool fromRecorder) {
    if (!loaded_) {
        // The next free name depends on every project, so the import waits for the list.
        auto later = std::make_shared<Completion<ImportResult>>(ImportResult::failed(
            QStringLiteral("The import of “%1” was interrupted.").arg(QFileInfo(movie.path).fileName())));
        whenLoaded(this, [this, later, movie, name, fromRecorder] {
            importRecording(movie, name, fromRecorder).then([later](const ImportResult& r) { later->finish(r); });
        });
        return later->future();
    }
    auto done = std::make_shared<Completion<ImportResult>>(ImportResult::failed(
        QStringLiteral("The import of “%1” was interrupted.").arg(QFileInfo(movie.path).fileName())));
    QFuture<ImportResult> result = done->future();

    CadrionProject project;
    // Chosen before any wait; a file's name is cut as a rename would cut it.
    project.name = name ? firstGraphemes(*name, kMaximumNameLength) : nextRecordingName();
    const QString recording = folder(project.id) + u'/' + CadrionProject::kRecordingFile;
    QtConcurrent::run([movie, recording] {
        return takeInMovie(movie, recording);
    }).then(this, [this, done, project, fromRecorder, movie](const MovieIntake& intake) mutable {
        if (!intake.ok()) {
            done->finish(ImportResult::failed(intake.failure));
            return;
        }
        fillImportedProject(project, intake, fromRecorder);
        // The upload is asked for only once the document is written: a project that is never listed is
        // never uploaded.
        drawThumbnail(project).then(this, [this, done, project, movie](bool) {
            // A folder without its document is never listed again: rather than leave the movie hidden in
            // it, the import gives the movie back and fails.
            if (!writeDocument(project).isEmpty()) {
                removeThumbnail(project.id);
                giveBack(movie, folder(project.id)).then([done](const ImportResult& failed) {
                    done->finish(failed);
                });
                return;
            }
            putInList(project);
            requestUpload(project.id);
            done->finish(ImportResult{project, {}});
        });
    });
    return result;
}

void ProjectStore::fillImportedProject(CadrionProject& project, const MovieIntake& intake,
                                       bool fromRecorder) {
    const double d = intake.duration;
    project.duration = d;
    project.trimEnd = d;
    project.clipList = QList<Clip>{
        Clip{QUuid::createUuid(), CadrionProject::kRecordingFile, 0, d, d, std::nullopt, std::nullopt}};

    const QStringList models = BezelInfo::models();
    if (!models.isEmpty() && !models.contains(project.device)) project.device = models.first();
    const QStringList colors = BezelInfo::colors(project.device);
    if (!colors.isEmpty() && !colors.contains(project.color)) project.color = colors.first();

    const QStringList& backgrounds = randomBackgrounds();
    if (!backgrounds.isEmpty())
        project.background =
            backgrounds.at(int(QRandomGenerator::global()->bounded(quint32(backgrounds.size()))));

    // The shape the viewer sees: a phone recording coded landscape and turned upright is portrait.
    const QSize shown = intake.displaySize;
    if (shown.width() > 0 && shown.height() > 0) {
        const double r = double(shown.width()) / shown.height();
        // A portrait phone screen recording made without the cable shows its own status bar.
        project.cleanStatusBar = r > 0.43 && r < 0.49 && !fromRecorder;
        project.landscape = r > 1;
    }
}

namespace {

struct PendingRun {
    PendingRecordings pending;
    QStringList queue;
    QStringList settled;
    PendingImportResult result;
    std::shared_ptr<Completion<PendingImportResult>> done =
        std::make_shared<Completion<PendingImportResult>>(PendingImportResult{});

    explicit PendingRun(const QString& temporaryFolder) : pending(Defaults::standard(), temporaryFolder) {}
};

// One import after the other, never two at once. A recording that fails stays in its folder and listed,
// to be repaired or tried again; one whose file is gone leaves the list.
void importNext(QPointer<ProjectStore> store, std::shared_ptr<PendingRun> run) {
    while (!run->queue.isEmpty()) {
        const QString name = run->queue.takeFirst();
        const QString path = run->pending.fileOf(name);
        if (path.isEmpty()) {
            run->settled.append(name);
            continue;
        }
        if (!store) break;
        store->importRecording(MovieSource::handedOver(path))
            .then(store, [store, run, name](const ImportResult& imported) {
                if (imported) {
                    run->result.last = imported.project;
                    run->settled.append(name);
                } else {
                    run->result.failures.append(imported.failure);
                }
                importNext(store, run);
            });
        return;
    }
    run->pending.settle(run->settled);
    run->done->finish(run->result);
}

// Where the one-time pass stands, in its own order (newest first, then by id): the last project it drew.
struct PassPosition {
    double created = 0;
    QString id;

    static QString key(const CadrionProject& p) {
        return QString::number(p.created, 'g', 17) + u' ' + uuidString(p.id);
    }
    static std::optional<PassPosition> parse(const std::optional<QString>& key) {
        if (!key) return std::nullopt;
        const QStringList parts = key->split(u' ');
        bool ok = false;
        const double created = parts.value(0).toDouble(&ok);
        if (parts.size() != 2 || !ok) return std::nullopt;
        return PassPosition{created, parts[1]};
    }
    // Whether the pass had come past this project.
    bool covers(const CadrionProject& p) const {
        return p.created > created || (p.created == created && uuidString(p.id) <= id);
    }
};

struct ThumbnailRun {
    QList<CadrionProject> queue;
    std::shared_ptr<VoidCompletion> done = std::make_shared<VoidCompletion>();
};

void refreshNext(ProjectStore* store, std::shared_ptr<ThumbnailRun> run) {
    Defaults& defaults = Defaults::standard();
    while (!run->queue.isEmpty()) {
        const CadrionProject p = run->queue.takeFirst();
        if (!QFileInfo::exists(store->folder(p.id) + u'/' + CadrionProject::kRecordingFile)) continue;
        store->refreshThumbnail(p).then(store, [store, run, p] {
            // Noted at once, so a pass cut short goes on from here at the next start.
            Defaults& d = Defaults::standard();
            d.set(ProjectStore::kKeepShapeResumeKey, PassPosition::key(p));
            d.sync();
            refreshNext(store, run);
        });
        return;
    }
    // Done once, whatever the single drawings gave.
    defaults.set(ProjectStore::kKeepShapeKey, true);
    defaults.remove(ProjectStore::kKeepShapeResumeKey);
    defaults.sync();
    run->done->finish();
}

} // namespace

QFuture<PendingImportResult> ProjectStore::importPendingRecordings(const QString& temporaryFolder) {
    auto run = std::make_shared<PendingRun>(temporaryFolder);
    run->queue = run->pending.names();
    QFuture<PendingImportResult> result = run->done->future();
    importNext(this, run);
    return result;
}

// ---- thumbnails
// -----------------------------------------------------------------------------------------------

QFuture<void> ProjectStore::refreshThumbnail(const CadrionProject& project) {
    const QUuid id = project.id;
    return drawThumbnail(project).then(this, [this, id](bool drawn) {
        if (drawn) requestUpload(id);
    });
}

QFuture<bool> ProjectStore::drawThumbnail(const CadrionProject& project) {
    const ThumbnailRenderer renderer = renderer_;
    if (!renderer) return QtFuture::makeReadyFuture(false);

    ThumbnailRequest request;
    request.project = project;
    request.project.deviceX.reset(); // the device centred, nothing zoomed
    request.project.deviceY.reset();
    request.project.zooms.clear();
    request.time = std::min(0.5 * request.project.editedDuration(), 0.6);
    request.size = size(project.aspect, kThumbnailLongSide);
    request.projectFolder = folder(project.id);

    // One drawing per project at a time, the newest request last, so "thumb.jpg" and the picture end with
    // the newest value whatever each drawing costs.
    QFuture<QImage> drawing = drawing_->run(project.id, [renderer, request, leftovers = leftovers_] {
        if (!mediaAreOwnFiles(request.project, request.projectFolder)) return QImage();
        const QImage image = renderer(request);
        if (image.isNull()) return image;
        QFuture<void>(leftovers).waitForFinished();
        QByteArray jpeg;
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter writer(&buffer, "jpg");
        writer.setQuality(85);
        // Into the project's own folder only, never through a link.
        if (writer.write(image.convertToFormat(QImage::Format_RGB32)))
            Folder::openNoLink(request.projectFolder).write(kThumbnailFile, jpeg);
        return ThumbnailCache::reduced(image);
    });
    const QUuid id = project.id;
    return drawing.then(this, [this, id](const QImage& picture) {
        if (picture.isNull()) return false;
        thumbnails_->put(id, picture);
        return true;
    });
}

QFuture<void> ProjectStore::regenerateThumbnailsIfNeeded() {
    if (Defaults::standard().boolValue(kKeepShapeKey) == true) return QtFuture::makeReadyFuture();
    if (!loaded_) {
        auto later = std::make_shared<VoidCompletion>();
        whenLoaded(this, [this, later] { regenerateThumbnailsIfNeeded().then([later] { later->finish(); }); });
        return later->future();
    }
    auto run = std::make_shared<ThumbnailRun>();
    // Projects added or removed meanwhile do not change the run; those an earlier run drew are left out.
    QList<CadrionProject> order = projects_;
    std::stable_sort(order.begin(), order.end(), [](const CadrionProject& a, const CadrionProject& b) {
        return a.created != b.created ? a.created > b.created : uuidString(a.id) < uuidString(b.id);
    });
    const std::optional<PassPosition> reached =
        PassPosition::parse(Defaults::standard().stringValue(kKeepShapeResumeKey));
    for (const CadrionProject& p : std::as_const(order))
        if (!reached || !reached->covers(p)) run->queue.append(p);
    QFuture<void> result = run->done->future();
    refreshNext(this, run);
    return result;
}

void ProjectStore::mediaArrived(QUuid id) {
    mediaArrivals_[id] += 1;
    emit mediaArrivalsChanged();
    if (const auto p = project(id)) refreshThumbnail(*p);
}

} // namespace brisma
