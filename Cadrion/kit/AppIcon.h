#pragma once

#include <QColor>
#include <QHash>
#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>
#include <optional>

class QPainter;

namespace brisma {

// The application's own icon set. Each case is drawn from the single-colour artwork "ic_<raw value>.svg"
// compiled into the program; raw values are not the case names and are matched exactly.
enum class AppIcon {
    settings,
    more,
    share,
    shuffle,
    undo,
    redo,
    iphone,
    background,
    layout,
    zoom,
    photo,
    photoLibrary,
    trim,
    delete_,
    rename,
    duplicate,
    info,
    help,
    importVideo,
    film,
    light,
    dark,
    system,
    font,
    accent,
    sparkles,
    cleanStatusBar,
    shadow,
    tap,
    focus,
    stop,
    play,
    pause,
    check,
    close,
    add,
    lock,
    pattern,
    chevronRight,
    chevronDown,
    warning,
    edit,
    time,
    record,
    recordDot,
    inspector,
    sidebar,
    chevronLeft,
    retry,
    cloud,
    restore
};

QString rawValue(AppIcon icon);
std::optional<AppIcon> appIconFromRaw(const QString& raw);
QList<AppIcon> allAppIcons();
// The artwork's resource path, ":/icons/ic_<raw value>.svg".
QString assetPath(AppIcon icon);

// The icon drawn in one colour into a square image of side size × dpr pixels (device pixel ratio set),
// the artwork aspect-fitted and centred. An empty image when the artwork is missing.
QImage renderIcon(AppIcon icon, double size, const QColor& color, double dpr = 1.0);
// Draws the icon into rect (aspect-fitted, centred) in one colour, at the painter's pixel density.
void paintIcon(QPainter& painter, AppIcon icon, const QRectF& rect, const QColor& color);

// A menu image: the icon rendered into a square of `size` points filling it. Untinted it is a template
// (black with alpha) that the menu colours like its text; tinted it is drawn in a fixed system grey.
// Rendered once per icon, size and tint, then served from the cache for the life of the process.
struct MenuImage {
    QImage image;
    bool isTemplate = true;
};
MenuImage menuImage(AppIcon icon, bool tinted);
MenuImage menuImage(AppIcon icon, double size, bool tinted);
// "upload|17.0|false"
QString menuImageCacheKey(AppIcon icon, double size, bool tinted);
const QHash<QString, QImage>& menuImageCache();
// A template image coloured for display (the menu's text colour).
QImage colorized(const QImage& templateImage, const QColor& color);

} // namespace brisma
