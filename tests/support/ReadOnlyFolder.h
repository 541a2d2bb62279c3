#pragma once

// A folder that refuses every change (new, renamed or removed entries) while the object lives. Plain
// permissions do not stop the superuser the tests may run as, so then the file system's immutable flag
// stands in for a read-only folder.

#include <QFile>
#include <QString>
#include <cerrno>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace brisma::test {

class ReadOnlyFolder {
public:
    explicit ReadOnlyFolder(QString path) : path_(std::move(path)) {
        const QByteArray p = QFile::encodeName(path_);
        if (::geteuid() != 0) {
            struct stat info {};
            if (::stat(p.constData(), &info) != 0) return;
            mode_ = info.st_mode & 07777;
            on_ = ::chmod(p.constData(), mode_ & ~mode_t(0222)) == 0;
            error_ = EACCES;
            return;
        }
        const int fd = ::open(p.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return;
        int flags = 0;
        if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags |= FS_IMMUTABLE_FL;
            on_ = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
        error_ = EPERM;
        immutable_ = true;
    }
    ~ReadOnlyFolder() { release(); }
    ReadOnlyFolder(const ReadOnlyFolder&) = delete;
    ReadOnlyFolder& operator=(const ReadOnlyFolder&) = delete;

    // Whether the folder refuses changes now (the file system may not offer the flag).
    bool on() const { return on_; }
    // What the system answers a change: "Permission denied" or "Operation not permitted".
    int error() const { return error_; }

    void release() {
        if (!on_) return;
        on_ = false;
        const QByteArray p = QFile::encodeName(path_);
        if (!immutable_) {
            ::chmod(p.constData(), mode_);
            return;
        }
        const int fd = ::open(p.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (fd < 0) return;
        int flags = 0;
        if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags &= ~FS_IMMUTABLE_FL;
            ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
        }
        ::close(fd);
    }

private:
    QString path_;
    bool on_ = false;
    bool immutable_ = false;
    mode_t mode_ = 0;
    int error_ = 0;
};

} // namespace brisma::test
