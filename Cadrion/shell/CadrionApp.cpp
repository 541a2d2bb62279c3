#include "Cadrion/shell/CadrionApp.h"

#include "Cadrion/kit/AppSettings.h"
#include "Cadrion/kit/TipsStore.h"
#include "Cadrion/shell/MainWindow.h"
#include "Cadrion/shell/RecordingMonitor.h"
#include "Cadrion/store/EngineThumbnails.h"
#include "Cadrion/store/ProjectStore.h"

namespace brisma {

CadrionApp::CadrionApp() {
    // Tips appear as soon as they are eligible; a store that cannot be prepared is no reason not to start.
    TipsStore::configure({TipsStore::DisplayFrequency::Immediate, QString()});
    store_ = std::make_unique<ProjectStore>();
    // Thumbnails are drawn by the engine, which reads project media from this store's folder.
    installEngineThumbnails(*store_);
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
