#include "Cadrion/shell/CadrionApp.h"

#include "Cadrion/editor/EditorView.h"
#include "Cadrion/kit/AppSettings.h"
#include "Cadrion/kit/TipsStore.h"
#include "Cadrion/recorder/IPhoneRecorder.h"
#include "Cadrion/recorder/IPhoneRecorderView.h"
#include "Cadrion/shell/DetailColumn.h"
#include "Cadrion/shell/IPhoneRecorderOpener.h"
#include "Cadrion/shell/MacRootView.h"
#include "Cadrion/shell/MainWindow.h"
#include "Cadrion/shell/RecordingMonitor.h"
#include "Cadrion/store/EngineThumbnails.h"
#include "Cadrion/store/ProjectStore.h"
#include "Cadrion/sync/CloudSync.h"
#include "Cadrion/updates/MacUpdateRoot.h"
#include "Cadrion/updates/MacUpdates.h"

namespace brisma {

CadrionApp::CadrionApp() {
    // Tips appear as soon as they are eligible; a store that cannot be prepared is no reason not to start.
    TipsStore::configure({TipsStore::DisplayFrequency::Immediate, QString()});
    // Thousands of projects must not hold the window back: the documents are read on worker threads.
    store_ = std::make_unique<ProjectStore>(ProjectStore::Locations::standard(),
                                            ProjectStore::Loading::inBackground);
    // Thumbnails are drawn by the engine, which reads project media from this store's folder.
    installEngineThumbnails(*store_);
    // The monitor imports finished broadcast recordings into the application's one store.
    monitor_ = std::make_unique<RecordingMonitor>();
    monitor_->setStore(store_.get());
    // The recorder saves into the same store; the updater must not interrupt a recording.
    IPhoneRecorder& recorder = IPhoneRecorder::shared();
    recorder.setStore(store_.get());
    connect(&recorder, &IPhoneRecorder::stageChanged, this, [&recorder] {
        const IPhoneRecorder::Kind kind = recorder.stage().kind;
        MacUpdates::shared().setRecorderBusy(kind == IPhoneRecorder::Kind::recording ||
                                             kind == IPhoneRecorder::Kind::saving);
    });
    // The window presents the recording sheet whenever the recorder is asked for, and the selected
    // recording with the editor's model and menu commands behind it.
    IPhoneRecorderOpener::setSheetFactory(
        [](QWidget* parent) -> QDialog* { return new IPhoneRecorderView(IPhoneRecorder::shared(), parent); });
    DetailColumn::setEditorFactory(makeEditorView);
    AppSettings::shared().installOnApplication();
    window_ = std::make_unique<MainWindow>(*store_);
    window_->rootView()->follow(*monitor_);
    // The sync mirrors this store; it starts once the window's content is on screen, not behind the
    // update screen, and once the store's projects are read, since it compares them with the server's.
    CloudSync& sync = CloudSync::shared();
    sync.attach(store_.get());
    connect(window_->updateRoot(), &MacUpdateRoot::contentAppeared, this,
            [this, &sync] { store_->whenLoaded(this, [&sync] { sync.start(); }); });
}

CadrionApp::~CadrionApp() {
    // The window's editor hands over to a store that still exists.
    window_.reset();
    CloudSync::shared().stop();
    CloudSync::shared().attach(nullptr);
    IPhoneRecorder::shared().setStore(nullptr);
}

} // namespace brisma
