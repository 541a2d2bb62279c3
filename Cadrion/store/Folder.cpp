/*
 * Walks, reads, copies and removes folder contents relative to open descriptors, so a path that
 * changes during the work cannot redirect it. Public methods check that names are plain, then hand
 * over to helpers that open each subfolder from its parent's descriptor without following links.
 * Copying stops at its first error and removes what it made, while removal carries on and reports
 * the first error. Errors travel as errno values, which must be picked up before another system
 * call replaces them.
 */
#include "Cadrion/store/Folder.h"

#include "Cadrion/model/AtomicWrite.h"
#include "Cadrion/model/Identifiers.h"

#include <QFile>
#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace brisma::files {

namespace {

// Deeper than any project folder; a tree deeper than this is not ours to walk.
constexpr int kDeepestTree = 16;

// Turns the usual 0 or -1 of a system call into 0 or its errno. Wrap the call itself, so that
// nothing can change errno in between.
int lastError(int result) {
    return result == 0 ? 0 : errno;
}

QByteArray encoded(const QString& name) {
    return QFile::encodeName(name);
}

// A descriptor closed on every path out.
struct Descriptor {
    int fd;
    explicit Descriptor(int f) : fd(f) {}
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
};

// Opens a regular file for reading without following a link and without waiting on a pipe or device:
// non-blocking, and checked by fstat before anything is read.
int openRegular(int folder, const QByteArray& name, struct stat* info) {
    // Without O_NONBLOCK, opening a pipe that has no writer would hang before fstat could reject
    // it.
    const int fd =
        ::openat(folder, name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return -1;
    if (::fstat(fd, info) != 0 || !S_ISREG(info->st_mode)) {
        const int why = S_ISDIR(info->st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        // Restored after close, which may set errno itself; callers read the cause from there.
        errno = why;
        return -1;
    }
    return fd;
}

int openChildFolder(int folder, const QByteArray& name) {
    return ::openat(folder, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// The names of an open folder, read through a duplicate so the folder's own descriptor stays usable.
std::optional<QStringList> listNames(int fd) {
    // A duplicate shares its read position with the original, hence the rewinddir below: after one
    // listing the position is at the end, and the next would come out empty.
    const int copy = ::dup(fd);
    if (copy < 0) return std::nullopt;
    // From here closedir closes the duplicate too. Only when fdopendir fails is it still ours to
    // close.
    std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(copy), ::closedir);
    if (!dir) {
        ::close(copy);
        return std::nullopt;
    }
    ::rewinddir(dir.get());
    std::vector<QByteArray> names;
    while (const dirent* entry = ::readdir(dir.get())) {
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
        names.emplace_back(entry->d_name);
    }
    // Sorted as raw bytes before decoding, so the order depends on neither locale nor file system.
    std::sort(names.begin(), names.end());
    QStringList out;
    out.reserve(qsizetype(names.size()));
    for (const QByteArray& name : names)
        out.append(QFile::decodeName(name));
    return out;
}

int removeContents(int fd, int depth) {
    // The top folder's contents are depth 0, so sixteen levels of subfolders are entered and a
    // seventeenth gives ELOOP. This also bounds the recursion and the descriptors held open, one
    // per level.
    if (depth > kDeepestTree) return ELOOP;
    const std::optional<QStringList> names = listNames(fd);
    if (!names) return errno ? errno : EIO;
    int firstError = 0;
    for (const QString& name : *names) {
        const QByteArray n = encoded(name);
        struct stat info {};
        // An entry that cannot be examined is passed over. If it is still there, removing the
        // parent folder fails and that error is reported.
        if (::fstatat(fd, n.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
        int error = 0;
        if (S_ISDIR(info.st_mode)) {
            const Descriptor child(openChildFolder(fd, n));
            error = child.fd < 0 ? errno : removeContents(child.fd, depth + 1);
            // A folder can be unlinked only when empty, so its contents go first; after an error
            // inside, the attempt is skipped.
            if (!error) error = lastError(::unlinkat(fd, n.constData(), AT_REMOVEDIR));
        } else {
            error = lastError(::unlinkat(fd, n.constData(), 0));
        }
        // ENOENT means somebody else removed the entry, which is the result wanted. After other
        // errors the loop goes on, so as much as possible is removed.
        if (error && error != ENOENT && !firstError) firstError = error;
    }
    return firstError;
}

int copyFileAt(int from, const QByteArray& name, int to) {
    struct stat info {};
    const Descriptor in(openRegular(from, name, &info));
    if (in.fd < 0) return errno;
    // The mask keeps the read, write and execute bits and drops set-user-ID, set-group-ID and
    // sticky; the process umask still applies. O_EXCL makes an existing entry an error.
    const Descriptor out(::openat(to, name.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                                  info.st_mode & 0777));
    if (out.fd < 0) return errno;
    const int error = copyBytes(in.fd, out.fd);
    return error ? error : lastError(::fsync(out.fd));
}

int copyContents(int from, int to, const QSet<QString>& skip, int depth) {
    if (depth > kDeepestTree) return ELOOP;
    const std::optional<QStringList> names = listNames(from);
    if (!names) return errno ? errno : EIO;
    for (const QString& name : *names) {
        if (skip.contains(name)) continue;
        const QByteArray n = encoded(name);
        struct stat info {};
        if (::fstatat(from, n.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) return errno;
        int error = 0;
        if (S_ISDIR(info.st_mode)) {
            const Descriptor source(openChildFolder(from, n));
            if (source.fd < 0) return errno;
            if (::mkdirat(to, n.constData(), 0755) != 0) return errno;
            const Descriptor target(openChildFolder(to, n));
            // The empty set limits skipping to the top level: an entry of a skipped name deeper
            // down is copied.
            error = target.fd < 0 ? errno : copyContents(source.fd, target.fd, {}, depth + 1);
        } else if (S_ISREG(info.st_mode)) {
            error = copyFileAt(from, n, to);
        } // a link could point anywhere, a pipe or device is no project file: neither is copied
        if (error) return error;
    }
    // Flushing a file does not ensure that its directory entry is on the disk, so the folder is
    // flushed once its entries are made.
    return lastError(::fsync(to));
}

} // namespace

Folder::Folder(int fd, QString path, int error) : fd_(fd), error_(error), path_(std::move(path)) {}

Folder::~Folder() {
    if (fd_ >= 0) ::close(fd_);
}

// The source is left like a default-constructed Folder, not open and with EBADF, so its destructor
// closes nothing.
Folder::Folder(Folder&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), error_(std::exchange(other.error_, EBADF)),
      path_(std::move(other.path_)) {}

Folder& Folder::operator=(Folder&& other) noexcept {
    // Without this check, assigning an object to itself would close the descriptor it is about to
    // keep.
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = std::exchange(other.fd_, -1);
        error_ = std::exchange(other.error_, EBADF);
        path_ = std::move(other.path_);
    }
    return *this;
}

Folder Folder::open(const QString& path) {
    const int fd = ::open(encoded(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return Folder(fd, path, fd < 0 ? errno : 0);
}

Folder Folder::openNoLink(const QString& path) {
    const int fd = ::open(encoded(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    return Folder(fd, path, fd < 0 ? errno : 0);
}

Folder Folder::child(const QString& name) const {
    const QString path = path_ + u'/' + name;
    if (!isPlainFileName(name)) return Folder(-1, path, EINVAL);
    const int fd = fd_ < 0 ? -1 : openChildFolder(fd_, encoded(name));
    // A closed parent gives EBADF, since no call was made that could have set errno.
    return Folder(fd, path, fd >= 0 ? 0 : fd_ < 0 ? EBADF : errno);
}

Folder::Kind Folder::kind(const QString& name) const {
    struct stat info {};
    // An unsuitable name, a closed folder and a failed lookup all count as missing. Before taking
    // that to mean a name is free, check isOpen(), as copyFolder does.
    if (!isPlainFileName(name) || ::fstatat(fd_, encoded(name).constData(), &info, AT_SYMLINK_NOFOLLOW) != 0)
        return Kind::missing;
    if (S_ISLNK(info.st_mode)) return Kind::link;
    if (S_ISREG(info.st_mode)) return Kind::file;
    if (S_ISDIR(info.st_mode)) return Kind::folder;
    return Kind::other;
}

QStringList Folder::entries() const {
    if (fd_ < 0) return {};
    return listNames(fd_).value_or(QStringList());
}

int Folder::writable() const {
    if (fd_ < 0) return error_;
    // AT_EACCESS asks for the effective user, the one later changes are made as; by default
    // faccessat checks the real user.
    return lastError(::faccessat(fd_, ".", W_OK, AT_EACCESS));
}

std::optional<QByteArray> Folder::read(const QString& name, qint64 limit, int* error) const {
    const auto fail = [error](int why) -> std::optional<QByteArray> {
        if (error) *error = why;
        return std::nullopt;
    };
    if (!isPlainFileName(name)) return fail(EINVAL);
    struct stat info {};
    const Descriptor fd(openRegular(fd_, encoded(name), &info));
    if (fd.fd < 0) return fail(errno);
    if (info.st_size > limit) return fail(EFBIG);
    // The size may have changed since fstat: read at most one byte past the limit to tell.
    QByteArray data(qsizetype(info.st_size) + 1, Qt::Uninitialized);
    qsizetype done = 0;
    for (;;) {
        // A full buffer may mean more data. With a limit of 10 and a file that was 3 bytes, the
        // buffer grows 4, 8, 11; filling all 11 proves the file too large. A file of exactly 10
        // starts with 11, and the spare byte lets the next read report the end.
        if (done == data.size()) {
            if (data.size() > limit) return fail(EFBIG);
            data.resize(std::min<qsizetype>(data.size() * 2, qsizetype(limit) + 1));
        }
        const ssize_t n = ::read(fd.fd, data.data() + done, size_t(data.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return fail(errno);
        if (n == 0) break;
        done += n;
    }
    if (done > limit) return fail(EFBIG);
    data.truncate(done);
    if (error) *error = 0;
    return data;
}

int Folder::write(const QString& name, const QByteArray& data) const {
    if (fd_ < 0) return error_;
    return writeAtomicallyAt(fd_, name, data);
}

int Folder::makeFolder(const QString& name) const {
    if (!isPlainFileName(name)) return EINVAL;
    return lastError(::mkdirat(fd_, encoded(name).constData(), 0755));
}

int Folder::rename(const QString& from, const QString& to) const {
    if (!isPlainFileName(from) || !isPlainFileName(to)) return EINVAL;
    // Check and rename are one step in the kernel: an entry that appears just before gives EEXIST
    // and is kept.
    return lastError(
        ::renameat2(fd_, encoded(from).constData(), fd_, encoded(to).constData(), RENAME_NOREPLACE));
}

int Folder::removeFile(const QString& name) const {
    if (!isPlainFileName(name)) return EINVAL;
    return lastError(::unlinkat(fd_, encoded(name).constData(), 0));
}

int Folder::removeTree(const QString& name) const {
    if (!isPlainFileName(name)) return EINVAL;
    const QByteArray n = encoded(name);
    struct stat info {};
    if (::fstatat(fd_, n.constData(), &info, AT_SYMLINK_NOFOLLOW) != 0) return errno;
    // openChildFolder would refuse a link as well, but on Linux with ENOTDIR; this gives the
    // promised ELOOP.
    if (S_ISLNK(info.st_mode)) return ELOOP;
    const Descriptor child(openChildFolder(fd_, n));
    if (child.fd < 0) return errno;
    const int error = removeContents(child.fd, 0);
    return error ? error : lastError(::unlinkat(fd_, n.constData(), AT_REMOVEDIR));
}

int Folder::copyTree(const QString& name, const Folder& target, const QString& targetName,
                     const QSet<QString>& skip) const {
    if (!isPlainFileName(name) || !isPlainFileName(targetName)) return EINVAL;
    const Descriptor source(openChildFolder(fd_, encoded(name)));
    if (source.fd < 0) return errno;
    // An existing target returns here, before the cleanup below, so removeTree only gets a folder
    // this call made.
    if (::mkdirat(target.fd_, encoded(targetName).constData(), 0755) != 0) return errno;
    const Descriptor copy(openChildFolder(target.fd_, encoded(targetName)));
    int error = copy.fd < 0 ? errno : copyContents(source.fd, copy.fd, skip, 0);
    if (error) target.removeTree(targetName);
    return error;
}

int copyBytes(int in, int out) {
    bool kernel = true;
    std::vector<char> buffer;
    for (;;) {
        if (kernel) {
            // Null offsets make the kernel use and advance the descriptors' own positions, so each
            // round continues where the last ended. A call asks for up to 1 GiB and may copy less.
            const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, size_t(1) << 30, 0);
            if (n > 0) continue;
            if (n == 0) return 0;
            if (errno == EINTR) continue;
            // These errors say the kernel cannot copy between this pair. Others, such as a full
            // disk, would hit the buffered copy too and are returned.
            if (errno != EXDEV && errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return errno;
            kernel = false; // nothing was written by the failed call; go on from where the offsets stand
            // The 4 MiB buffer is allocated only when the kernel copy is given up.
            buffer.resize(size_t(4) << 20);
        }
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n == 0) return 0;
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        // write may take only part of the data: if 1,000,000 of 4,194,304 bytes are taken, the
        // next call starts at byte 1,000,000.
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(out, buffer.data() + done, size_t(n - done));
            if (w < 0 && errno == EINTR) continue;
            if (w < 0) return errno;
            // Zero bytes written without an error would repeat this loop for ever, so it is
            // reported as a full disk.
            if (w == 0) return ENOSPC;
            done += w;
        }
    }
}

QString reason(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace brisma::files
