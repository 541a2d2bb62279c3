/*
 * Replaces an installation by exchanging whole folders. makeWorkFolder() creates a staging folder
 * beside the installed one, whyNotInstallable() checks what was put there, swapWith() exchanges
 * the two and launch() starts the program from the unchanged path. Both folders share a parent so
 * that renaming is enough and no file is copied.
 */
#include "updater-plugin/InstallFolder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <stdlib.h>

namespace brisma::updater {

// Symbolic links are resolved so that the real folder is renamed rather than a link to it. A path
// that does not exist is kept as given.
InstallFolder::InstallFolder(const QString& folder, const QString& program)
    : folder_(QFileInfo(folder).canonicalFilePath().isEmpty() ? folder : QFileInfo(folder).canonicalFilePath()),
      program_(program) {}

InstallFolder InstallFolder::ofRunningProgram() {
    const QFileInfo program(QCoreApplication::applicationFilePath());
    return InstallFolder(program.absolutePath(), program.fileName());
}

std::optional<QString> InstallFolder::whyNotReplaceable() const {
    const QFileInfo folder(folder_);
    const QFileInfo parent(folder.absolutePath());
    // The parent must be writable as well: the work folder is created in it, and renaming changes
    // its entries.
    if (!folder.isDir() || !folder.isWritable() || !parent.isWritable()) return kNotReplaceable.arg(folder_);
    return std::nullopt;
}

QString InstallFolder::makeWorkFolder() const {
    const QFileInfo folder(folder_);
    // For "/opt/app" this gives "/opt/.app.update-XXXXXX"; mkdtemp writes the unique ending into
    // the same buffer, which is why the name is read back from it.
    QByteArray pattern = QFile::encodeName(folder.absolutePath() + QStringLiteral("/.") + folder.fileName() +
                                           QStringLiteral(".update-XXXXXX"));
    if (!::mkdtemp(pattern.data())) return QString();
    const QString work = QFile::decodeName(pattern);
    if (!QDir().mkdir(stagedFolder(work))) {
        QDir(work).removeRecursively();
        return QString();
    }
    // The new folder keeps the old one's permissions (the plug-in loader refuses group- or world-writable).
    QFile::setPermissions(stagedFolder(work), QFile::permissions(folder_));
    return work;
}

QString InstallFolder::stagedFolder(const QString& workFolder) {
    return workFolder + QStringLiteral("/install");
}

std::optional<QString> InstallFolder::whyNotInstallable(const QString& staged) const {
    const QFileInfo program(staged + u'/' + program_);
    // isFile() follows symbolic links, so a link to a program has to be ruled out separately.
    if (!program.isFile() || program.isSymLink() || !program.isExecutable()) return kNoProgram;
    return std::nullopt;
}

// On success `staged` holds the old installation. The exchange is a single step, so at no moment
// is the install path without a folder.
bool InstallFolder::swapWith(const QString& staged) const {
    const QByteArray a = QFile::encodeName(folder_);
    const QByteArray b = QFile::encodeName(staged);
    if (::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_EXCHANGE) == 0) return true;
    // Only these two errors mean that the exchange is not supported; with any other, plain renames
    // are not tried.
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without an exchange: two renames, the old folder first moved aside.
    const QByteArray aside = b + ".previous";
    if (::rename(a.constData(), aside.constData()) != 0) return false;
    // The install path is empty between the two renames. If the second fails, the old folder is
    // moved back.
    if (::rename(b.constData(), a.constData()) != 0) {
        ::rename(aside.constData(), a.constData());
        return false;
    }
    return ::rename(aside.constData(), b.constData()) == 0;
}

bool InstallFolder::launch(const QStringList& arguments) const {
    // The path is the same before and after a swap, so after one this starts the new program.
    // Detached, it outlives the calling process.
    return QProcess::startDetached(folder_ + u'/' + program_, arguments, folder_);
}

} // namespace brisma::updater
