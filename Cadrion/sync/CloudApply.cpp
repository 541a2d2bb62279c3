// Turning fetched records into files of the project folders and changes of the store. Every file name
// taken from a record is joined to the project folder only when it is one plain path component.
#include "Cadrion/store/FileTools.h"
#include "Cadrion/sync/CloudSync.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace brisma {

using namespace sync;

namespace {

// The downloaded file of an asset field, or an empty string.
QString downloaded(const Record& record, const QString& key) {
    const auto asset = record.asset(key);
    return asset && asset->hasFile() ? asset->filePath : QString();
}

// Copies the download to `name` in the folder unless a file of that name is there; a name that is not
// a plain file name is never joined.
void copyInUnlessPresent(const QString& download, const QString& folder, const QString& name) {
    const QString target = files::childPath(folder, name);
    if (download.isEmpty() || target.isEmpty() || QFileInfo::exists(target)) return;
    files::copyFile(download, target);
}

} // namespace

// The thumbnail always takes the server's picture; it is small, so it is replaced in one atomic write.
// A download far larger than any thumbnail is not one and is left out.
void CloudSync::replaceThumbnail(const QString& download, const QString& folder) {
    if (download.isEmpty()) return;
    QFile file(download);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kThumbnailLimit) return;
    files::writeAtomically(folder + QStringLiteral("/thumb.jpg"), file.read(kThumbnailLimit));
}

void CloudSync::applyFetchedProject(const Record& record) {
    const auto uuid = RecordNames::projectID(record.id().recordName);
    if (!uuid || projectsFolder_.isEmpty()) return;
    const auto json = record.bytes(QStringLiteral("json"));
    if (!json) return;
    const auto project = CadrionProject::fromJson(*json);
    if (!project) return; // nothing partial for a document that does not decode

    const QString folder = projectFolder(*uuid);
    QDir().mkpath(folder);
    copyInUnlessPresent(downloaded(record, QStringLiteral("video")), folder, CadrionProject::kRecordingFile);
    replaceThumbnail(downloaded(record, QStringLiteral("thumb")), folder);
    if (const auto name = record.string(QStringLiteral("backgroundName")))
        copyInUnlessPresent(downloaded(record, QStringLiteral("background")), folder, *name);
    // Without its recording the project is not shown yet; a later record of it finds the recording here.
    if (!QFileInfo::exists(folder + u'/' + CadrionProject::kRecordingFile)) return;

    files::writeAtomically(folder + QStringLiteral("/project.json"), *json);
    rememberSystemFields(record);
    if (store_) {
        store_->removeDownloading(*uuid);
        store_->applyRemote(*project);
    }
    restoredProjectArrived(*uuid);
}

void CloudSync::applyFetchedMedia(const Record& record) {
    const auto media = parseMediaRecordName(record.id());
    if (!media || projectsFolder_.isEmpty()) return;
    const auto& [uuid, name] = *media;
    const QString download = downloaded(record, QStringLiteral("file"));
    if (download.isEmpty() || files::childPath(projectFolder(uuid), name).isEmpty()) return;

    const QString folder = projectFolder(uuid);
    QDir().mkpath(folder);
    copyInUnlessPresent(download, folder, name);
    Sidecar sidecar = loadSidecar(uuid);
    QStringList known = sidecar.media.value_or(QStringList());
    if (!known.contains(name)) known.append(name);
    std::sort(known.begin(), known.end());
    sidecar.media = known;
    writeSidecar(sidecar, uuid);
    if (store_) store_->mediaArrived(uuid);
}

void CloudSync::applyDeletedMedia(const RecordID& id) {
    const auto media = parseMediaRecordName(id);
    if (!media || projectsFolder_.isEmpty()) return;
    const auto& [uuid, name] = *media;
    Sidecar sidecar = loadSidecar(uuid);
    if (sidecar.media) {
        sidecar.media->removeAll(name);
        writeSidecar(sidecar, uuid);
    }
    if (store_)
        if (const auto project = store_->project(uuid); project && project->mediaFiles().contains(name)) return;
    const QString file = files::childPath(projectFolder(uuid), name);
    if (!file.isEmpty()) QFile::remove(file);
}

} // namespace brisma
