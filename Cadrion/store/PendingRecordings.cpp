#include "Cadrion/store/PendingRecordings.h"

#include "Cadrion/model/Defaults.h"
#include "Cadrion/store/FileTools.h"

#include <QDir>
#include <QFileInfo>

namespace brisma {

PendingRecordings::PendingRecordings(Defaults& defaults, const QString& temporaryFolder)
    : m_defaults(defaults), m_folder((temporaryFolder.isEmpty() ? QDir::tempPath() : temporaryFolder) +
                                     QStringLiteral("/Recordings")) {}

QStringList PendingRecordings::names() const {
    m_defaults.sync(); // another process writes the list
    return m_defaults.stringListValue(kKey).value_or(QStringList());
}

QString PendingRecordings::fileOf(const QString& name) const {
    const QString path = files::childPath(m_folder, name);
    if (path.isEmpty() || !QFileInfo(path).isFile()) return {};
    return path;
}

void PendingRecordings::settle(const QStringList& names) {
    if (names.isEmpty()) return;
    m_defaults.sync();
    const std::optional<QStringList> listed = m_defaults.stringListValue(kKey);
    if (!listed) return;
    QStringList rest = *listed;
    for (const QString& name : names)
        rest.removeOne(name);
    if (rest == *listed) return;
    if (rest.isEmpty())
        m_defaults.remove(kKey);
    else
        m_defaults.set(kKey, rest);
    m_defaults.sync();
}

} // namespace brisma
