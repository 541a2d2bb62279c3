/*
 * Brings movies and photos into a project's folder and takes them out again. A picked movie is
 * first copied to a temporary file, which is then moved into the folder under a fresh random name;
 * a photo is decoded in memory, shrunk, flattened and written as a JPEG. A new clip or cover
 * counts as unused until the caller has stored the returned value in the project, so a clean-up
 * run before that would delete it.
 */
#include "Cadrion/store/ProjectMedia.h"

#include "Cadrion/media/Asset.h"
#include "Cadrion/model/Identifiers.h"
#include "Cadrion/store/FileTools.h"
#include "Cadrion/store/Folder.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QPainter>
#include <QUuid>
#include <cmath>
#include <libheif/heif.h>
#include <memory>

namespace brisma {

namespace {

constexpr int kLongestBackgroundSide = 2400;
// A decoded photo may take this much memory; a 48-megapixel phone photo needs about 200 MB.
constexpr int kPhotoAllocationLimitMB = 512;

QString extensionOf(const QString& path) {
    return QFileInfo(path).suffix();
}

// The first group of a UUID, eight hexadecimal digits, which keeps names short yet apart within
// one folder.
QString shortId() {
    return uuidString(QUuid::createUuid()).left(8);
}

bool looksLikeHeif(const QByteArray& data) {
    // A HEIF file names its type in its first 12 bytes, so fewer cannot be judged.
    if (data.size() < 12) return false;
    const auto result =
        heif_check_filetype(reinterpret_cast<const uint8_t*>(data.constData()), int(data.size()));
    // Any other answer, "maybe" included, leaves the data to Qt's reader.
    return result == heif_filetype_yes_supported;
}

// HEIC/HEIF photos from phones, turned upright by their rotation and mirroring properties.
QImage decodeHeif(const QByteArray& data) {
    // The context reads straight from `data` without a copy, so the bytes must outlive it.
    // Declared first, it is also released last, after the handle and the image taken from it.
    std::unique_ptr<heif_context, decltype(&heif_context_free)> context(heif_context_alloc(),
                                                                        heif_context_free);
    if (!context) return {};
    if (heif_context_read_from_memory_without_copy(context.get(), data.constData(), size_t(data.size()),
                                                   nullptr)
            .code != heif_error_Ok)
        return {};
    heif_image_handle* rawHandle = nullptr;
    if (heif_context_get_primary_image_handle(context.get(), &rawHandle).code != heif_error_Ok) return {};
    std::unique_ptr<heif_image_handle, decltype(&heif_image_handle_release)> handle(
        rawHandle, heif_image_handle_release);
    const qint64 w = heif_image_handle_get_width(handle.get());
    const qint64 h = heif_image_handle_get_height(handle.get());
    // Checked before decoding, at four bytes a pixel: 8000 x 6000 needs 192,000,000 bytes and
    // passes the limit of 536,870,912. The 64-bit sides keep the product from overflowing an int.
    if (w <= 0 || h <= 0 || w * h * 4 > qint64(kPhotoAllocationLimitMB) * 1024 * 1024) return {};
    heif_image* rawImage = nullptr;
    if (heif_decode_image(handle.get(), &rawImage, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr)
            .code != heif_error_Ok)
        return {};
    std::unique_ptr<heif_image, decltype(&heif_image_release)> image(rawImage, heif_image_release);
    // Rows may be padded beyond width * 4 bytes, so QImage is given the stride rather than left to
    // work it out.
    int stride = 0;
    const uint8_t* pixels = heif_image_get_plane_readonly(image.get(), heif_channel_interleaved, &stride);
    const int width = heif_image_get_width(image.get(), heif_channel_interleaved);
    const int height = heif_image_get_height(image.get(), heif_channel_interleaved);
    if (!pixels || width <= 0 || height <= 0) return {};
    // Deep copy: the pixels belong to the heif image.
    return QImage(pixels, width, height, stride, QImage::Format_RGBA8888).copy();
}

QImage decodePhoto(const QByteArray& data) {
    // The bytes decide, since no file name comes with them.
    if (looksLikeHeif(data)) return decodeHeif(data);
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAutoTransform(true); // EXIF orientation
    reader.setAllocationLimit(kPhotoAllocationLimitMB);
    return reader.read();
}

} // namespace

std::optional<PickedMovie> PickedMovie::receive(const QString& sourcePath, QString* error,
                                                const QString& temporaryFolder) {
    QString extension = extensionOf(sourcePath);
    if (extension.isEmpty()) extension = QStringLiteral("mov");
    const QString folder = temporaryFolder.isEmpty() ? QDir::tempPath() : temporaryFolder;
    const QString target =
        folder + QStringLiteral("/import-") + uuidString(QUuid::createUuid()) + u'.' + extension;
    QFile source(sourcePath);
    if (!source.copy(target)) {
        if (error) *error = QStringLiteral("The movie could not be copied: %1.").arg(source.errorString());
        // The caller never learns the target's name after a failure, so whatever was written there
        // has to go now.
        QFile::remove(target);
        return std::nullopt;
    }
    return PickedMovie{TemporaryFile{target}};
}

namespace ProjectMedia {

// "clip-" and "Holiday.MOV" give a name like "clip-1A2B3C4D.mov"; nothing of the picked file's own
// name survives but its extension.
QString newMediaName(const QString& prefix, const QString& sourcePath) {
    QString extension = extensionOf(sourcePath).toLower();
    if (extension.isEmpty()) extension = QStringLiteral("mov");
    return prefix + shortId() + u'.' + extension;
}

// The movie is moved first and measured in its final place, so the clip's name and length describe
// the same file. The continuation holds copies of the name and path, as it may run after this call
// has returned.
QFuture<std::optional<Clip>> importClip(TemporaryFile movie, const QString& projectFolder) {
    const QString name = newMediaName(QStringLiteral("clip-"), movie.path);
    const QString target = projectFolder + u'/' + name;
    if (!files::moveFile(movie.path, target)) return QtFuture::makeReadyFuture(std::optional<Clip>());
    return Asset::loadAsync(target).then([name, target](AssetPtr asset) -> std::optional<Clip> {
        const double seconds = asset ? asset->duration().seconds() : std::nan("");
        // Written as a negated "greater than" so that NaN, which stands for a movie that did not
        // load, is refused too; "seconds <= kMinimumLength" would let it through.
        if (!(seconds > Clip::kMinimumLength)) {
            QFile::remove(target);
            return std::nullopt;
        }
        // The clip starts out untrimmed: a movie of 12.5 seconds gives 0, 12.5 and 12.5.
        return Clip{QUuid::createUuid(), name, 0, seconds, seconds, std::nullopt, std::nullopt};
    });
}

std::optional<QString> importCoverVideo(const CadrionProject& project, TemporaryFile movie,
                                        const QString& projectFolder) {
    const QString name = newMediaName(QStringLiteral("cover-"), movie.path);
    if (!files::moveFile(movie.path, projectFolder + u'/' + name)) return std::nullopt;
    // The old cover goes only after the new one is in place, so a failed move leaves the project
    // with the cover it had.
    if (project.coverVideo) removeMediaFile(projectFolder, *project.coverVideo);
    return name;
}

std::optional<QString> importBackgroundImage(const QByteArray& data, const QString& projectFolder) {
    QImage image = decodePhoto(data);
    if (image.isNull()) return std::nullopt;
    const int longest = std::max(image.width(), image.height());
    // Capped at 1, so a small photo is never enlarged: 4000 x 3000 gets 0.6 and becomes 2400 x
    // 1800, while 800 x 600 stays as it is.
    const double scale = std::min(double(kLongestBackgroundSide) / longest, 1.0);
    if (scale < 1) {
        // A very thin picture could round to nothing: 10000 x 2 gets 0.24, and its height of 0.48
        // is raised from 0 to 1.
        const QSize target(std::max(1, int(std::lround(image.width() * scale))),
                           std::max(1, int(std::lround(image.height() * scale))));
        image = image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    // JPEG has no alpha: transparent parts end up black, as an opaque bitmap of the photo would show them.
    if (image.hasAlphaChannel()) {
        QImage opaque(image.size(), QImage::Format_RGB32);
        opaque.fill(Qt::black);
        QPainter painter(&opaque);
        painter.drawImage(0, 0, image);
        // Painting ends before the bitmap is handed on, so `image` does not share pixels with a
        // bitmap still being drawn on.
        painter.end();
        image = opaque;
    }

    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpg");
    writer.setQuality(90);
    // Encoded in memory first, so a failure here leaves no file in the folder.
    if (!writer.write(image)) return std::nullopt;

    const QString name = QStringLiteral("background-") + shortId() + QStringLiteral(".jpg");
    if (files::Folder::openNoLink(projectFolder).write(name, jpeg) != 0) return std::nullopt;
    // The prefix belongs to the background value, not to the file: "image:background-1A2B3C4D.jpg"
    // names "background-1A2B3C4D.jpg".
    return QStringLiteral("image:") + name;
}

void removeMediaFile(const QString& projectFolder, const QString& name) {
    files::Folder::openNoLink(projectFolder).removeFile(name);
}

bool hasCoverVideoFile(const CadrionProject& project, const QString& projectFolder) {
    if (!project.coverVideo) return false;
    const QString path = files::childPath(projectFolder, *project.coverVideo);
    // An empty path counts as no cover, and so does a folder of that name.
    return !path.isEmpty() && QFileInfo(path).isFile();
}

void removeUnusedMediaFiles(const CadrionProject& project, const QString& projectFolder) {
    // Gathered before anything is removed: clips may share a file, and one use is enough to keep
    // it.
    QSet<QString> used;
    for (const Clip& clip : project.clips())
        used.insert(clip.file);
    if (project.coverVideo) used.insert(*project.coverVideo);
    const files::Folder folder = files::Folder::openNoLink(projectFolder);
    for (const QString& name : folder.entries()) {
        // These prefixes must stay the ones importClip and importCoverVideo pass to newMediaName.
        // "recording.mp4" and the background photos match neither, so they stay even when nothing
        // uses them.
        const bool media = name.startsWith(QLatin1String("clip-")) || name.startsWith(QLatin1String("cover-"));
        if (media && !used.contains(name) && folder.kind(name) != files::Folder::Kind::folder)
            folder.removeFile(name);
    }
}

} // namespace ProjectMedia

} // namespace brisma
