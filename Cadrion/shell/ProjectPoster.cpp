/*
 * Draws a single still of a project without a player. A moment on the edited timeline is mapped to
 * a clip and a time in its source file, the frame there is read from the project's folder, and the
 * shared composer places it on the canvas together with the cover frame, if there is one. Failing
 * to get the main frame gives a null image.
 */
#include "Cadrion/shell/ProjectPoster.h"

#include "Cadrion/engine/Composer.h"
#include "Cadrion/media/Asset.h"
#include "Cadrion/media/ImageGenerator.h"
#include "Cadrion/model/CadrionProject.h"
#include "Cadrion/picture/Picture.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cmath>

namespace brisma {

namespace {

// A file of the project's folder; nothing for a name that is not one plain path component.
std::optional<QString> folderFile(const QString& folder, const QString& name) {
    // Names come from the project's data, so separators of both kinds and the two dot names are
    // refused; a joined path could otherwise lead out of the folder.
    if (name.isEmpty() || name == u"." || name == u".." || name.contains(u'/') || name.contains(u'\\'))
        return std::nullopt;
    return QDir(folder).filePath(name);
}

std::optional<QImage> frameOf(const QString& path, double seconds, double lateTolerance) {
    const AssetPtr asset = Asset::load(path);
    if (!asset) return std::nullopt;
    ImageGenerator generator(asset);
    generator.appliesPreferredTrackTransform = true;
    // The tolerances are one-sided: no frame from before the requested time is asked for, while
    // one up to lateTolerance seconds after it will do.
    generator.requestedTimeToleranceBefore = MediaTime::zero();
    generator.requestedTimeToleranceAfter = MediaTime::fromSeconds(lateTolerance);
    ImageGenerator::Result result = generator.imageAt(MediaTime::fromSeconds(std::max(seconds, 0.0)));
    if (result.image.isNull()) return std::nullopt;
    return result.image;
}

} // namespace

double ProjectPoster::posterTime(const CadrionProject& project) {
    // Half the edited length, but at most 0.6 seconds: a 0.8 second project gives 0.4, a 10 second
    // one gives 0.6.
    return std::min(0.5 * project.editedDuration(), 0.6);
}

QImage ProjectPoster::draw(const CadrionProject& project, double time, QSize size, const QString& folder) {
    if (size.isEmpty()) return {};
    const std::optional<SourceTime> source = project.sourceTime(time);
    if (!source) return {};
    const std::optional<QString> recording = folderFile(folder, source->clip.file);
    if (!recording) return {};
    // Never past the clip's end, so a poster never shows the next clip's picture.
    const double end = std::max(source->clip.usedStart(), source->clip.usedEnd() - 0.05);
    const double at = std::clamp(source->time, source->clip.usedStart(), end);
    const std::optional<QImage> main = frameOf(*recording, at, 0.3);
    if (!main) return {};

    // The cover is optional: with no name, a refused name or an unreadable frame it stays empty
    // and the poster is drawn without it. It is read at the timeline's time, not at the clip's
    // source time.
    std::optional<Picture> cover;
    if (const std::optional<QString> name = project.activeCoverVideo())
        if (const std::optional<QString> path = folderFile(folder, *name))
            if (const std::optional<QImage> frame = frameOf(*path, std::max(time, 0.0), 0.3))
                cover = Picture::fromImage(*frame);

    Composer& composer = Composer::shared();
    const Picture picture =
        composer.composite(project, time, size, Picture::fromImage(*main), cover, std::nullopt);
    return picture.toImage(QRect(QPoint(0, 0), size), false, composer.context);
}

} // namespace brisma
