#pragma once

#include <QObject>
#include <memory>

namespace brisma {

class MainWindow;
class ProjectStore;
class RecordingMonitor;

// The application: it makes, in this order, the project store (which loads every project), the recording
// monitor, the shared appearance settings applied to the application, then the window. It owns them for the
// life of the process.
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
