// The phone turning between portrait and landscape: it rotates, grows or shrinks to its new fitted size and
// glides to its new centre; a landscape recording stays level inside it.

#include "Cadrion/engine/Composer.h"
#include "Cadrion/model/BezelInfo.h"
#include "Cadrion/model/CadrionProject.h"

#include <QTransform>
#include <cmath>
#include <optional>
#include <utility>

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

// Where a measurable phone sits at either end of a turn on a W × H canvas: its scale and centre upright
// and on its side.
struct TurnEnds {
    double bw = 0, bh = 0; // the frame picture's size
    double kP = 0, kL = 0;
    QPointF centreP, centreL;
};

std::optional<TurnEnds> turnEnds(const Composer& composer, const CadrionProject& project, QSize size) {
    const std::optional<BezelInfo> entry = composer.lookupBezel(project.device, project.color);
    if (!entry || !entry->isMeasurable()) return std::nullopt;
    TurnEnds e;
    const double W = size.width(), H = size.height();
    e.bw = entry->width;
    e.bh = entry->height;
    const double s = usableDeviceScale(project.deviceScale);
    e.kP = std::min(W * s / e.bw, H * s / e.bh);
    e.kL = std::min(H * s / e.bw, W * s / e.bh);
    e.centreP = QPointF(nearest(e.bw * e.kP) / 2 + nearest((W - nearest(e.bw * e.kP)) / 2),
                        nearest(e.bh * e.kP) / 2 + nearest((H - nearest(e.bh * e.kP)) / 2));
    e.centreL = QPointF(nearest(e.bh * e.kL) / 2 + nearest((W - nearest(e.bh * e.kL)) / 2),
                        nearest(e.bw * e.kL) / 2 + nearest((H - nearest(e.bw * e.kL)) / 2));
    return e;
}

// The upright phone on its own small canvas at scale kk: the canvas and its layer.
std::pair<QSize, DeviceLayer> uprightLayer(Composer& composer, const CadrionProject& project,
                                           const TurnEnds& e, double kk) {
    const QSize canvas(int(nearest(e.bw * kk)), int(nearest(e.bh * kk)));
    return {canvas, composer.deviceLayer(project, canvas, {},
                                         DevicePlacement::inRect(QRectF(0, 0, e.bw * kk, e.bh * kk)))};
}

} // namespace

void Composer::prepareTurn(const CadrionProject& project, QSize size) {
    if (project.device == CadrionProject::kDuoDevice || size.isEmpty()) return;
    auto still = [&](bool landscape) {
        CadrionProject settled = project;
        settled.landscape = landscape;
        deviceLayer(settled, size, {}, DevicePlacement::centre());
    };
    still(!project.isLandscape());
    if (const std::optional<TurnEnds> e = turnEnds(*this, project, size)) {
        uprightLayer(*this, project, *e, e->kP);
        uprightLayer(*this, project, *e, e->kL);
    }
    // The phone as it stands now comes last: if the entries above filled the cache and it emptied, the
    // layer every frame draws until the turn is built again here, not by the next frame.
    still(project.isLandscape());
}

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
    const std::optional<TurnEnds> ends = turnEnds(*this, project, size);
    if (!ends) return still(project);

    const double f = a / 90;
    const double k = ends->kP + f * (ends->kL - ends->kP);
    const QPointF centre = ends->centreP + f * (ends->centreL - ends->centreP);
    const double kFrom = move.from > 45 ? ends->kL : ends->kP;
    const double kTo = move.to > 45 ? ends->kL : ends->kP;

    // The upright phone with the recording in its screen, placed on the canvas: moved to its centre, scaled
    // to k and turned by a.
    auto upright = [&](double kk) {
        const auto [canvas, layer] = uprightLayer(*this, project, *ends, kk);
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
