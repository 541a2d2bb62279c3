/*
 * Chooses the moment and canvas size of the still and leaves the drawing to ProjectThumbnails: a
 * 10-second project is drawn at 1 second, a 1.2-second one at 0.6.
 */
#include "Cadrion/timeline/ExportPoster.h"

#include "Cadrion/engine/ProjectThumbnails.h"
#include "Cadrion/model/CadrionProject.h"

namespace brisma {

QSize ExportPoster::size(CanvasAspect aspect) {
    return brisma::size(aspect, kLongSide);
}

QImage ExportPoster::make(const CadrionProject& project) {
    return ProjectThumbnails::draw(project, time(project.editedDuration()), size(project.aspect), {});
}

} // namespace brisma
