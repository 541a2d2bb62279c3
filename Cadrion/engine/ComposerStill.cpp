// The still layer of a flat phone's frame: everything but the screen's content, baked once. Over the
// content it gives the frame composed whole: outside the screen's shape it is opaque, and inside it lets
// the content through as much as the mask takes and the frame leaves uncovered. The content is opaque
// (a decoded recording, or black), so nothing of the background under it is lost.

#include "Cadrion/engine/Composer.h"
#include "Cadrion/media/FrameConverter.h"
#include "Cadrion/model/CadrionProject.h"

#include <QImage>
#include <cmath>

namespace brisma {

namespace {

QString stillKey(const CadrionProject& project, QSize size, const QString& screen, QPointF offset) {
    const DevicePlacement centre = DevicePlacement::centre();
    return Composer::backgroundKey(project, size) + QLatin1String("||") +
           Composer::deviceKey(project, size, screen, centre, Composer::layerIsLandscape(project, centre)) +
           QLatin1Char('|') + QString::number(offset.x()) + QLatin1Char(',') + QString::number(offset.y());
}

// Within `screen` (image rows from the top), the largest band of rows the layer leaves wholly clear
// between its left and right edges, as the rectangle clear in all of them; empty when there is none.
QRect clearInside(const QImage& layer, const QRect& screen) {
    const QRect r = screen & layer.rect();
    int bestTop = 0, bestRows = 0, runTop = 0, runRows = 0;
    int runLeft = 0, runRight = 0, bestLeft = 0, bestRight = 0;
    for (int y = r.top(); y <= r.bottom(); ++y) {
        const uchar* row = layer.constScanLine(y);
        auto alpha = [&](int x) { return row[4 * x + 3]; };
        int left = r.left(), right = r.right();
        while (left <= right && alpha(left) != 0)
            ++left;
        while (right >= left && alpha(right) != 0)
            --right;
        bool clear = left <= right;
        for (int x = left; clear && x <= right; ++x)
            clear = alpha(x) == 0;
        if (!clear) {
            runRows = 0;
            continue;
        }
        if (runRows == 0) runTop = y, runLeft = left, runRight = right;
        ++runRows;
        runLeft = std::max(runLeft, left), runRight = std::min(runRight, right);
        if (runRows > bestRows && runLeft <= runRight)
            bestTop = runTop, bestRows = runRows, bestLeft = runLeft, bestRight = runRight;
    }
    return bestRows > 0 ? QRect(bestLeft, bestTop, bestRight - bestLeft + 1, bestRows) : QRect();
}

} // namespace

// The screen's rectangle (y up) in top-left canvas pixels, grown to even edges so whole 4:2:0 chroma
// blocks lie in it or out of it; empty when the canvas cuts it to an odd edge.
QRect Composer::evenLive(const QRectF& screen, QSize size) {
    const int left = int(std::floor(screen.left())) & ~1;
    const int top = int(std::floor(size.height() - screen.bottom())) & ~1;
    const int right = (int(std::ceil(screen.right())) + 1) & ~1;
    const int bottom = (int(std::ceil(size.height() - screen.top())) + 1) & ~1;
    const QRect live = QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)) & QRect(QPoint(0, 0), size);
    return onWholeChromaBlocks(live) ? live : QRect();
}

Composer::StillLayer Composer::stillLayer(const CadrionProject& project, QSize size, const FlatDevice& device,
                                          QPointF offset) {
    const QString key = stillKey(project, size, device.screen, offset);
    {
        std::lock_guard guard(lock);
        if (const StillLayer* hit = stills.find(key)) return *hit;
    }
    const QRect canvas(QPoint(0, 0), size);
    const Picture back = background(project, size);
    const Picture mask = device.layer.mask.translated(offset.x(), offset.y());
    // The background where the screen does not show, under the frame.
    const Picture around = Picture().blendWithAlphaMask(back, mask);
    const QImage baked = device.layer.bezel.translated(offset.x(), offset.y())
                             .over(around)
                             .cropped(QRectF(canvas))
                             .toImage(canvas, false, context);
    std::vector<Picture> pieces;
    const QRectF screen = device.layer.screen.translated(offset);
    QRect hole;
    if (!baked.isNull()) {
        const Picture whole = Picture::fromImage(baked);
        hole = clearInside(baked, QRect(int(screen.x()), int(size.height() - screen.bottom()), int(screen.width()),
                                        int(screen.height())));
        if (hole.isEmpty()) {
            pieces.push_back(whole);
        } else {
            // The clear part left out: there a frame is its content alone. Pieces in y-up coordinates.
            const double W = size.width(), H = size.height();
            const double top = H - hole.top(), bottom = H - hole.bottom() - 1;
            pieces = {whole.cropped(QRectF(0, top, W, H - top)), whole.cropped(QRectF(0, 0, W, bottom)),
                      whole.cropped(QRectF(0, bottom, hole.left(), top - bottom)),
                      whole.cropped(QRectF(hole.right() + 1, bottom, W - hole.right() - 1, top - bottom))};
        }
    }
    const QRect live = baked.isNull() ? QRect() : evenLive(screen, size);
    const StillLayer still{pieces, baked, live, hole & live};
    std::lock_guard guard(lock);
    stills.insert(key, still);
    return still;
}

void Composer::prepareFrames(const CadrionProject& project, QSize size) {
    if (size.isEmpty()) return;
    background(project, size);
    // The layer does not depend on the picture in the screen.
    if (const std::optional<FlatDevice> device =
            flatDevice(Picture(), std::nullopt, project, 0, size, std::nullopt))
        stillLayer(project, size, *device, deviceOffset(project, size));
}

Composer::LayeredFrame Composer::underStill(Picture content, const StillLayer& still, QSize size) const {
    const QRectF canvas(0, 0, size.width(), size.height());
    for (const Picture& piece : still.pieces)
        content = piece.over(content);
    if (still.live.isEmpty()) return {content.cropped(canvas), {}, {}};
    return {content.cropped(canvas), still.baked, still.live, still.clear};
}

std::optional<QTransform> Composer::drawnPlacement(const CadrionProject& project, QSize size, QSize recording) {
    if (size.isEmpty() || recording.isEmpty() || project.device == CadrionProject::kDuoDevice)
        return std::nullopt;
    const double w = recording.width(), h = recording.height();
    // A landscape project turns an upright recording a quarter turn.
    if (project.isLandscape() && w < h) return std::nullopt;
    const QRectF screen = deviceLayer(project, size).screen.translated(deviceOffset(project, size));
    // screenContent's fill.
    const double scale = std::max(screen.width() / w, screen.height() / h);
    if (!(scale > 0 && scale <= 1)) return std::nullopt;
    return placement(QRectF(0, 0, w, h), scale, 0, screen.center()).first;
}

std::optional<Composer::LayeredFrame> Composer::compositePlaced(const CadrionProject& project, double time,
                                                                QSize size, const Picture& placed) {
    if (zoom(project, time)) return std::nullopt;
    const std::optional<FlatDevice> device = flatDevice(placed, std::nullopt, project, time, size, std::nullopt);
    if (!device || project.device == CadrionProject::kDuoDevice) return std::nullopt;
    // screenContent for a picture it would place exactly here.
    const QPointF offset = deviceOffset(project, size);
    const QRectF screen = device->layer.screen.translated(offset);
    Picture frame = cleanStatusBar(placed, project, device->layer.island, time).cropped(screen);
    return underStill(std::move(frame), stillLayer(project, size, *device, offset), size);
}

} // namespace brisma
