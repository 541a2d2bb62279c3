/*
 * Looks a swatch up by preset id and, on a miss, draws and stores it.
 */
#include "Cadrion/kit/SwatchCache.h"

#include "Cadrion/model/BackgroundPresets.h"

namespace brisma::SwatchCache {
namespace {
QHash<QString, QImage>& table() {
    static QHash<QString, QImage> t;
    return t;
}
} // namespace

QImage swatchImage(const QString& presetId, const std::function<QImage(QSize)>& draw) {
    auto it = table().constFind(presetId);
    if (it != table().constEnd()) return it.value();
    QImage img = draw ? draw(QSize(kSide, kSide)) : QImage();
    table().insert(presetId, img);
    return img;
}

QImage swatchImage(const BackgroundStyle& style) {
    // Only the id is compared, so a style changed under the same id keeps its first picture.
    return swatchImage(style.id, [&style](QSize size) { return style.image(size); });
}

const QHash<QString, QImage>& entries() {
    return table();
}

} // namespace brisma::SwatchCache
