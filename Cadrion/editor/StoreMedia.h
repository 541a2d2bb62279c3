#pragma once

// The editor's file work done for real: the store's media imports and thumbnail strips from the media
// layer's image generator, each on the global thread pool. Answers are delivered on the GUI thread even
// when this object has gone, so the one who asked can still adopt or remove a file that was moved in.

#include "Cadrion/editor/EditorMedia.h"

namespace brisma {

class StoreMedia final : public EditorMedia {
public:
    static constexpr int kThumbnailWidth = 140;
    static constexpr int kThumbnailHeight = 300;
    static constexpr double kThumbnailTolerance = 0.3;

    void receiveMovie(const QString& path, std::function<void(std::optional<TemporaryFile>)> done) override;
    void importClip(TemporaryFile movie, const QString& projectFolder,
                    std::function<void(std::optional<Clip>)> done) override;
    void importCover(const CadrionProject& project, TemporaryFile movie, const QString& projectFolder,
                     std::function<void(std::optional<QString>)> done) override;
    void importBackground(QByteArray data, const QString& projectFolder,
                          std::function<void(std::optional<QString>)> done) override;
    void importBackgroundFile(const QString& path, bool temporary, const QString& projectFolder,
                              std::function<void(std::optional<QString>)> done) override;
    void clipThumbnails(const QString& path, int count, std::function<void(QList<QImage>)> done) override;
    void duoThumbnails(QList<DuoThumbnailJob> jobs, QColor accent,
                       std::function<void(QHash<QString, QImage>)> done) override;

    // The strip itself, on the calling thread.
    static QList<QImage> makeThumbnails(const QString& path, int count);
    // The foldable's pictures, on the calling thread, with the engine's shared painter.
    static QHash<QString, QImage> makeDuoThumbnails(const QList<DuoThumbnailJob>& jobs, const QColor& accent);
};

} // namespace brisma
