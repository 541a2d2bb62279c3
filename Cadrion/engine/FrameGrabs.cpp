/*
 * Pulls single still pictures out of a project's media files. The main and cover lookups each turn
 * a timeline time into a file name and a media time, then share one helper that opens the movie
 * and decodes the frame. A missing clip, file, video track or picture ends in an empty optional,
 * and the async forms run the same lookups on a pool thread.
 */
#include "Cadrion/engine/FrameGrabs.h"

#include "Cadrion/engine/ProjectFiles.h"
#include "Cadrion/media/ImageGenerator.h"
#include "Cadrion/model/CadrionProject.h"

#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>

namespace brisma {

namespace {

const MediaTime kLaterFrames = MediaTime(180, 600); // 0.3 s

std::optional<QImage> grab(const std::optional<QString>& path, const MediaTime& time, bool exactBefore) {
    // The path is empty when ProjectFiles::path refuses the file name, so a refused name ends here
    // before the disk is touched.
    if (!path || !QFileInfo::exists(*path) || !time.isValid()) return std::nullopt;
    AssetPtr asset = Asset::load(*path);
    if (!asset || !asset->hasVideo()) return std::nullopt;
    ImageGenerator generator(asset);
    generator.appliesPreferredTrackTransform = true;
    // With zero tolerance before, no frame earlier than the asked time is accepted; cover grabs
    // leave the generator's own setting.
    if (exactBefore) generator.requestedTimeToleranceBefore = MediaTime::zero();
    generator.requestedTimeToleranceAfter = kLaterFrames;
    ImageGenerator::Result result = generator.imageAt(time);
    if (result.image.isNull()) return std::nullopt;
    return result.image;
}

QString folderFor(const CadrionProject& project, const QString& folder) {
    return folder.isEmpty() ? ProjectFiles::folderOf(project) : folder;
}

} // namespace

std::optional<MediaTime> FrameGrabs::mainFrameTime(const CadrionProject& project, double time) {
    const std::optional<SourceTime> at = project.sourceTime(time);
    if (!at) return std::nullopt;
    // The max matters for clips shorter than 0.05 s: used from 2.0 to 2.03, the end gives 1.98, so
    // the limit becomes 2.0. Used up to 10.0, a time of 9.99 becomes 9.95.
    const double latest = std::max(at->clip.usedStart(), at->clip.usedEnd() - 0.05);
    return MediaTime::fromSeconds(std::min(at->time, latest));
}

std::optional<QImage> FrameGrabs::mainFrame(const CadrionProject& project, double time,
                                            const QString& folder) {
    const std::optional<SourceTime> at = project.sourceTime(time);
    const std::optional<MediaTime> when = mainFrameTime(project, time);
    if (!at || !when) return std::nullopt;
    return grab(ProjectFiles::path(folderFor(project, folder), at->clip.file), *when, true);
}

std::optional<QImage> FrameGrabs::coverFrame(const CadrionProject& project, double time,
                                             const QString& folder) {
    const std::optional<QString> name = project.activeCoverVideo();
    if (!name) return std::nullopt;
    return grab(ProjectFiles::path(folderFor(project, folder), *name),
                MediaTime::fromSeconds(std::max(time, 0.0)), false);
}

QFuture<std::optional<QImage>> FrameGrabs::mainFrameAsync(const CadrionProject& project, double time,
                                                          const QString& folder) {
    // Captured by value, since the caller's project and folder may be gone before the task runs.
    return QtConcurrent::run([project, time, folder] { return mainFrame(project, time, folder); });
}

QFuture<std::optional<QImage>> FrameGrabs::coverFrameAsync(const CadrionProject& project, double time,
                                                           const QString& folder) {
    return QtConcurrent::run([project, time, folder] { return coverFrame(project, time, folder); });
}

} // namespace brisma
