#pragma once

// A folder held open by its descriptor. Everything inside it is reached relative to that descriptor and
// never through a symbolic link: a link planted in a project folder, or a project folder swapped for a
// link, cannot lead a read, a write or a removal anywhere else. Only regular files are read, and a read
// never waits on a pipe or a device. Failures are errno values; reason() says them as a sentence part.
// An object is used by one thread at a time; different objects (even of one folder) on any threads.

#include <QByteArray>
#include <QSet>
#include <QString>
#include <QStringList>
#include <cerrno>
#include <optional>

namespace brisma::files {

class Folder {
public:
    enum class Kind { missing, file, folder, link, other };

    Folder() = default;
    ~Folder();
    Folder(Folder&& other) noexcept;
    Folder& operator=(Folder&& other) noexcept;
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;

    // The folder at `path`; links on the way, and a link at its end, are followed (the caller chose them).
    static Folder open(const QString& path);
    // The folder at `path`, which must itself not be a link (its parents may be).
    static Folder openNoLink(const QString& path);
    // A folder inside this one, by a plain name; not open when the entry is a link or no folder.
    Folder child(const QString& name) const;

    bool isOpen() const { return fd_ >= 0; }
    // Why opening failed (0 when open).
    int error() const { return error_; }
    int descriptor() const { return fd_; }
    const QString& path() const { return path_; }

    // What the entry is, the entry itself (a link is a link, whatever it points to).
    Kind kind(const QString& name) const;
    // The names in the folder, "." and ".." left out, in byte order; empty when it cannot be listed.
    QStringList entries() const;
    // Whether entries can be made, renamed and removed here: 0, or why not.
    int writable() const;

    // The whole content of a regular file of at most `limit` bytes. A link, a pipe, a device, a folder
    // or a larger file is refused without being waited for or read past the limit (EFBIG when larger).
    std::optional<QByteArray> read(const QString& name, qint64 limit, int* error = nullptr) const;
    // Written aside and renamed over `name` (writeAtomicallyAt).
    int write(const QString& name, const QByteArray& data) const;
    int makeFolder(const QString& name) const;
    // Renames an entry within this folder; never replaces an existing one.
    int rename(const QString& from, const QString& to) const;
    // Removes a file, or a link itself; never a folder.
    int removeFile(const QString& name) const;
    // Removes the folder `name` and everything in it. Links inside are removed, never followed; a link of
    // that name is refused (ELOOP) and stays.
    int removeTree(const QString& name) const;
    // Copies the folder `name` and its regular files and folders (not links, pipes or devices; not the
    // top-level entries named in `skip`) to the new folder `targetName` of `target`, each file flushed
    // to the disk. On failure whatever was made of the copy is removed again.
    int copyTree(const QString& name, const Folder& target, const QString& targetName,
                 const QSet<QString>& skip = {}) const;

private:
    Folder(int fd, QString path, int error);

    int fd_ = -1;
    int error_ = EBADF;
    QString path_;
};

// All of `in` into `out` from where their offsets stand: in the kernel while it can, through a buffer
// where the two file systems do not allow that. 0, or the errno of what failed.
int copyBytes(int in, int out);

// An errno as the system says it ("Permission denied", "No space left on device").
QString reason(int error);

} // namespace brisma::files
