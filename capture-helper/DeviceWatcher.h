#pragma once

#include "capture-helper/DeviceDiscovery.h"

#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>
#include <functional>
#include <vector>

namespace brisma::capture {

// Sees capture devices come and go: device nodes appearing in /dev (inotify), and the simulated phone's
// plug file. Calls changed on the main thread when the list of devices differs from the last one seen.
class DeviceWatcher : public QObject {
    Q_OBJECT
public:
    explicit DeviceWatcher(std::function<void()> changed, QObject* parent = nullptr);

private:
    void rescan();
    void watchFolders();

    std::function<void()> changed_;
    QFileSystemWatcher watcher_;
    QTimer settle_;
    std::vector<CaptureDevice> known_;
};

} // namespace brisma::capture
