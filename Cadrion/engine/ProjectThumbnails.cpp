/*
 * Turns a project and a moment into an image: the recording's frame is fetched first, since
 * without it nothing can be drawn, then the cover, and the shared Composer lays them out before
 * the result is rendered.
 */
#include "Cadrion/engine/ProjectThumbnails.h"

#include "Cadrion/engine/Composer.h"
#include "Cadrion/engine/FrameGrabs.h"
#include "Cadrion/model/CadrionProject.h"

namespace brisma {

QImage ProjectThumbnails::draw(const CadrionProject& project, double time, QSize size,
                               const QString& folder) {
    if (size.isEmpty()) return {};
    const std::optional<QImage> main = FrameGrabs::mainFrame(project, time, folder);
    if (!main) return {};
    std::optional<Picture> cover;
    // A missing cover is no failure: the composition goes on without it.
    if (const std::optional<QImage> frame = FrameGrabs::coverFrame(project, time, folder))
        cover = Picture::fromImage(*frame);
    Composer& composer = Composer::shared();
    const Picture picture =
        composer.composite(project, time, size, Picture::fromImage(*main), cover, std::nullopt);
    QImage image = picture.toImage(QRect(QPoint(0, 0), size), false, composer.context);
    if (image.isNull()) return {};
    return image;
}

} // namespace brisma
