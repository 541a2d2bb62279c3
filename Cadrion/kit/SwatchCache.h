#pragma once

#include <QHash>
#include <QImage>
#include <QSize>
#include <QString>
#include <functional>

namespace brisma {

struct BackgroundStyle;

// The square previews of gradient background presets, 112 × 112 pixels, drawn once per preset id and
// kept for the life of the process. `draw` renders the preset at a size; it runs only on a miss.
namespace SwatchCache {

constexpr int kSide = 112;

QImage swatchImage(const QString& presetId, const std::function<QImage(QSize)>& draw);
// A gradient preset's swatch, keyed by its id.
QImage swatchImage(const BackgroundStyle& style);
const QHash<QString, QImage>& entries();

} // namespace SwatchCache
} // namespace brisma
