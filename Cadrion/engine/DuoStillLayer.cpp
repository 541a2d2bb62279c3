// The foldable's still layer: the background with the rig's faces as they look without a recording, baked
// once per look, pose, canvas and device offset. A frame at rest is that layer with only the pixels the
// recording can reach drawn again over the background.

#include "Cadrion/engine/Composer.h"
#include "Cadrion/engine/DuoRendering.h"
#include "Cadrion/model/CadrionProject.h"

#include <QImage>

namespace brisma {

namespace {

QString layerKey(const CadrionProject& project, QSize size, const QString& rigKey, QPointF offset) {
    return Composer::backgroundKey(project, size) + QLatin1String("||") + rigKey + QLatin1Char('|') +
           QString::number(offset.x()) + QLatin1Char(',') + QString::number(offset.y());
}

} // namespace

std::optional<Composer::LayeredFrame> Composer::duoStillFrame(const Picture& content,
                                                              const std::optional<Picture>& cover,
                                                              const CadrionProject& project, double time,
                                                              QSize size,
                                                              const std::optional<PreviewMove>& move) {
    if (project.device != CadrionProject::kDuoDevice || project.duoStyle() != DuoStyle::ThreeD)
        return std::nullopt;
    const std::optional<DuoStill> still = duoStill(*this, content, cover, project, time, size, move);
    if (!still) return std::nullopt;
    const QRect canvas(QPoint(0, 0), size);
    const QString key = layerKey(project, size, still->key, deviceOffset(project, size));
    std::optional<DuoLayer> layer;
    {
        std::lock_guard guard(lock);
        if (const DuoLayer* hit = duoLayers.find(key)) layer = *hit;
    }
    const QRect live = still->faces.live & canvas;
    bool made = false;
    if (!layer) {
        const Picture back = background(project, size);
        const QImage baked =
            still->faces.kept.over(back).cropped(QRectF(canvas)).toImage(canvas, false, context);
        if (baked.isNull())
            return LayeredFrame{still->faces.picture.over(back).cropped(QRectF(canvas)), {}, {}};
        layer = DuoLayer{Picture::fromImage(baked), baked, back, {}, {}, {}};
        made = true;
    }
    const QRectF window(live);
    if (!live.isEmpty() && (made || layer->live != live)) {
        layer->live = live;
        layer->backLive = layer->back.cropped(window);
        layer->outside = outsideOf(layer->picture, live);
        made = true;
    }
    if (made) {
        std::lock_guard guard(lock);
        duoLayers.insert(key, *layer);
    }
    if (live.isEmpty()) return LayeredFrame{layer->picture, {}, {}};
    const Picture frame = still->faces.picture.cropped(window).over(layer->backLive).over(layer->outside);
    // Outside the live rectangle the frame is the layer's pixels: an export renders only that rectangle.
    const QRect part = evenLive(window, size);
    return LayeredFrame{frame, part.isEmpty() ? QImage() : layer->baked, part};
}

} // namespace brisma
