/*
 * Unpacks an in-memory tar in two passes over the same bytes. survey() reads the headers alone,
 * adds up the sizes and refuses the archive on the first bad entry, so a refusal there leaves the
 * disk untouched. unpack() then opens a second reader and copies entry by entry into libarchive's
 * disk writer, relying on the survey for names it no longer checks. Once the writer is closed,
 * linksStayInside() resolves the links as they really stand on disk. A failure during the second
 * pass or the link check leaves what was already written in the folder.
 */
#include "updater-plugin/ArchiveUnpacker.h"

#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QStringList>

#include <archive.h>
#include <archive_entry.h>

#include <memory>
#include <variant>

namespace brisma::updater {
namespace {

struct ReadDeleter {
    void operator()(archive* a) const { archive_read_free(a); }
};
struct WriteDeleter {
    void operator()(archive* a) const { archive_write_free(a); }
};
using Reader = std::unique_ptr<archive, ReadDeleter>;

// libarchive reads straight from `data` without copying it, so the buffer must outlive the reader.
// Null means that the bytes could not be opened as an archive.
Reader openReader(const char* data, qint64 size) {
    Reader reader(archive_read_new());
    archive_read_support_filter_all(reader.get());
    archive_read_support_format_tar(reader.get());
    archive_read_support_format_gnutar(reader.get());
    if (archive_read_open_memory(reader.get(), data, size_t(size)) != ARCHIVE_OK) return nullptr;
    return reader;
}

// The entry's path inside the folder without a leading "./" or trailing "/"; empty for the folder itself;
// nothing when it is absolute or has a ".." or empty segment.
std::optional<QString> relativePath(const char* raw) {
    if (!raw) return std::nullopt;
    QString path = QString::fromUtf8(raw);
    if (path.startsWith(u'/')) return std::nullopt;
    while (path.startsWith(QLatin1String("./"))) path.remove(0, 2);
    while (path.endsWith(u'/')) path.chop(1);
    // "./" and "." both end here as the folder itself, while "./bin/app/" goes on as "bin/app".
    if (path.isEmpty() || path == u".") return QString();
    // Splitting also catches a slash uncovered by the trimming above: ".//etc" has become "/etc",
    // whose first segment is empty.
    for (const QString& segment : path.split(u'/'))
        if (segment.isEmpty() || segment == u"." || segment == u"..") return std::nullopt;
    return path;
}

// Whether a symbolic link at `linkPath` with `target` stays inside the folder, read lexically.
bool linkStaysInside(const QString& linkPath, const QString& target) {
    if (target.isEmpty() || target.startsWith(u'/')) return false;
    QStringList at = linkPath.split(u'/');
    // A link's target is read from the folder that holds the link, so its own name is dropped
    // first. For "lib/a" the walk starts at [lib]: "../share/x" pops lib and ends at [share, x],
    // which is inside; "../../x" finds nothing left to pop and is refused.
    at.removeLast();
    for (const QString& segment : target.split(u'/')) {
        if (segment.isEmpty() || segment == u".") continue;
        if (segment != u"..") {
            at.append(segment);
        } else if (at.isEmpty()) {
            return false;
        } else {
            at.removeLast();
        }
    }
    return true;
}

struct Survey {
    qint64 totalSize = 0;
};

// The first pass reads every header and refuses the archive before anything is written.
std::variant<Survey, QString> survey(const ArchiveUnpacker& unpacker, const char* data, qint64 size) {
    Reader reader = openReader(data, size);
    if (!reader) return ArchiveUnpacker::kDamaged;
    Survey found;
    int entries = 0;
    archive_entry* entry = nullptr;
    int status;
    while ((status = archive_read_next_header(reader.get(), &entry)) == ARCHIVE_OK) {
        if (++entries > unpacker.maxEntries) return ArchiveUnpacker::kTooLarge;
        const std::optional<QString> path = relativePath(archive_entry_pathname(entry));
        if (!path) return ArchiveUnpacker::kOutside;
        // A hard link names another entry from the top of the archive, not from its own folder, so
        // its target follows the rules for entry names. The folder itself cannot be such a target.
        if (const char* hardlink = archive_entry_hardlink(entry)) {
            const std::optional<QString> target = relativePath(hardlink);
            if (!target || target->isEmpty()) return ArchiveUnpacker::kOutside;
            continue;
        }
        switch (archive_entry_filetype(entry)) {
        case AE_IFREG:
            if (archive_entry_size(entry) < 0) return ArchiveUnpacker::kDamaged;
            found.totalSize += archive_entry_size(entry);
            // A total equal to maxTotalSize still passes.
            if (found.totalSize > unpacker.maxTotalSize) return ArchiveUnpacker::kTooLarge;
            break;
        case AE_IFDIR:
            break;
        case AE_IFLNK:
            if (!linkStaysInside(*path, QString::fromUtf8(archive_entry_symlink(entry)))) return ArchiveUnpacker::kOutside;
            break;
        default:
            return ArchiveUnpacker::kUnsupported;
        }
        // Only a folder entry may stand for the unpack folder itself; a file or link with that
        // name would take its place.
        if (path->isEmpty() && archive_entry_filetype(entry) != AE_IFDIR) return ArchiveUnpacker::kOutside;
    }
    // The loop stops at any status but ARCHIVE_OK, a mere warning included, so only a clean end of
    // archive is accepted.
    if (status != ARCHIVE_EOF) return ArchiveUnpacker::kDamaged;
    return found;
}

// After unpacking: every symbolic link resolves, and to a place inside the folder (a chain of links that
// leads out is caught here, where reading each target alone cannot see it).
bool linksStayInside(const QString& folder) {
    // The trailing slash makes the prefix test match whole names: without it "/opt/app-old" would
    // count as inside "/opt/app".
    const QString root = QFileInfo(folder).canonicalFilePath() + u'/';
    // The walk lists links but does not descend through them, and QDir::System is what makes it
    // list broken ones too.
    QDirIterator walk(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                      QDirIterator::Subdirectories);
    while (walk.hasNext()) {
        const QFileInfo info(walk.next());
        if (!info.isSymLink()) continue;
        const QString resolved = info.canonicalFilePath();
        // A link that leads nowhere has an empty canonical path. The slash added to the resolved
        // path lets a link to the folder itself pass.
        if (resolved.isEmpty() || !(resolved + u'/').startsWith(root)) return false;
    }
    return true;
}

} // namespace

std::optional<QString> ArchiveUnpacker::unpack(const char* data, qint64 size, const QString& folder) const {
    const std::variant<Survey, QString> surveyed = survey(*this, data, size);
    if (const QString* refusal = std::get_if<QString>(&surveyed)) return *refusal;
    const qint64 total = std::get<Survey>(surveyed).totalSize;

    // Every entry is placed under this path. It has to be canonical because
    // ARCHIVE_EXTRACT_SECURE_SYMLINKS objects to symbolic links along a path, and it is empty when
    // the folder does not exist.
    const QString root = QFileInfo(folder).canonicalFilePath();
    if (root.isEmpty()) return kNotWritten.arg(folder);
    Reader reader = openReader(data, size);
    std::unique_ptr<archive, WriteDeleter> writer(archive_write_disk_new());
    // Entry names are made absolute below, so libarchive's ban on absolute paths cannot be
    // switched on here. Ownership is not restored, so the files belong to the user who runs the
    // update.
    archive_write_disk_set_options(writer.get(), ARCHIVE_EXTRACT_TIME | ARCHIVE_EXTRACT_PERM |
                                                     ARCHIVE_EXTRACT_SECURE_SYMLINKS | ARCHIVE_EXTRACT_SECURE_NODOTDOT);
    qint64 done = 0;
    double reported = -1;
    archive_entry* entry = nullptr;
    while (archive_read_next_header(reader.get(), &entry) == ARCHIVE_OK) {
        // Looked at once per entry, so a file already begun is finished before the stop takes
        // effect.
        if (cancelled && cancelled->load()) return kNotWritten.arg(QStringLiteral("it was stopped."));
        // Dereferenced without a check because the survey has refused every archive in which this
        // would be empty.
        const QString path = *relativePath(archive_entry_pathname(entry));
        if (path.isEmpty()) continue;
        archive_entry_set_pathname_utf8(entry, (root + u'/' + path).toUtf8().constData());
        if (const char* hardlink = archive_entry_hardlink(entry))
            archive_entry_set_hardlink_utf8(entry, (root + u'/' + *relativePath(hardlink)).toUtf8().constData());
        // The mask drops group and other write along with the setuid, setgid and sticky bits: 0775
        // becomes 0755, 0664 becomes 0644, 04755 becomes 0755.
        archive_entry_set_perm(entry, archive_entry_perm(entry) & 0755);
        if (archive_write_header(writer.get(), entry) != ARCHIVE_OK)
            return kNotWritten.arg(QString::fromUtf8(archive_error_string(writer.get())));
        const void* block = nullptr;
        size_t length = 0;
        la_int64_t offset = 0;
        int status;
        while ((status = archive_read_data_block(reader.get(), &block, &length, &offset)) == ARCHIVE_OK) {
            if (archive_write_data_block(writer.get(), block, length, offset) != ARCHIVE_OK)
                return kNotWritten.arg(QString::fromUtf8(archive_error_string(writer.get())));
            done += qint64(length);
            const double fraction = total > 0 ? double(done) / double(total) : 1.0;
            // Starting from -1, the first block is always reported; after that a call needs
            // another hundredth of the total, which keeps small blocks from flooding the receiver.
            if (progress && fraction - reported >= 0.01) {
                reported = fraction;
                progress(fraction);
            }
        }
        if (status != ARCHIVE_EOF) return kDamaged;
        if (archive_write_finish_entry(writer.get()) != ARCHIVE_OK)
            return kNotWritten.arg(QString::fromUtf8(archive_error_string(writer.get())));
    }
    // Closing applies the folder times and permissions that libarchive puts off until the end. It
    // is done explicitly because the deleter would discard an error.
    if (archive_write_close(writer.get()) != ARCHIVE_OK)
        return kNotWritten.arg(QString::fromUtf8(archive_error_string(writer.get())));
    if (!linksStayInside(root)) return kOutside;
    // Rounding to steps, an archive without file data or a sparse file can leave the last report
    // below 1.
    if (progress && reported < 1.0) progress(1.0);
    return std::nullopt;
}

} // namespace brisma::updater
