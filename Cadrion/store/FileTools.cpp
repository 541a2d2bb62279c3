/*
 * Builds copies and moves that appear under their final name only when whole. Data goes first to a
 * hidden name in the target's own folder, so the last step is a rename within one folder. Moves
 * try a plain rename first and fall back to copying, removing the original only after the copy has
 * its name. Folder trees go through Folder, single files through the descriptors here.
 */
#include "Cadrion/store/FileTools.h"

#include "Cadrion/model/Identifiers.h"
#include "Cadrion/store/Folder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brisma::files {

namespace {
const QLatin1String kStagingPrefix(".copy-");
const QLatin1String kRemovalPrefix(".delete-");
} // namespace

QString stagingName() {
    return kStagingPrefix + uuidString(QUuid::createUuid());
}

QString removalName() {
    return kRemovalPrefix + uuidString(QUuid::createUuid());
}

bool isStagingName(QStringView name) {
    // The prefix alone is not enough: ".copy-notes" is refused because "notes" does not parse as a
    // UUID.
    for (const QLatin1String prefix : {kStagingPrefix, kRemovalPrefix})
        if (name.startsWith(prefix) && parseUuid(name.mid(prefix.size())).has_value()) return true;
    return false;
}

bool copyFolder(const QString& from, const QString& to, const QSet<QString>& skip) {
    const QFileInfo source(from), target(to);
    const Folder sourceParent = Folder::open(source.absolutePath());
    const Folder targetParent = Folder::open(target.absolutePath());
    if (!sourceParent.isOpen() || !targetParent.isOpen()) return false;
    // Checked early to spare a long copy that could not be named. The rename below refuses again
    // if the name was taken meanwhile.
    if (targetParent.kind(target.fileName()) != Folder::Kind::missing) return false;
    const QString staging = stagingName();
    if (sourceParent.copyTree(source.fileName(), targetParent, staging, skip) != 0) return false;
    // copyTree cleans up after its own failure, but a finished copy that cannot take its name has
    // to be removed here.
    if (targetParent.rename(staging, target.fileName()) != 0) {
        targetParent.removeTree(staging);
        return false;
    }
    return true;
}

namespace {

// copyFile has a local variable called reason that hides the function; this wrapper keeps it
// callable there.
QString systemReason(int code) {
    return reason(code);
}

bool failWith(QString* error, const QString& sentence) {
    if (error) *error = sentence;
    return false;
}

// A file descriptor closed on every path out.
struct Descriptor {
    int fd = -1;
    explicit Descriptor(int f) : fd(f) {}
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
};

// rename(2) that never replaces a file; where the file system has no such flag, a check first.
int renameNoReplace(const QByteArray& from, const QByteArray& to) {
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) return 0;
    // Only these two errors mean the flag is not supported. Others, such as EEXIST or EXDEV, are
    // real answers and go to the caller in errno.
    if (errno != EINVAL && errno != ENOSYS) return -1;
    struct stat existing;
    // lstat looks at the entry itself, so a link whose target is gone still counts as a taken
    // name.
    if (::lstat(to.constData(), &existing) == 0) {
        errno = EEXIST;
        return -1;
    }
    return ::rename(from.constData(), to.constData());
}

} // namespace

bool copyFile(const QString& from, const QString& to, QString* error) {
    const QString name = QFileInfo(from).fileName();
    if (QFileInfo::exists(to))
        return failWith(
            error,
            QStringLiteral("“%1” could not be copied: a file of that name is already there.").arg(name));
    Descriptor in(::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC));
    if (in.fd < 0)
        return failWith(error,
                        QStringLiteral("“%1” could not be opened: %2.").arg(name, systemReason(errno)));
    const QFileInfo target(to);
    const QString staging = target.absolutePath() + u'/' + partName(target.fileName());
    const QByteArray stagingPath = QFile::encodeName(staging);
    // O_EXCL refuses a staging name that already exists instead of writing into it.
    Descriptor out(::open(stagingPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (out.fd < 0)
        return failWith(error,
                        QStringLiteral("“%1” could not be copied: %2.").arg(name, systemReason(errno)));
    // The copy is named only once every byte is on the disk; whatever fails before that leaves no part.
    int reason = copyBytes(in.fd, out.fd);
    if (!reason && ::fsync(out.fd) != 0) reason = errno;
    const bool copied = reason == 0;
    if (!copied || renameNoReplace(stagingPath, QFile::encodeName(to)) != 0) {
        // Saved before unlink, which may overwrite errno. On a full disk copyBytes returns ENOSPC,
        // the rename is never tried and reason holds the cause; after a good copy the cause is the
        // rename's errno.
        const int why = copied ? errno : reason;
        ::unlink(stagingPath.constData());
        return failWith(error, QStringLiteral("“%1” could not be copied: %2.").arg(name, systemReason(why)));
    }
    return true;
}

bool moveFile(const QString& from, const QString& to, QString* error) {
    const QString name = QFileInfo(from).fileName();
    const QByteArray source = QFile::encodeName(from);
    if (renameNoReplace(source, QFile::encodeName(to)) == 0) return true;
    // Only a move between file systems goes on to copying; for any other error the source is left
    // alone and the reason reported.
    if (errno != EXDEV)
        return failWith(error, QStringLiteral("“%1” could not be moved: %2.").arg(name, systemReason(errno)));
    if (!copyFile(from, to, error)) return false;
    // The copy is whole; a source that cannot be removed only stays behind as a second copy.
    ::unlink(source.constData());
    return true;
}

bool moveFolder(const QString& from, const QString& to) {
    if (QFileInfo::exists(to)) return false; // rename(2) would replace an empty folder
    if (QDir().rename(from, to)) return true;
    if (!copyFolder(from, to)) return false;
    // The copy is whole; whatever of the original cannot be removed stays where it was.
    const QFileInfo source(from);
    // The result is ignored: the move has succeeded once the copy stands at its new place.
    Folder::open(source.absolutePath()).removeTree(source.fileName());
    return true;
}

QString childPath(const QString& folder, const QString& name) {
    if (!isPlainFileName(name)) return {};
    return folder + u'/' + name;
}

} // namespace brisma::files
