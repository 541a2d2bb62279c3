/*
 * Tries to open each video node in turn; the first that opens, or fails for any reason but
 * permission, settles the answer as granted.
 */
#include "Cadrion/recorder/CameraAccess.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace brisma {

CameraAccess cameraAccess(const QString& deviceFolder) {
    // Device nodes are not regular files, so QDir::System is what brings them into the list.
    const QStringList nodes =
        QDir(deviceFolder)
            .entryList({QStringLiteral("video*")}, QDir::System | QDir::Files | QDir::NoDotAndDotDot);
    bool refused = false;
    for (const QString& name : nodes) {
        const QByteArray path = QFile::encodeName(deviceFolder + QLatin1Char('/') + name);
        // O_RDWR asks for both rights, so a node that may only be read counts as refused.
        const int fd = ::open(path.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            ::close(fd);
            return CameraAccess::granted;
        }
        if (errno == EACCES || errno == EPERM)
            refused = true;
        else
            return CameraAccess::granted; // busy or gone: a reason of its own, shown when it is selected
    }
    return refused ? CameraAccess::denied : CameraAccess::granted;
}

} // namespace brisma
