#include "Cadrion/shell/CadrionApp.h"

#include "Cadrion/engine/Composer.h"
#include "Cadrion/kit/AppSettings.h"
#include "Cadrion/shell/MainWindow.h"
#include "Cadrion/shell/ProjectPoster.h"
#include "Cadrion/shell/RecordingMonitor.h"
#include "Cadrion/store/ProjectStore.h"

namespace brisma {

void CadrionApp::installThumbnailRenderer() {
    ProjectStore::setThumbnailRenderer([](const ThumbnailRequest& request) {
        return ProjectPoster::draw(request.project, request.time, request.size, request.projectFolder);
    });
}

CadrionApp::CadrionApp() {
    installThumbnailRenderer();
    store_ = std::make_unique<ProjectStore>();
    // Background photos of the user's ("image:" backgrounds) are read from the store's folders.
    Composer::shared().setProjectsFolder(store_->projectsFolder());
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
