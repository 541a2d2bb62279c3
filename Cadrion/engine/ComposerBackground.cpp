// The canvas background: photo, built-in photo, gradient or colour filling the canvas, optionally blurred,
// optionally patterned; made once per settings and canvas size, baked and cached.

#include "Cadrion/engine/Composer.h"
#include "Cadrion/model/BackgroundPresets.h"
#include "Cadrion/model/CadrionProject.h"
#include "Cadrion/model/Formatting.h"
#include "Cadrion/model/PatternTiles.h"

#include <QDir>
#include <QImage>
#include <QImageReader>
#include <QPainter>
#include <QStandardPaths>
#include <cmath>

namespace brisma {

namespace {

// Turns a project's background string into a canvas-sized picture. background() looks up the full
// key, then the pattern-free base key, and when both miss it calls baseBackground(), which tries a
// project image, a preset photo and a resolved style in that order. Blur belongs to the base and
// the pattern is laid over it afterwards, so changing only the pattern reuses the blurred base.
// Both stages share the backgrounds cache and projectsFolder_ under one lock, which
// baseBackground() expects its caller to hold.
const QString kImagePrefix = QStringLiteral("image:");

// The largest blur the editor's slider writes; larger, negative or invalid values are limited where the
// blur is drawn so that a damaged document cannot ask for an unbounded filter.
constexpr double kMaxBlur = 1.0;

// A missing blur counts as 0. The finite test must come before the clamp, because NaN compares
// false with both bounds and would pass through std::clamp unchanged.
double usableBlur(const std::optional<double>& blur) {
    if (!blur || !std::isfinite(*blur)) return 0;
    return std::clamp(*blur, 0.0, kMaxBlur);
}

// Clamping before the cast matters: converting a double outside the qint64 range is undefined
// behaviour.
QString wholePart(double v) {
    if (!std::isfinite(v)) return QStringLiteral("0");
    return QString::number(static_cast<qint64>(std::clamp(std::trunc(v), -9.0e18, 9.0e18)));
}

QString upperId(const QUuid& id) {
    return id.toString(QUuid::WithoutBraces).toUpper();
}

// Keeps a name read from a document to one entry directly inside the project's folder, with no way
// to step up or down the tree.
bool isSingleComponent(const QString& name) {
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..") &&
           !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\')) && !name.contains(QChar(0));
}

QImage loadImage(const QString& path) {
    if (path.isEmpty()) return {};
    QImageReader reader(path);
    reader.setAutoTransform(true); // phone photos carry their orientation in EXIF
    return reader.read();
}

double luminance8(const std::array<float, 4>& premultiplied) {
    // The average as one 8-bit sRGB pixel, as it would be read back from a render.
    auto byte = [](float v) { return std::round(std::clamp(v, 0.0f, 1.0f) * 255.0); };
    return (0.299 * byte(premultiplied[0]) + 0.587 * byte(premultiplied[1]) +
            0.114 * byte(premultiplied[2])) /
           255;
}

} // namespace

QString Composer::defaultProjectsFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/Brisma/Projects");
}

void Composer::setProjectsFolder(const QString& folder) {
    std::lock_guard guard(lock);
    projectsFolder_ = folder;
}

QString Composer::backgroundBaseKey(const CadrionProject& project, QSize size) {
    QString key;
    // An image name is only meaningful inside its project's folder, so the id keeps equal names in
    // two projects from sharing a cache entry.
    if (project.background.startsWith(kImagePrefix)) key = upperId(project.id);
    key += project.background;
    // The stored blur goes in as whole hundredths, so 0.5 gives "|b50".
    key += QStringLiteral("|b") + wholePart(project.bgBlur.value_or(0) * 100);
    key +=
        QLatin1Char('|') + QString::number(size.width()) + QLatin1Char('x') + QString::number(size.height());
    return key;
}

QString Composer::backgroundKey(const CadrionProject& project, QSize size) {
    const QString base = backgroundBaseKey(project, size);
    const BackgroundPattern pattern = project.pattern();
    // Without a pattern both keys are equal, so the first lookup in background() already finds the
    // base.
    if (pattern == BackgroundPattern::None) return base;
    return base + QLatin1Char('|') + rawValue(pattern) + QLatin1Char('|') +
           project.patternSettings().cacheKey();
}

Picture Composer::aspectFill(const QImage& image, QSize size) {
    const int W = std::max(1, size.width()), H = std::max(1, size.height());
    QImage canvas(W, H, QImage::Format_ARGB32_Premultiplied);
    // White shows through wherever the image is transparent.
    canvas.fill(Qt::white);
    if (!image.isNull()) {
        const double w = image.width(), h = image.height();
        // The larger ratio covers the canvas and the overflow is cropped evenly. A 4000x3000 photo
        // on 1080x1920 has ratios 0.27 and 0.64, is drawn at 2560x1920 and starts at x = -740.
        const double k = std::max(W / w, H / h);
        const QRectF target((W - w * k) / 2, (H - h * k) / 2, w * k, h * k);
        // Area-average to the drawn size first: a plain bilinear draw of a large photo would alias.
        const QImage scaled = image.scaled(int(std::ceil(w * k)), int(std::ceil(h * k)),
                                           Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        QPainter p(&canvas);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(target, scaled);
    }
    return Picture::fromImage(canvas);
}

bool Composer::prefersBlackPattern(const Picture& base, QSize size) {
    const double L = luminance8(base.averageColor(QRectF(0, 0, size.width(), size.height())));
    return L > 0.6;
}

Picture Composer::background(const CadrionProject& project, QSize size) {
    const QString baseKey = backgroundBaseKey(project, size);
    const QString fullKey = backgroundKey(project, size);
    const QRectF canvas(0, 0, size.width(), size.height());

    // Held throughout: background work is serialised, and one canvas is made once.
    std::lock_guard guard(lock);
    // Returned by value while the lock is still held, so callers never keep a pointer into the
    // cache.
    if (const Picture* hit = backgrounds.find(fullKey)) return *hit;

    Picture base;
    if (const Picture* hit = backgrounds.find(baseKey))
        base = *hit;
    else
        base = baseBackground(project.background, project, size, baseKey);

    const BackgroundPattern pattern = project.pattern();
    // No insert is needed here, since baseBackground() has already stored the base under this same
    // key.
    if (pattern == BackgroundPattern::None) return base;

    const PatternSettings settings = project.patternSettings();
    // Without a chosen colour, the contrast is judged on the finished base, after its blur.
    QColor color = settings.color ? colorFromHex(*settings.color)
                                  : (prefersBlackPattern(base, size) ? QColor(Qt::black) : QColor(Qt::white));
    // Replaces any alpha the colour already had; a non-finite opacity makes the pattern fully
    // transparent.
    color.setAlphaF(float(std::clamp(std::isfinite(settings.opacity) ? settings.opacity : 0.0, 0.0, 1.0)));

    // Scales the pattern with the short side, so a 2160x3840 canvas gets k = 2 and keeps the
    // proportions of a 1080x1920 one.
    const double k = std::min(size.width(), size.height()) / 1080.0;
    const QImage layer = patternLayer(pattern, size, settings, color, k);
    Picture result = layer.isNull() ? base : Picture::fromImage(layer).over(base);
    result = bake(result.cropped(canvas));
    backgrounds.insert(fullKey, result);
    return result;
}

Picture Composer::baseBackground(const QString& background, const CadrionProject& project, QSize size,
                                 const QString& key) {
    const QRectF canvas(0, 0, size.width(), size.height());
    std::optional<Picture> picture;

    if (background.startsWith(kImagePrefix)) {
        const QString name = background.mid(kImagePrefix.size());
        // A rejected name or unreadable file is not an error: picture stays empty and the next
        // source is tried.
        if (isSingleComponent(name)) {
            const QString folder = projectsFolder_.isEmpty() ? defaultProjectsFolder() : projectsFolder_;
            const QImage image =
                loadImage(QDir(folder).filePath(upperId(project.id) + QLatin1Char('/') + name));
            if (!image.isNull()) picture = aspectFill(image, size);
        }
    }
    if (!picture) {
        if (const std::optional<PhotoPreset> preset = PhotoPreset::preset(background)) {
            const QImage image = loadImage(PhotoPreset::imagePath(preset->name));
            if (!image.isNull()) picture = aspectFill(image, size);
        }
    }
    if (!picture) {
        const QImage image = BackgroundStyle::resolve(background).image(size);
        if (!image.isNull()) picture = Picture::fromImage(image);
    }
    Picture result = picture ? *picture : Picture::solid(Qt::white).cropped(canvas);

    const double blur = usableBlur(project.bgBlur);
    // Tiny blurs skip the filter. Sigma follows the short side, so blur 0.5 on 1080x1920 gives
    // 1080 * 0.04 * 0.5 = 21.6 pixels.
    if (blur > 0.005) {
        // Repeated edges keep the borders from darkening.
        const double sigma = std::min(size.width(), size.height()) * 0.04 * blur;
        // The order matters: clamping extends the edges without limit, so the crop has to follow
        // the blur to bring the picture back to canvas size.
        result = result.clampedToExtent().gaussianBlur(sigma).cropped(canvas);
    }
    result = bake(result.cropped(canvas));
    backgrounds.insert(key, result);
    return result;
}

} // namespace brisma
