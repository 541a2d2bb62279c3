#include "Cadrion/store/PendingRecordings.h"

#include "Cadrion/model/Defaults.h"
#include "Cadrion/store/FileTools.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

namespace brisma {

PendingRecordings::PendingRecordings(Defaults& defaults, const QString& temporaryFolder)
    : defaults_(defaults), folder_((temporaryFolder.isEmpty() ? QDir::tempPath() : temporaryFolder) +
                                     QStringLiteral("/Recordings")) {}

QStringList PendingRecordings::names() const {
    defaults_.sync(); // another process writes the list
    return defaults_.stringListValue(kKey).value_or(QStringList()).mid(0, kMaximumNames);
}

QString PendingRecordings::fileOf(const QString& name) const {
    const QString path = files::childPath(folder_, name);
    if (path.isEmpty()) return {};
    // A recording the producer left is a file of its own: a link could name any file, and a pipe or a
    // device would hold the import up for ever.
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isFile()) return {};
    return path;
}

void PendingRecordings::settle(const QStringList& names) {
    if (names.isEmpty()) return;
    defaults_.sync();
    const std::optional<QStringList> listed = defaults_.stringListValue(kKey);
    if (!listed) return;
    // Each settled name takes one listed entry of its name with it, the first.
    QHash<QString, int> settling;
    for (const QString& name : names)
        ++settling[name];
    QStringList rest;
    for (const QString& name : *listed) {
        const auto it = settling.find(name);
        if (it != settling.end() && *it > 0)
            --*it;
        else
            rest.append(name);
    }
    if (rest.size() == listed->size()) return;
    if (rest.isEmpty())
        defaults_.remove(kKey);
    else
        defaults_.set(kKey, rest);
    defaults_.sync();
}

} // namespace brisma
