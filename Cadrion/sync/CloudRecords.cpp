// The records of a project and its sidecar. Every file name taken from a record name, a project document
// or a sidecar is joined to the project folder only when it is one plain path component.
#include "Cadrion/store/FileTools.h"
#include "Cadrion/sync/CloudSync.h"

#include <QDir>
#include <QFileInfo>

namespace brisma {

using namespace sync;

namespace {

// The file of that name in the folder, when the name is a plain file name and the file exists.
QString existingFile(const QString& folder, const QString& name) {
    const QString path = files::childPath(folder, name);
    return (!path.isEmpty() && QFileInfo(path).isFile()) ? path : QString();
}

} // namespace

QString CloudSync::projectFolder(const QUuid& project) const {
    if (projectsFolder_.isEmpty() || project.isNull()) return {};
    return projectsFolder_ + QLatin1Char('/') + RecordNames::uuidString(project);
}

PendingRecordZoneChange CloudSync::mediaRecordID(const QUuid& project, const QString& fileName,
                                                 PendingRecordZoneChange::Kind kind) {
    return {kind, recordID(RecordNames::media(project, fileName))};
}

std::optional<std::pair<QUuid, QString>> CloudSync::parseMediaRecordName(const RecordID& id) {
    return RecordNames::parseMedia(id.recordName);
}

Sidecar CloudSync::loadSidecar(const QUuid& project) const {
    const QString folder = projectFolder(project);
    return folder.isEmpty() ? Sidecar{} : Sidecar::load(folder);
}

void CloudSync::writeSidecar(const Sidecar& sidecar, const QUuid& project) const {
    const QString folder = projectFolder(project);
    if (!folder.isEmpty()) sidecar.write(folder);
}

std::optional<Record> CloudSync::buildRecord(const RecordID& id) {
    if (auto media = parseMediaRecordName(id)) {
        const QString file = existingFile(projectFolder(media->first), media->second);
        if (file.isEmpty()) return std::nullopt;
        Record record(RecordNames::kMedia, id);
        record.set("project", RecordNames::uuidString(media->first));
        record.set("name", media->second);
        record.set("file", Asset(file));
        return record;
    }
    const auto uuid = RecordNames::projectID(id.recordName);
    if (!uuid || !store_) return std::nullopt;
    const auto project = store_->project(*uuid);
    if (!project) return std::nullopt;
    const auto json = project->toJson();
    if (!json) return std::nullopt;

    const QString folder = projectFolder(*uuid);
    const Sidecar sidecar = loadSidecar(*uuid);
    std::optional<Record> rebuilt;
    if (sidecar.systemFields) rebuilt = Record::fromSystemFields(*sidecar.systemFields);
    if (rebuilt && (rebuilt->recordType() != RecordNames::kProject || rebuilt->id() != id)) rebuilt.reset();
    const bool anew = !rebuilt;
    Record record = anew ? Record(RecordNames::kProject, id) : *rebuilt;
    record.set("json", *json);
    if (anew) {
        // Only a file that is there can be sent; a project without its recording goes without it.
        const QString video = existingFile(folder, CadrionProject::kRecordingFile);
        if (!video.isEmpty()) record.set("video", Asset(video));
    }
    if (const QString thumb = existingFile(folder, QStringLiteral("thumb.jpg")); !thumb.isEmpty())
        record.set("thumb", Asset(thumb));
    if (const auto photo = project->backgroundImageFile()) {
        const bool changed = anew || !sidecar.uploadedBackground || *sidecar.uploadedBackground != *photo;
        const QString file = existingFile(folder, *photo);
        // The sidecar learns of the photo only from the server's confirmation (rememberSystemFields), so
        // a save that never arrived is tried again.
        if (changed && !file.isEmpty()) {
            record.set("background", Asset(file));
            record.set("backgroundName", *photo);
        }
    }
    return record;
}

void CloudSync::rememberSystemFields(const Record& record) {
    const auto uuid = RecordNames::projectID(record.id().recordName);
    if (!uuid) return;
    const QString folder = projectFolder(*uuid);
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) return;
    Sidecar sidecar = loadSidecar(*uuid);
    sidecar.systemFields = record.encodeSystemFields();
    if (const auto name = record.string("backgroundName")) sidecar.uploadedBackground = *name;
    writeSidecar(sidecar, *uuid);
}

} // namespace brisma
