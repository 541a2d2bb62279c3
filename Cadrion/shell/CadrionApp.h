#pragma once

#include <QObject>
#include <memory>

namespace brisma {

class MainWindow;
class ProjectStore;
class RecordingMonitor;

// The application and its start-up wiring, in one place: it makes, in this order, the project store (which
// reads every project in the background) with the engine's thumbnails, the recording monitor, hands the store to the recorder,
// registers the recording sheet and the editor with the window, applies the shared appearance settings,
// then makes the window and attaches the sync to the store (started when the window's content appears). It owns them for the life of the process.
class CadrionApp : public QObject {
    Q_OBJECT
public:
    CadrionApp();
    ~CadrionApp() override;

    ProjectStore& store() const { return *store_; }
    MainWindow& window() const { return *window_; }
    RecordingMonitor& monitor() const { return *monitor_; }

private:
    std::unique_ptr<ProjectStore> store_;
    std::unique_ptr<RecordingMonitor> monitor_;
    std::unique_ptr<MainWindow> window_;
};

} // namespace brisma
