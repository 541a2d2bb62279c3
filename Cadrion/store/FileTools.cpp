#include "Cadrion/store/FileTools.h"

#include "Cadrion/model/Identifiers.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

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

namespace {

QString systemReason(int code) {
    return QString::fromLocal8Bit(std::strerror(code));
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

// All of `in` into `out`: in the kernel while it can, through a buffer where the two file systems do not
// allow that. errno tells why it failed.
bool copyBytes(int in, int out) {
    bool kernel = true;
    std::vector<char> buffer;
    for (;;) {
        if (kernel) {
            const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size_t(1) << 30, 0);
            if (n > 0) continue;
            if (n == 0) return true;
            if (errno == EINTR) continue;
            if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
            kernel = false; // nothing was written by the failed call; go on from where the offsets stand
            buffer.resize(size_t(4) << 20);
        }
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n == 0) return true;
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, buffer.data() + done, size_t(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) {
                if (w == 0) errno = ENOSPC;
                return false;
            }
            done += w;
        }
    }
}

// rename(2) that never replaces a file; where the file system has no such flag, a check first.
int renameNoReplace(const QByteArray& from, const QByteArray& to) {
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return -1;
    struct stat existing;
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
    const QString staging = target.absolutePath() + QStringLiteral("/.part-") +
                            QUuid::createUuid().toString(QUuid::WithoutBraces) + u'-' + target.fileName();
    const QByteArray stagingPath = QFile::encodeName(staging);
    Descriptor out(::open(stagingPath.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (out.fd < 0)
        return failWith(error,
                        QStringLiteral("“%1” could not be copied: %2.").arg(name, systemReason(errno)));
    // The copy is named only once every byte is on the disk; whatever fails before that leaves no part.
    const bool copied = copyBytes(in.fd, out.fd) && ::fsync(out.fd) == 0;
    const int reason = errno;
    if (!copied || renameNoReplace(stagingPath, QFile::encodeName(to)) != 0) {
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
    QDir(from).removeRecursively();
    return true;
}

QString childPath(const QString& folder, const QString& name) {
    if (!isPlainFileName(name)) return {};
    return folder + u'/' + name;
}

} // namespace brisma::files
