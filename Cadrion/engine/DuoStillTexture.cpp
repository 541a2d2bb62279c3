// The foldable's screen texture drawn with its picture upright. A still rig whose screen shows the
// recording turned (the device held the other way) warps this texture instead of the turned one, through
// the same quarter turn folded into each face's warp: the recording is resampled once into it, as for an
// upright screen, instead of drawn upright and then copied turned within the texture's render.

#include "Cadrion/engine/Composer.h"
#include "Cadrion/model/CadrionProject.h"

#include <algorithm>

namespace brisma {

namespace {

// The scale that fits (or fills) a w × h picture into the rectangle.
double scaleInto(bool fit, const QRectF& screen, double w, double h) {
    if (!(w > 0 && h > 0)) return 1;
    const double sx = screen.width() / w, sy = screen.height() / h;
    return fit ? std::min(sx, sy) : std::max(sx, sy);
}

} // namespace

Composer::UprightTexture Composer::duoUprightTexture(const DeviceLayer& layer, const QString& layerKey,
                                                     const Picture& picture, int quarterTurns,
                                                     const CadrionProject& project, double time) {
    const int q = ((quarterTurns % 4) + 4) % 4;
    if (q == 0) {
        UprightTexture upright;
        upright.picture = duoScreenTexture(layer, picture, 0, project, time, &upright.content);
        return upright;
    }
    QTransform toTexture;
    toTexture.rotate(90.0 * q); // exact: Qt takes whole quarter turns as such
    const QTransform back = toTexture.inverted();
    // The frame and the mask turned back pixel for pixel, once per look.
    auto turned = [&](const Picture& part, const char* name) {
        const QString key = layerKey + QStringLiteral("|turned|") + QString::number(q) + '|' + name;
        {
            std::lock_guard guard(lock);
            if (const Picture* hit = duoTurned.find(key)) return *hit;
        }
        const Picture baked = part.transformed(back).baked(8192, RenderOptions{context.maxThreads, false});
        std::lock_guard guard(lock);
        duoTurned.insert(key, baked);
        return baked;
    };
    const Picture bezel = turned(layer.bezel, "bezel"), mask = turned(layer.mask, "mask");

    // The turned texture's placement before its turn: placeContent's upright picture, cleaned in place.
    const QRectF screen = back.mapRect(layer.screen);
    const QRectF e = picture.extent();
    Picture c = picture;
    if (!e.isEmpty() && !Picture::isInfinite(e)) {
        const bool fit = !project.isDuoFill();
        const QTransform upright =
            placement(e, scaleInto(fit, screen, e.width(), e.height()), q, layer.screen.center()).first;
        c = cleanStatusBar(picture.transformed(upright), project, kDefaultIsland, time);
    }
    UprightTexture result;
    result.toTexture = toTexture;
    result.content = c.extent() & screen;
    if (!project.isDuoFill()) c = c.over(Picture::solid(Qt::black));
    result.picture = bezel.over(c.cropped(screen).blendWithAlphaMask(Picture(), mask));
    return result;
}

} // namespace brisma
