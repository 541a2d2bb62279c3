#include "Cadrion/editor/BackgroundPictures.h"

#include <QFileInfo>
#include <QFuture>
#include <QImageReader>
#include <QPointer>
#include <QtConcurrent>

#include <algorithm>

namespace brisma {

BackgroundPictures& BackgroundPictures::shared() {
    static BackgroundPictures* pictures = new BackgroundPictures; // lives as long as the process
    return *pictures;
}

BackgroundPictures::BackgroundPictures(QObject* parent) : QObject(parent) {}

BackgroundPictures::Picture BackgroundPictures::picture(const QString& path) {
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile()) return {};
    const Key key{path, info.lastModified(), info.size()};
    auto it = entries_.find(path);
    if (it != entries_.end() && it->key == key) {
        it->used = ++clock_;
        if (it->image.isNull()) return {State::broken, {}};
        return {State::ready, it->image};
    }
    if (!decoding_.contains(path)) {
        decoding_.insert(path);
        QPointer<BackgroundPictures> self(this);
        QtConcurrent::run([path] { return decode(path); }).then(this, [self, key](QImage image) {
            // A decode that is done before the continuation is attached runs it inside this call: the
            // answer still comes after it, from the event loop, as for every other caller.
            if (self) QMetaObject::invokeMethod(self, [self, key, image = std::move(image)]() mutable {
                    self->decoding_.remove(key.path);
                    self->store(key, std::move(image));
                    emit self->changed(key.path);
                }, Qt::QueuedConnection);
        });
    }
    return {State::decoding, {}};
}

void BackgroundPictures::store(const Key& key, QImage image) {
    entries_.insert(key.path, Entry{key, std::move(image), ++clock_});
    while (entries_.size() > kCapacity) {
        auto oldest = std::min_element(entries_.begin(), entries_.end(),
                                       [](const Entry& a, const Entry& b) { return a.used < b.used; });
        entries_.erase(oldest);
    }
}

QImage BackgroundPictures::decode(const QString& path) {
    QImageReader reader(path);
    reader.setAutoTransform(true);
    // Decoding straight to the reduced size keeps a 2400-pixel photo from being expanded whole.
    QSize size = reader.size();
    if (reader.transformation() & QImageIOHandler::TransformationRotate90) size.transpose();
    if (size.isValid() && size.width() > kWidth) {
        const int height = std::max(1, int(std::lround(double(kWidth) * size.height() / size.width())));
        QSize scaled(kWidth, height);
        // The reader scales before it turns the picture upright.
        if (reader.transformation() & QImageIOHandler::TransformationRotate90) scaled.transpose();
        reader.setScaledSize(scaled);
    }
    QImage image = reader.read();
    if (image.isNull()) return {};
    if (image.width() > kWidth) image = image.scaledToWidth(kWidth, Qt::SmoothTransformation);
    return image.convertToFormat(QImage::Format_ARGB32_Premultiplied);
}

} // namespace brisma
