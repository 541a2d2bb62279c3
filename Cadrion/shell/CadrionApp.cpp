#include "Cadrion/shell/CadrionApp.h"

#include "Cadrion/engine/Composer.h"
#include "Cadrion/engine/ProjectFiles.h"
#include "Cadrion/engine/ProjectThumbnails.h"
#include "Cadrion/kit/AppSettings.h"
#include "Cadrion/shell/MainWindow.h"
#include "Cadrion/shell/RecordingMonitor.h"
#include "Cadrion/store/ProjectStore.h"

namespace brisma {

void CadrionApp::installThumbnailRenderer() {
    ProjectStore::setThumbnailRenderer([](const ThumbnailRequest& request) {
        return ProjectThumbnails::draw(request.project, request.time, request.size, request.projectFolder);
    });
}

void CadrionApp::useProjectsOf(const ProjectStore& store) {
    ProjectFiles::setProjectsFolder(store.projectsFolder());
    Composer::shared().setProjectsFolder(store.projectsFolder());
}

CadrionApp::CadrionApp() {
    installThumbnailRenderer();
    store_ = std::make_unique<ProjectStore>();
    useProjectsOf(*store_);
    // The monitor imports finished broadcast recordings into the application's one store.
    monitor_ = std::make_unique<RecordingMonitor>();
    monitor_->setStore(store_.get());
    AppSettings::shared().installOnApplication();
    window_ = std::make_unique<MainWindow>(*store_);
}

CadrionApp::~CadrionApp() {
    // The window's editor hands over to a store that still exists.
    window_.reset();
    ProjectStore::setThumbnailRenderer(nullptr);
}

} // namespace brisma
