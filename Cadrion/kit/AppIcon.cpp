/*
 * Maps icons to SVG artwork in the program's resources and turns them into coloured bitmaps. An
 * icon's name gives its resource path, a parsed document is kept per icon, and each rendering
 * yields a mask whose transparency is the shape and whose colour is replaced afterwards. Painting
 * and menus keep separate caches of finished bitmaps, because menus use a stretched rendering and
 * fixed colours. The caches and the shared documents have no locks, so calls belong on one thread.
 */
#include "Cadrion/kit/AppIcon.h"

#include <QCache>
#include <QFile>
#include <QPainter>
#include <QSvgRenderer>
#include <charconv>
#include <memory>

// Resources compiled into a static library must be registered by hand.
static void initKitResources() {
    // The macro declares a function in the global namespace, so it has to be used outside any
    // namespace.
    Q_INIT_RESOURCE(kit);
}

namespace brisma {
namespace {

struct Entry {
    AppIcon icon;
    const char* raw;
};

// The order matters: names are looked up by using the icon's numeric value as an index, so each
// row must stand at the position of its enumerator. A new icon needs its row in the same place.
const Entry kIcons[] = {
    {AppIcon::settings, "settings_3"},
    {AppIcon::more, "more_1"},
    {AppIcon::share, "upload"},
    {AppIcon::shuffle, "shuffle"},
    {AppIcon::undo, "back_2"},
    {AppIcon::redo, "forward_2"},
    {AppIcon::iphone, "cellphone_2"},
    {AppIcon::background, "palette"},
    {AppIcon::layout, "aspect_ratio"},
    {AppIcon::zoom, "zoom_in"},
    {AppIcon::photo, "pic"},
    {AppIcon::photoLibrary, "photo_album"},
    {AppIcon::trim, "scissors"},
    {AppIcon::delete_, "delete_2"},
    {AppIcon::rename, "pencil"},
    {AppIcon::duplicate, "copy_2"},
    {AppIcon::info, "information"},
    {AppIcon::help, "question"},
    {AppIcon::importVideo, "download_2"},
    {AppIcon::film, "film"},
    {AppIcon::light, "sun"},
    {AppIcon::dark, "moon"},
    {AppIcon::system, "brightness"},
    {AppIcon::font, "font_size"},
    {AppIcon::accent, "color_picker"},
    {AppIcon::sparkles, "sparkles"},
    {AppIcon::cleanStatusBar, "eye_close"},
    {AppIcon::shadow, "shadow"},
    {AppIcon::tap, "finger_tap"},
    {AppIcon::focus, "notification_off"},
    {AppIcon::stop, "stop"},
    {AppIcon::play, "play"},
    {AppIcon::pause, "pause"},
    {AppIcon::check, "check"},
    {AppIcon::close, "close"},
    {AppIcon::add, "add"},
    {AppIcon::lock, "lock"},
    {AppIcon::pattern, "dot_grid"},
    {AppIcon::chevronRight, "right"},
    {AppIcon::chevronDown, "down"},
    {AppIcon::warning, "alert"},
    {AppIcon::edit, "edit"},
    {AppIcon::time, "time"},
    {AppIcon::record, "video_camera"},
    {AppIcon::recordDot, "record"},
    {AppIcon::inspector, "inspector"},
    {AppIcon::sidebar, "sidebar"},
    {AppIcon::chevronLeft, "left"},
    {AppIcon::retry, "refresh_1"},
    {AppIcon::cloud, "cloud"},
    {AppIcon::restore, "refresh_2"},
};

void ensureResources() {
    // A function-local static is initialised once, so the registration runs on the first call
    // only.
    static const bool done = (initKitResources(), true);
    Q_UNUSED(done);
}

// One parsed artwork per icon, kept for the life of the process (51 small documents).
QSvgRenderer* rendererFor(AppIcon icon) {
    static QHash<int, std::shared_ptr<QSvgRenderer>> renderers;
    const int key = static_cast<int>(icon);
    auto it = renderers.find(key);
    if (it == renderers.end()) {
        // The registration has to come before the document is opened, or its resource path would
        // not be found.
        ensureResources();
        auto r = std::make_shared<QSvgRenderer>(assetPath(icon));
        r->setAspectRatioMode(Qt::KeepAspectRatio);
        it = renderers.insert(key, r);
    }
    // The cache keeps ownership of the renderer; callers get a borrowed pointer, or null if the
    // document did not load.
    return it.value()->isValid() ? it.value().get() : nullptr;
}

// Renders the shape in the artwork's own colours on a transparent ground. With fill the artwork is
// stretched to the whole area, otherwise it keeps its proportions. An unavailable document or an
// empty size gives a null image.
QImage renderMask(AppIcon icon, QSizeF pixels, bool fill) {
    QSvgRenderer* r = rendererFor(icon);
    if (!r || pixels.isEmpty()) return {};
    QImage img(pixels.toSize(), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    if (fill) {
        r->setAspectRatioMode(Qt::IgnoreAspectRatio);
        r->render(&p, QRectF(QPointF(0, 0), pixels));
        // The renderer is shared by all callers, so the usual mode is put back before anyone else
        // draws with it.
        r->setAspectRatioMode(Qt::KeepAspectRatio);
    } else {
        r->render(&p, QRectF(QPointF(0, 0), pixels));
    }
    return img;
}

QHash<QString, QImage>& cache() {
    static QHash<QString, QImage> c;
    return c;
}

} // namespace

QString rawValue(AppIcon icon) {
    return QString::fromLatin1(kIcons[static_cast<int>(icon)].raw);
}

// Searches the table for an exact, case-sensitive match; an unknown name gives nothing.
std::optional<AppIcon> appIconFromRaw(const QString& raw) {
    for (const Entry& e : kIcons)
        if (raw == QLatin1String(e.raw)) return e.icon;
    return std::nullopt;
}

QList<AppIcon> allAppIcons() {
    QList<AppIcon> all;
    for (const Entry& e : kIcons)
        all.append(e.icon);
    return all;
}

// For example, the icon named more_1 is found at ":/icons/ic_more_1.svg".
QString assetPath(AppIcon icon) {
    return QStringLiteral(":/icons/ic_") + rawValue(icon) + QStringLiteral(".svg");
}

// Works on its own copy, so the mask can be coloured again. A null mask is passed through, as
// painting on it is not possible.
QImage colorized(const QImage& mask, const QColor& color) {
    if (mask.isNull()) return mask;
    QImage out = mask.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter p(&out);
    // This mode keeps the mask's transparency and takes only the new colour; a half-transparent
    // colour makes the whole shape fainter.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(out.rect(), color);
    return out;
}

QImage renderIcon(AppIcon icon, double size, const QColor& color, double dpr) {
    // Whole pixels, at least one: 17 points at a density of 1.5 are 25.5 and become 26.
    const double px = std::max(1.0, std::round(size * dpr));
    QImage img = colorized(renderMask(icon, QSizeF(px, px), false), color);
    img.setDevicePixelRatio(dpr);
    return img;
}

void paintIcon(QPainter& painter, AppIcon icon, const QRectF& rect, const QColor& color) {
    if (rect.isEmpty()) return;
    const double dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    const double side = std::min(rect.width(), rect.height());
    // The size in the key is in device pixels, so 16 points at density 2 and 32 points at density
    // 1 share a bitmap. That works because drawing names its target rectangle explicitly. The
    // colour includes its alpha.
    const QString key = rawValue(icon) + QLatin1Char('|') + QString::number(side * dpr) + QLatin1Char('|') +
                        QString::number(color.rgba(), 16);
    // Holds up to 600 bitmaps, each counting as one, and drops the least recently used. The cache
    // owns them: the pointer is good only until another insertion may evict it.
    static QCache<QString, QImage> drawn(600);
    QImage* img = drawn.object(key);
    if (!img) {
        img = new QImage(renderIcon(icon, side, color, dpr));
        drawn.insert(key, img);
    }
    // The icon takes the largest square that fits, centred in the rectangle.
    const QRectF target(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, *img);
    painter.restore();
}

QString menuImageCacheKey(AppIcon icon, double size, bool tinted) {
    // The size as the shortest decimal text of a double, always with a fraction: 17 gives "17.0".
    char buf[64];
    // This conversion ignores the locale, so the decimal sign is always a point and keys are the
    // same everywhere.
    const auto res = std::to_chars(buf, buf + sizeof buf, size);
    QString number = QString::fromLatin1(buf, static_cast<int>(res.ptr - buf));
    // Texts with an exponent, such as 1e+30, and those for infinity or NaN are left as they are.
    if (!number.contains(QLatin1Char('.')) && !number.contains(QLatin1Char('e')) &&
        !number.contains(QLatin1Char('n')) && !number.contains(QLatin1Char('i')))
        number += QStringLiteral(".0");
    return rawValue(icon) + QLatin1Char('|') + number + QLatin1Char('|') +
           (tinted ? QStringLiteral("true") : QStringLiteral("false"));
}

// Gives a view of the live cache, not a copy: later menu images appear in it.
const QHash<QString, QImage>& menuImageCache() {
    return cache();
}

MenuImage menuImage(AppIcon icon, bool tinted) {
    return menuImage(icon, 17.0, tinted);
}

// Untinted images are drawn in black and returned with true, tinted ones in a fixed grey with
// false. Both variants are cached separately, since the flag is part of the key.
MenuImage menuImage(AppIcon icon, double size, bool tinted) {
    const QString key = menuImageCacheKey(icon, size, tinted);
    auto it = cache().constFind(key);
    if (it != cache().constEnd()) return {it.value(), !tinted};
    // Menus on high-density screens get a sharper bitmap; the size in points stays the same.
    const double dpr = 2.0;
    // At the usual 17 points this is a bitmap of 34 × 34 pixels, filled edge to edge.
    QImage mask = renderMask(icon, QSizeF(size * dpr, size * dpr), true);
    if (mask.isNull())
        return {QImage(), !tinted}; // missing artwork: nothing is cached, a later call tries again
    QImage img = tinted ? colorized(mask, QColor(0x8E, 0x8E, 0x93)) : colorized(mask, Qt::black);
    img.setDevicePixelRatio(dpr);
    cache().insert(key, img);
    return {img, !tinted};
}

} // namespace brisma
