// The phone turning between portrait and landscape: it rotates, grows or shrinks to its new fitted size and
// glides to its new centre; a landscape recording stays level inside it.

#include "Cadrion/engine/Composer.h"
#include "Cadrion/model/BezelInfo.h"
#include "Cadrion/model/CadrionProject.h"

#include <QTransform>
#include <cmath>

namespace brisma {

namespace {

double smoothstep(double p) {
    p = std::clamp(p, 0.0, 1.0);
    return p * p * (3 - 2 * p);
}

double usableDeviceScale(double scale) {
    if (!std::isfinite(scale)) return 0.86;
    return std::clamp(scale, 0.05, 2.0);
}

} // namespace

Picture Composer::turningDevice(const TurnMove& move, const Picture& content, QPointF offset,
                                const CadrionProject& project, double time, QSize size) {
    const double a = move.angle(time);

    auto still = [&](const CadrionProject& p) {
        return composeDevice(content, deviceLayer(p, size, {}, DevicePlacement::centre()), offset, p, time);
    };
    if (std::abs(a) < 0.001 || std::abs(a - 90) < 0.001 || !std::isfinite(a)) {
        CadrionProject settled = project;
        settled.landscape = std::isfinite(a) ? a > 45 : project.isLandscape();
        return still(settled);
    }
    const std::optional<BezelInfo> entry = lookupBezel(project.device, project.color);
    if (!entry || !entry->isMeasurable()) return still(project);

    const double W = size.width(), H = size.height();
    const double bw = entry->width, bh = entry->height;
    const double s = usableDeviceScale(project.deviceScale);
    const double kP = std::min(W * s / bw, H * s / bh);
    const double kL = std::min(H * s / bw, W * s / bh);
    const QPointF centreP(nearest(bw * kP) / 2 + nearest((W - nearest(bw * kP)) / 2),
                          nearest(bh * kP) / 2 + nearest((H - nearest(bh * kP)) / 2));
    const QPointF centreL(nearest(bh * kL) / 2 + nearest((W - nearest(bh * kL)) / 2),
                          nearest(bw * kL) / 2 + nearest((H - nearest(bw * kL)) / 2));

    const double f = a / 90;
    const double k = kP + f * (kL - kP);
    const QPointF centre = centreP + f * (centreL - centreP);
    const double kFrom = move.from > 45 ? kL : kP;
    const double kTo = move.to > 45 ? kL : kP;

    // The upright phone on its own small canvas at scale kk, with the recording in its screen, placed on the
    // canvas: moved to its centre, scaled to k and turned by a.
    auto upright = [&](double kk) {
        const QSize canvas(int(nearest(bw * kk)), int(nearest(bh * kk)));
        const DeviceLayer layer =
            deviceLayer(project, canvas, {}, DevicePlacement::inRect(QRectF(0, 0, bw * kk, bh * kk)));
        QTransform rotation;
        rotation.rotate(a);
        const QTransform t = QTransform::fromTranslate(-canvas.width() / 2.0, -canvas.height() / 2.0) *
                             QTransform::fromScale(k / kk, k / kk) * rotation *
                             QTransform::fromTranslate(centre.x(), centre.y());
        const QRectF extent = content.extent();
        if (extent.width() < extent.height()) {
            const double fill =
                std::max(layer.screen.width() / extent.width(), layer.screen.height() / extent.height());
            const Picture screen =
                placeContent(content, fill, 0, layer.screen.center(), project, layer.island, time)
                    .cropped(layer.screen)
                    .blendWithAlphaMask(Picture(), layer.mask);
            return layer.bezel.over(screen).transformed(t);
        }
        // A wide recording needs no status-bar pass: each part goes onto the canvas in one resample (the
        // screen's counter-turn and the phone's turn folded together), the level picture held by the
        // turned mask.
        const double mix = smoothstep((f - 0.35) / 0.3);
        auto base = [&](int q) {
            return content.transformed(screenTransform(extent, layer, project, q, -a) * t);
        };
        Picture screen = mix < 0.001   ? base(0)
                         : mix > 0.999 ? base(-1)
                                       : base(-1).multipliedAlpha(float(mix)).over(base(0));
        static const Picture black = Picture::solid(Qt::black);
        screen = screen.over(black)
                     .cropped(t.mapRect(layer.screen))
                     .blendWithAlphaMask(Picture(), layer.mask.transformed(t));
        return layer.bezel.transformed(t).over(screen);
    };

    Picture result;
    if (std::abs(move.to - move.from) < 0.001 || kFrom == kTo) {
        result = upright(kTo);
    } else {
        const double w = smoothstep(((a - move.from) / (move.to - move.from) - 0.4) / 0.2);
        if (w > 0.999)
            result = upright(kTo);
        else if (w < 0.001)
            result = upright(kFrom);
        else
            result = upright(kTo).multipliedAlpha(float(w)).over(upright(kFrom));
    }
    return result.translated(offset.x(), offset.y());
}

} // namespace brisma
