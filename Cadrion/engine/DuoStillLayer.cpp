// The foldable's still layer: the background with the rig's faces as they look without a recording, baked
// once per look, pose, canvas and device offset. A frame at rest is that layer with only the pixels the
// recording can reach drawn again over the background.

#include "Cadrion/engine/Composer.h"
#include "Cadrion/engine/DuoRendering.h"
#include "Cadrion/model/CadrionProject.h"

#include <QImage>
#include <algorithm>
#include <vector>

namespace brisma {

namespace {

QString layerKey(const CadrionProject& project, QSize size, const QString& rigKey, QPointF offset) {
    return Composer::backgroundKey(project, size) + QLatin1String("||") + rigKey + QLatin1Char('|') +
           QString::number(offset.x()) + QLatin1Char(',') + QString::number(offset.y());
}

// The live rectangle cut into rectangles apart from one another: those the windows cover, and the rest.
// Rows are cut at every window's edge; along each band of them, the windows' runs and the gaps between.
struct LiveParts {
    std::vector<QRect> drawn, kept;
};

// Adds r to the parts, joined to the part of the band before it when that has the same columns.
void addPart(std::vector<QRect>& parts, const QRect& r) {
    for (QRect& part : parts)
        if (part.left() == r.left() && part.width() == r.width() && part.bottom() + 1 == r.top()) {
            part.setBottom(r.bottom());
            return;
        }
    parts.push_back(r);
}

LiveParts liveParts(const QRect& live, const std::vector<QRect>& windows) {
    std::vector<int> edges{live.top(), live.bottom() + 1};
    for (const QRect& window : windows)
        if (const QRect in = window & live; !in.isEmpty())
            edges.insert(edges.end(), {in.top(), in.bottom() + 1});
    std::sort(edges.begin(), edges.end());
    edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
    LiveParts parts;
    for (size_t k = 0; k + 1 < edges.size(); ++k) {
        const int y = edges[k], rows = edges[k + 1] - y;
        std::vector<std::pair<int, int>> runs; // the windows' columns along the band, [left, right)
        for (const QRect& window : windows)
            if (const QRect in = window & live; !in.isEmpty() && in.top() <= y && in.bottom() >= y)
                runs.push_back({in.left(), in.right() + 1});
        std::sort(runs.begin(), runs.end());
        int x = live.left();
        for (size_t j = 0; j < runs.size();) {
            int right = runs[j].second;
            size_t next = j + 1;
            for (; next < runs.size() && runs[next].first <= right; ++next)
                right = std::max(right, runs[next].second);
            if (runs[j].first > x) addPart(parts.kept, QRect(x, y, runs[j].first - x, rows));
            addPart(parts.drawn, QRect(runs[j].first, y, right - runs[j].first, rows));
            x = right, j = next;
        }
        if (x <= live.right()) addPart(parts.kept, QRect(x, y, live.right() + 1 - x, rows));
    }
    return parts;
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
        layer = DuoLayer{Picture::fromImage(baked), baked, back, {}, {}, {}, {}};
        made = true;
    }
    const std::vector<QRect>& windows = still->faces.windows;
    if (!live.isEmpty() && (made || layer->live != live || layer->windows != windows)) {
        // Inside the live rectangle but outside the windows, a frame is the layer's own pixels.
        const LiveParts parts = liveParts(live, windows);
        layer->live = live;
        layer->windows = windows;
        layer->drawn.clear();
        for (const QRect& part : parts.drawn)
            layer->drawn.push_back({QRectF(part), layer->back.cropped(QRectF(part))});
        layer->around = outsideOf(layer->picture, live);
        for (const QRect& part : parts.kept)
            layer->around = layer->picture.cropped(QRectF(part)).over(layer->around);
        made = true;
    }
    if (made) {
        std::lock_guard guard(lock);
        duoLayers.insert(key, *layer);
    }
    if (live.isEmpty()) return LayeredFrame{layer->picture, {}, {}};
    Picture frame = layer->around;
    for (const auto& [part, back] : layer->drawn)
        frame = still->faces.picture.cropped(part).over(back).over(frame);
    // Outside the live rectangle the frame is the layer's pixels: an export renders only that rectangle.
    const QRect part = evenLive(QRectF(live), size);
    return LayeredFrame{frame, part.isEmpty() ? QImage() : layer->baked, part};
}

} // namespace brisma
