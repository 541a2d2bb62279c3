#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// A gzip-compressed tar archive written with libarchive from entries given as they are, so a test can make
// the entries a careful packer would never write (absolute paths, "..", links that lead out).
struct TestArchive {
    enum class Kind { file, folder, symlink, fifo };
    struct Entry {
        QByteArray path;
        Kind kind = Kind::file;
        QByteArray content;    // a file's bytes
        QByteArray linkTarget; // a link's target
        int mode = 0644;
    };
    QList<Entry> entries;

    TestArchive& file(const QByteArray& path, const QByteArray& content, int mode = 0644);
    TestArchive& symlink(const QByteArray& path, const QByteArray& target);
    TestArchive& add(const Entry& entry);
    // The archive's bytes; empty when libarchive failed.
    QByteArray bytes() const;
};
