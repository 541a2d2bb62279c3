#pragma once

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <QThreadPool>
#include <QUuid>
#include <functional>

namespace brisma {

// The project thumbnails the window shows. Nothing is read at start-up: a picture is read from its
// project's "thumb.jpg" when it is first asked for (the rows on screen ask), decoded at a reduced size
// off the GUI thread, and kept in a cache of bounded size that lets the least recently used go. With
// thousands of projects only the pictures in view and around it are in memory.
//
// Freshly drawn pictures are put in by the store; a put, forget() or reload() makes a read of the same
// project that is under way come back to nothing (a generation number per project), so an older file never
// replaces a newer picture.
//
// GUI thread: every call and signal; only reading and decoding run on the cache's own pool.
class ThumbnailCache : public QObject {
    Q_OBJECT
public:
    // The longest side of a kept picture: enough to fill the list's 44-point square at three device
    // pixels per point, whatever the canvas shape.
    static constexpr int kPictureSide = 256;
    // Pictures kept: several screens of rows.
    static constexpr int kCapacity = 160;
    // Reads waiting at most: the newest wishes are served first, and rows long scrolled past are dropped.
    static constexpr int kMaximumWaiting = 64;

    // Where a project's "thumb.jpg" is.
    using FileOf = std::function<QString(const QUuid&)>;
    explicit ThumbnailCache(FileOf fileOf, QObject* parent = nullptr);
    ~ThumbnailCache() override;

    // The project's picture when it is in memory. Otherwise a null image, and the file is read unless it
    // is known to hold none; pictureChanged(id) follows when a picture came.
    QImage picture(const QUuid& id);
    // What is in memory, without reading anything or counting as a use.
    QImage cached(const QUuid& id) const { return entries_.value(id).picture; }
    bool contains(const QUuid& id) const { return entries_.contains(id); }
    int size() const { return int(entries_.size()); }
    // A read of the project's file is asked for or under way.
    bool isReading(const QUuid& id) const { return reading_.contains(id) || waiting_.contains(id); }

    // A freshly drawn picture (already reduced, reduced()) replaces what is kept.
    void put(const QUuid& id, const QImage& picture);
    // The file changed on disk: read it again at the next ask; the picture kept meanwhile stays.
    void reload(const QUuid& id);
    void forget(const QUuid& id);
    // Every project's file may have changed (the projects were read again).
    void clear();

    // A picture brought to the kept size: at most kPictureSide on its longer side. Any thread.
    static QImage reduced(const QImage& picture);
    // Reads a thumbnail file at the kept size; a null image when it holds no picture. Any thread.
    static QImage read(const QString& path);

signals:
    // A project's picture came, changed or went; a null id: any of them may have.
    void pictureChanged(const QUuid& id);

private:
    struct Entry {
        QImage picture;
        quint64 lastUse = 0;
    };
    void want(const QUuid& id);
    void startReads();
    void arrived(const QUuid& id, quint64 generation, const QImage& picture);
    void keep(const QUuid& id, const QImage& picture);
    quint64 bump(const QUuid& id) { return ++generations_[id]; }

    FileOf fileOf_;
    QThreadPool pool_;
    QHash<QUuid, Entry> entries_;
    QSet<QUuid> none_;  // read, and found to hold no picture
    QSet<QUuid> stale_; // kept, but the file changed
    QHash<QUuid, quint64> generations_;
    QList<QUuid> waiting_; // newest last
    QSet<QUuid> reading_;
    quint64 clock_ = 0;
};

} // namespace brisma
