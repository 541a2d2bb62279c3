#include "Cadrion/model/AtomicWrite.h"

#include <QSaveFile>
#include <unistd.h>

namespace brisma::files {

bool writeAtomically(const QString& path, const QByteArray& data) {
    QSaveFile file(path);
    // Unbuffered: a buffered write that the disk cuts short (full, or over a size limit) is still
    // committed by QSaveFile, replacing the old file with a truncated one. Written directly, the short
    // count shows and the old file stays.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return false;
    if (file.write(data) != data.size() || ::fsync(file.handle()) != 0) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

} // namespace brisma::files
