#include "Cadrion/store/ThumbnailCache.h"

#include "Cadrion/store/Folder.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QPointer>
#include <QtConcurrent>
#include <algorithm>

namespace brisma {

namespace {

constexpr int kReaders = 2;
// A thumbnail file is some tens of kilobytes; its picture needs about 2 MB.
constexpr qint64 kMaximumFileSize = qint64(8) << 20;
constexpr int kAllocationLimitMB = 32;

QSize fitted(QSize size) {
    if (size.width() <= ThumbnailCache::kPictureSide && size.height() <= ThumbnailCache::kPictureSide)
        return size;
    return size.scaled(ThumbnailCache::kPictureSide, ThumbnailCache::kPictureSide, Qt::KeepAspectRatio);
}

} // namespace

ThumbnailCache::ThumbnailCache(FileOf fileOf, QObject* parent) : QObject(parent), fileOf_(std::move(fileOf)) {
    pool_.setMaxThreadCount(kReaders);
}

ThumbnailCache::~ThumbnailCache() {
    waiting_.clear();
    pool_.waitForDone();
}

QImage ThumbnailCache::reduced(const QImage& picture) {
    if (picture.isNull()) return {};
    const QSize size = fitted(picture.size());
    if (size == picture.size()) return picture;
    return picture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

QImage ThumbnailCache::read(const QString& path) {
    // Only a regular file of a thumbnail's size in the project's own folder, decoded within a thumbnail's
    // memory.
    const QFileInfo file(path);
    const std::optional<QByteArray> bytes =
        files::Folder::openNoLink(file.absolutePath()).read(file.fileName(), kMaximumFileSize);
    if (!bytes) return {};
    QBuffer buffer;
    buffer.setData(*bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(kAllocationLimitMB);
    const QSize size = reader.size();
    // JPEG decodes straight to a smaller size, much faster than decoding whole and scaling.
    if (size.isValid()) reader.setScaledSize(fitted(size));
    return reader.read();
}

QImage ThumbnailCache::picture(const QUuid& id) {
    const auto it = entries_.find(id);
    if (it != entries_.end()) {
        it->lastUse = ++clock_;
        if (stale_.contains(id)) want(id);
        return it->picture;
    }
    if (!none_.contains(id)) want(id);
    return cached(id); // a read that ended at once has already answered
}

void ThumbnailCache::want(const QUuid& id) {
    if (reading_.contains(id)) return;
    waiting_.removeOne(id);
    waiting_.append(id);
    while (waiting_.size() > kMaximumWaiting)
        waiting_.removeFirst();
    startReads();
}

void ThumbnailCache::startReads() {
    while (reading_.size() < kReaders && !waiting_.isEmpty()) {
        const QUuid id = waiting_.takeLast();
        const quint64 generation = generations_.value(id);
        const QString path = fileOf_(id);
        reading_.insert(id);
        QPointer<ThumbnailCache> self(this);
        QtConcurrent::run(&pool_, [path] { return read(path); })
            .then(this, [self, id, generation](const QImage& picture) {
                if (self) self->arrived(id, generation, picture);
            });
    }
}

void ThumbnailCache::arrived(const QUuid& id, quint64 generation, const QImage& picture) {
    reading_.remove(id);
    if (generation == generations_.value(id)) {
        stale_.remove(id);
        if (picture.isNull()) {
            // A file that holds no picture is not read again until it changes; a kept picture stays.
            if (!entries_.contains(id)) none_.insert(id);
        } else {
            keep(id, picture);
            emit pictureChanged(id);
        }
    }
    startReads();
}

void ThumbnailCache::keep(const QUuid& id, const QImage& picture) {
    none_.remove(id);
    entries_.insert(id, Entry{picture, ++clock_});
    if (entries_.size() <= kCapacity) return;
    const auto oldest = std::min_element(entries_.begin(), entries_.end(), [](const Entry& a, const Entry& b) {
        return a.lastUse < b.lastUse;
    });
    entries_.erase(oldest);
}

void ThumbnailCache::put(const QUuid& id, const QImage& picture) {
    bump(id);
    stale_.remove(id);
    if (picture.isNull()) return;
    const auto it = entries_.constFind(id);
    if (it != entries_.cend() && it->picture == picture) return;
    keep(id, picture);
    emit pictureChanged(id);
}

void ThumbnailCache::reload(const QUuid& id) {
    bump(id);
    none_.remove(id);
    if (!entries_.contains(id)) return;
    stale_.insert(id);
    emit pictureChanged(id); // whoever shows it asks again, and so reads the new file
}

void ThumbnailCache::forget(const QUuid& id) {
    bump(id);
    none_.remove(id);
    stale_.remove(id);
    waiting_.removeOne(id);
    if (entries_.remove(id)) emit pictureChanged(id);
}

void ThumbnailCache::clear() {
    // Reads under way belong to the files as they were.
    for (const QUuid& id : std::as_const(reading_))
        bump(id);
    for (auto it = entries_.cbegin(); it != entries_.cend(); ++it)
        bump(it.key());
    entries_.clear();
    none_.clear();
    stale_.clear();
    waiting_.clear();
    emit pictureChanged(QUuid());
}

} // namespace brisma
