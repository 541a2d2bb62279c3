/*
 * Turns bursts of folder changes into one comparison of device lists. Each change restarts a short
 * timer; when it runs out, devices are discovered again and the callback runs only if the list
 * differs.
 */
#include "capture-helper/DeviceWatcher.h"

#include <QDir>
#include <QFileInfo>

namespace brisma::capture {

DeviceWatcher::DeviceWatcher(std::function<void()> changed, QObject* parent)
    : QObject(parent), changed_(std::move(changed)), known_(discoverDevices()) {
    // udev adds a node and then its links and permissions; one short pause takes them together.
    settle_.setSingleShot(true);
    // Counted from the latest change, since starting a running timer restarts it.
    settle_.setInterval(50);
    connect(&settle_, &QTimer::timeout, this, &DeviceWatcher::rescan);
    connect(&watcher_, &QFileSystemWatcher::directoryChanged, &settle_, qOverload<>(&QTimer::start));
    watchFolders();
}

void DeviceWatcher::watchFolders() {
    QStringList folders{"/dev", "/dev/v4l/by-id"};
    const QByteArray plug = qgetenv(simulatedPlugVariable);
    if (!plug.isEmpty()) folders << QFileInfo(QString::fromLocal8Bit(plug)).absolutePath();
    for (const QString& folder : folders) {
        if (QFileInfo(folder).isDir() && !watcher_.directories().contains(folder)) watcher_.addPath(folder);
    }
}

void DeviceWatcher::rescan() {
    // The by-id folder may not have existed earlier, so each scan tries again to watch it.
    watchFolders();
    std::vector<CaptureDevice> devices = discoverDevices();
    if (devices == known_) return;
    known_ = std::move(devices);
    changed_();
}

} // namespace brisma::capture
