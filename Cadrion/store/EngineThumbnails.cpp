/*
 * Sets the engine's projects folder before giving the store its renderer, which captures nothing:
 * each request carries its own project, time, size and folder.
 */
#include "Cadrion/store/EngineThumbnails.h"

#include "Cadrion/engine/ProjectFiles.h"
#include "Cadrion/engine/ProjectThumbnails.h"
#include "Cadrion/store/ProjectStore.h"

namespace brisma {

void installEngineThumbnails(ProjectStore& store) {
    ProjectFiles::setProjectsFolder(store.projectsFolder());
    store.setThumbnailRenderer([](const ThumbnailRequest& request) {
        return ProjectThumbnails::draw(request.project, request.time, request.size, request.projectFolder);
    });
}

} // namespace brisma
