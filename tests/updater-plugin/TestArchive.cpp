/*
 * Packs a list of entries into a gzip-compressed pax tar held in memory. The adding methods append
 * to the list and return the same object, so calls can be chained; bytes then writes the entries
 * through libarchive in list order. No entry is sorted, merged or added on the way, so parent
 * folders and duplicates are up to the caller.
 */
#include "TestArchive.h"

#include <archive.h>
#include <archive_entry.h>

#include <memory>

TestArchive& TestArchive::file(const QByteArray& path, const QByteArray& content, int mode) {
    return add({path, Kind::file, content, {}, mode});
}

TestArchive& TestArchive::symlink(const QByteArray& path, const QByteArray& target) {
    return add({path, Kind::symlink, {}, target, 0777});
}

TestArchive& TestArchive::add(const Entry& entry) {
    entries.append(entry);
    return *this;
}

QByteArray TestArchive::bytes() const {
    std::unique_ptr<archive, decltype(&archive_write_free)> writer(archive_write_new(), archive_write_free);
    archive_write_add_filter_gzip(writer.get());
    archive_write_set_format_pax_restricted(writer.get());
    // libarchive fills this fixed 64 MiB block and never enlarges it; an archive that outgrows it
    // fails to write, and the result is empty.
    QByteArray buffer(qsizetype(64) << 20, '\0');
    size_t used = 0;
    if (archive_write_open_memory(writer.get(), buffer.data(), size_t(buffer.size()), &used) != ARCHIVE_OK) return {};
    for (const Entry& e : entries) {
        std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(), archive_entry_free);
        archive_entry_set_pathname(entry.get(), e.path.constData());
        archive_entry_set_perm(entry.get(), e.mode);
        switch (e.kind) {
        case Kind::file:
            archive_entry_set_filetype(entry.get(), AE_IFREG);
            // A tar header carries the size, so it must be set before the header and the content
            // are written.
            archive_entry_set_size(entry.get(), e.content.size());
            break;
        case Kind::folder: archive_entry_set_filetype(entry.get(), AE_IFDIR); break;
        case Kind::symlink:
            archive_entry_set_filetype(entry.get(), AE_IFLNK);
            archive_entry_set_symlink(entry.get(), e.linkTarget.constData());
            break;
        case Kind::fifo: archive_entry_set_filetype(entry.get(), AE_IFIFO); break;
        }
        if (archive_write_header(writer.get(), entry.get()) != ARCHIVE_OK) return {};
        if (e.kind == Kind::file && archive_write_data(writer.get(), e.content.constData(), size_t(e.content.size())) < 0)
            return {};
    }
    // Closing writes the end of the tar and the rest of the gzip stream, so used is final only
    // after it.
    if (archive_write_close(writer.get()) != ARCHIVE_OK) return {};
    buffer.truncate(qsizetype(used));
    return buffer;
}
