/*
 * Saves a byte array by writing it under a fresh temporary name and renaming that over the target
 * once the bytes are synced. writeAtomically opens the parent folder and hands its descriptor to
 * writeAtomicallyAt, which runs each step relative to it, so both names stay in one folder even if
 * the path changes meanwhile. Errors travel as errno values, with 0 for success.
 */
#include "Cadrion/model/AtomicWrite.h"

#include "Cadrion/model/Identifiers.h"

#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brisma::files {

namespace {

const QLatin1String kPartPrefix(".part-");
// Room for the prefix and the UUID in a 255-byte name.
constexpr int kLongestPartTail = 200;

// Returns 0 or an errno. write(2) may take fewer bytes than asked, so the loop goes on from `done`
// until the rest is out.
int writeAll(int fd, const QByteArray& data) {
    for (qsizetype done = 0; done < data.size();) {
        const ssize_t n = ::write(fd, data.constData() + done, size_t(data.size() - done));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return errno;
        // A zero-byte write sets no errno and would repeat forever, so it ends the loop as a full
        // disk.
        if (n == 0) return ENOSPC;
        done += n;
    }
    return 0;
}

} // namespace

QString partName(const QString& name) {
    QString tail = name;
    // The limit counts encoded bytes, not characters. The longest result is 6 + 36 + 1 + 200 = 243
    // bytes.
    while (QFile::encodeName(tail).size() > kLongestPartTail)
        tail.chop(1);
    return kPartPrefix + uuidString(QUuid::createUuid()) + u'-' + tail;
}

bool isPartName(QStringView name) {
    // ".part-" and a canonical UUID, then "-".
    constexpr qsizetype uuidLength = 36;
    return name.startsWith(kPartPrefix) && name.size() > kPartPrefix.size() + uuidLength &&
           name[kPartPrefix.size() + uuidLength] == u'-' &&
           parseUuid(name.mid(kPartPrefix.size(), uuidLength)).has_value();
}

int writeAtomicallyAt(int folder, const QString& name, const QByteArray& data) {
    if (!isPlainFileName(name)) return EINVAL;
    const QByteArray target = QFile::encodeName(name);
    const QByteArray part = QFile::encodeName(partName(name));
    const int fd =
        ::openat(folder, part.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return errno;
    // A replaced file keeps its permissions.
    struct stat old {};
    if (::fstatat(folder, target.constData(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode))
        ::fchmod(fd, old.st_mode & 07777);
    int error = writeAll(fd, data);
    if (!error && ::fsync(fd) != 0) error = errno;
    // The descriptor is closed even after a failed write, and the first error is the one kept.
    if (::close(fd) != 0 && !error) error = errno;
    // rename(2) replaces a link of that name with the file; whatever it pointed to is not touched.
    if (!error && ::renameat(folder, part.constData(), folder, target.constData()) != 0) error = errno;
    if (error) {
        ::unlinkat(folder, part.constData(), 0);
        return error;
    }
    ::fsync(folder); // the new name is on the disk too
    return 0;
}

bool writeAtomically(const QString& path, const QByteArray& data, int* error) {
    const QFileInfo info(path);
    const int folder =
        ::open(QFile::encodeName(info.absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    int result = folder < 0 ? errno : writeAtomicallyAt(folder, info.fileName(), data);
    if (folder >= 0) ::close(folder);
    if (error) *error = result;
    return result == 0;
}

} // namespace brisma::files
