#include "Cadrion/store/PendingRecordings.h"

#include "Cadrion/model/Defaults.h"
#include "Cadrion/store/FileTools.h"

#include <QDir>
#include <QFileInfo>

namespace brisma {

QList<TemporaryFile> takePendingRecordings(Defaults& defaults, const QString& temporaryFolder) {
    static const QString key = QStringLiteral("pendingRecordings");
    const QStringList names = defaults.stringListValue(key).value_or(QStringList());
    defaults.remove(key);
    const QString folder =
        (temporaryFolder.isEmpty() ? QDir::tempPath() : temporaryFolder) + QStringLiteral("/Recordings");
    QDir().mkpath(folder);
    QList<TemporaryFile> files;
    for (const QString& name : names) {
        const QString path = files::childPath(folder, name);
        if (!path.isEmpty() && QFileInfo(path).isFile()) files.append(TemporaryFile{path});
    }
    return files;
}

QList<TemporaryFile> takePendingRecordings() {
    return takePendingRecordings(Defaults::standard());
}

} // namespace brisma
