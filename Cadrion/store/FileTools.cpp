#include "Cadrion/store/FileTools.h"

#include "Cadrion/model/Identifiers.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <unistd.h>

namespace brisma::files {

namespace {
bool copyTree(const QString& from, const QString& to, const QSet<QString>& skip) {
    if (!QDir().mkdir(to)) return false;
    const QDir source(from);
    const QFileInfoList entries = source.entryInfoList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& entry : entries) {
        if (skip.contains(entry.fileName())) continue;
        const QString target = to + u'/' + entry.fileName();
        if (entry.isSymLink()) continue; // a link could point anywhere; a project folder holds none
        if (entry.isDir()) {
            if (!copyTree(entry.filePath(), target, {})) return false;
        } else if (!QFile::copy(entry.filePath(), target)) {
            return false;
        }
    }
    return true;
}
} // namespace

bool copyFolder(const QString& from, const QString& to, const QSet<QString>& skip) {
    if (!QFileInfo(from).isDir() || QFileInfo::exists(to)) return false;
    // Copy under a hidden name first so a half-copied folder never looks like a project.
    const QString parent = QFileInfo(to).absolutePath();
    const QString staging =
        parent + QStringLiteral("/.copy-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    if (!copyTree(from, staging, skip) || !QDir().rename(staging, to)) {
        QDir(staging).removeRecursively();
        return false;
    }
    return true;
}

bool moveFile(const QString& from, const QString& to) {
    if (QFileInfo::exists(to)) return false;
    return QFile::rename(from, to); // falls back to copy and remove across file systems
}

bool moveFolder(const QString& from, const QString& to) {
    if (QFileInfo::exists(to)) return false; // rename(2) would replace an empty folder
    if (QDir().rename(from, to)) return true;
    if (!copyFolder(from, to)) return false;
    // The copy is whole; whatever of the original cannot be removed stays where it was.
    QDir(from).removeRecursively();
    return true;
}

QString childPath(const QString& folder, const QString& name) {
    if (!isPlainFileName(name)) return {};
    return folder + u'/' + name;
}

} // namespace brisma::files
