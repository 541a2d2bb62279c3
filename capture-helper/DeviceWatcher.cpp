#include "capture-helper/DeviceWatcher.h"

#include <QDir>
#include <QFileInfo>

namespace brisma::capture {

DeviceWatcher::DeviceWatcher(std::function<void()> changed, QObject* parent)
    : QObject(parent), m_changed(std::move(changed)), m_known(discoverDevices()) {
    // udev adds a node and then its links and permissions; one short pause takes them together.
    m_settle.setSingleShot(true);
    m_settle.setInterval(50);
    connect(&m_settle, &QTimer::timeout, this, &DeviceWatcher::rescan);
    connect(&m_watcher, &QFileSystemWatcher::directoryChanged, &m_settle, qOverload<>(&QTimer::start));
    watchFolders();
}

void DeviceWatcher::watchFolders() {
    QStringList folders{"/dev", "/dev/v4l/by-id"};
    const QByteArray plug = qgetenv(simulatedPlugVariable);
    if (!plug.isEmpty()) folders << QFileInfo(QString::fromLocal8Bit(plug)).absolutePath();
    for (const QString& folder : folders) {
        if (QFileInfo(folder).isDir() && !m_watcher.directories().contains(folder)) m_watcher.addPath(folder);
    }
}

void DeviceWatcher::rescan() {
    watchFolders();
    std::vector<CaptureDevice> devices = discoverDevices();
    if (devices == m_known) return;
    m_known = std::move(devices);
    m_changed();
}

} // namespace brisma::capture
