#pragma once

// The pictures of the photo tiles: the preset photos and the user's stored photo, each decoded off the
// GUI thread once per file, modification time and size and reduced to 260 pixels wide (the photos are up
// to 2400 pixels: a project change, a blur tick for one, must not decode them again). At most kCapacity
// pictures are kept (under 15 MB at 260 × 563 pixels each), the one used longest ago going first; a file
// that does not decode is remembered as such until it changes. GUI thread only.

#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QSet>
#include <QString>

#include <optional>

namespace brisma {

class BackgroundPictures : public QObject {
    Q_OBJECT
public:
    static constexpr int kWidth = 260;
    static constexpr int kCapacity = 24;

    enum class State { missing, decoding, ready, broken };
    struct Picture {
        State state = State::missing;
        QImage image; // only when ready
    };

    static BackgroundPictures& shared();
    explicit BackgroundPictures(QObject* parent = nullptr);

    // The picture of the file as it is on disk now. A file not decoded yet (or changed since) starts its
    // decode and reads as decoding; `changed` follows when it is done.
    Picture picture(const QString& path);
    int size() const { return int(entries_.size()); }

    // The reduced picture of a file: kWidth wide (never enlarged), upright; null when it does not decode.
    static QImage decode(const QString& path);

signals:
    void changed(const QString& path);

private:
    struct Key {
        QString path;
        QDateTime modified;
        qint64 bytes = 0;
        bool operator==(const Key&) const = default;
    };
    struct Entry {
        Key key;
        QImage image;
        quint64 used = 0;
    };
    void store(const Key& key, QImage image);

    QHash<QString, Entry> entries_;
    QSet<QString> decoding_; // paths whose decode is running
    quint64 clock_ = 0;
};

} // namespace brisma
