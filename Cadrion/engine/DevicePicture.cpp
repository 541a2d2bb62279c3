// Device pictures: the recording scaled into a layer's screen, cleaned, masked and framed (the foldable's
// textures too, upright or turned); and the screen picture at any angle while a phone turns.

#include "Cadrion/engine/ClearRectangle.h"
#include "Cadrion/engine/Composer.h"
#include "Cadrion/engine/DuoStillFaces.h"
#include "Cadrion/model/CadrionProject.h"

#include <QTransform>
#include <algorithm>
#include <cmath>
#include <vector>

namespace brisma {

namespace {

bool isDuo(const CadrionProject& project) {
    return project.device == CadrionProject::kDuoDevice;
}

double fraction(const std::optional<double>& v) {
    return v && std::isfinite(*v) ? std::clamp(*v, -4.0, 4.0) : 0;
}

const Picture& black() {
    static const Picture picture = Picture::solid(Qt::black);
    return picture;
}

// The scale that fits (or fills) a w × h picture into the rectangle.
double uprightScale(bool fit, const QRectF& screen, double w, double h) {
    if (!(w > 0 && h > 0)) return 1;
    const double sx = screen.width() / w, sy = screen.height() / h;
    return fit ? std::min(sx, sy) : std::max(sx, sy);
}

int modulo4(int q) {
    return ((q % 4) + 4) % 4;
}

// The foldable's texture around its placed picture: black around a fitted one, cut to the screen's shape,
// under the frame. Inside `clear`, where the frame leaves the screen clear and the mask is opaque, that is
// the picture alone: drawn there without the mask and the frame.
Picture framedTexture(Picture placed, bool fit, const QRectF& screen, const Picture& mask,
                      const Picture& bezel, const QRectF& clear = {}) {
    if (fit) placed = placed.over(black());
    const Picture framed = bezel.over(placed.cropped(screen).blendWithAlphaMask(Picture(), mask));
    if (clear.isEmpty()) return framed;
    return placed.cropped(clear).over(outsideOf(framed, clear.toRect()));
}

// The same rectangle of a frame and a mask over a region of whole pixels, y up; empty when there is none.
QRectF clearIn(const Picture& bezel, const Picture& mask, const QRect& region) {
    const QRect r = clearRectangle(bezel.toImage(region), mask.toImage(region));
    // Image rows run from the region's top down.
    return r.isEmpty() ? QRectF()
                       : QRectF(region.x() + r.x(), region.y() + region.height() - r.bottom() - 1, r.width(),
                                r.height());
}

} // namespace

QPointF Composer::deviceOffset(const CadrionProject& project, QSize size) {
    return {nearest(size.width() * fraction(project.deviceX)),
            nearest(-size.height() * fraction(project.deviceY))};
}

bool Composer::fits(const CadrionProject& project) {
    return isDuo(project) && !project.isDuoFill();
}

std::pair<QTransform, QTransform> Composer::placement(const QRectF& e, double scale, int quarterTurns,
                                                      QPointF centre) {
    // The upright picture is placed where the exact quarter turn about the origin carries it onto its
    // centred place, so scaling, centring and turning cost one resample.
    const int q = modulo4(quarterTurns);
    const double w = e.width() * scale, h = e.height() * scale;
    const double fw = q % 2 ? h : w, fh = q % 2 ? w : h;
    const QPointF f(centre.x() - fw / 2, centre.y() - fh / 2);
    QPointF u = f;
    if (q == 1) u = QPointF(f.y(), -f.x() - h);
    if (q == 2) u = QPointF(-f.x() - w, -f.y() - h);
    if (q == 3) u = QPointF(-f.y() - w, f.x());
    QTransform turn;
    if (q) turn.rotate(90.0 * q);
    return {QTransform::fromTranslate(-e.x(), -e.y()) * QTransform::fromScale(scale, scale) *
                QTransform::fromTranslate(u.x(), u.y()),
            turn};
}

Picture Composer::placeContent(const Picture& content, double scale, int quarterTurns, QPointF centre,
                               const CadrionProject& project, const QRectF& island, double time) {
    const QRectF e = content.extent();
    if (e.isEmpty() || Picture::isInfinite(e)) return content;
    const auto [upright, turn] = placement(e, scale, quarterTurns, centre);
    // The status bar is cleaned on the upright picture, in place.
    Picture c = cleanStatusBar(content.transformed(upright), project, island, time);
    if (!turn.isIdentity()) c = c.transformed(turn);
    return c;
}

Picture Composer::screenContent(const Picture& content, const DeviceLayer& layer, QPointF offset,
                                const CadrionProject& project, double time) {
    const bool duo = isDuo(project);
    const bool turned = !duo && project.isLandscape() && content.extent().width() < content.extent().height();
    const QRectF screen = layer.screen.translated(offset);

    double w = content.extent().width(), h = content.extent().height();
    if (turned) std::swap(w, h);
    const bool fit = fits(project);
    Picture c = placeContent(content, uprightScale(fit, screen, w, h), turned ? 1 : 0, screen.center(),
                             project, duo ? kDefaultIsland : layer.island, time);
    if (fit) c = c.over(black());
    return c.cropped(screen);
}

Picture Composer::composeDevice(const Picture& content, const DeviceLayer& layer, QPointF offset,
                                const CadrionProject& project, double time) {
    const Picture c = screenContent(content, layer, offset, project, time)
                          .blendWithAlphaMask(Picture(), layer.mask.translated(offset.x(), offset.y()));
    return layer.bezel.translated(offset.x(), offset.y()).over(c);
}

Picture Composer::duoScreenTexture(const DeviceLayer& layer, const Picture& picture, int quarterTurns,
                                   const CadrionProject& project, double time, QRectF* content) {
    const int q = modulo4(quarterTurns);
    const QRectF& screen = layer.screen;
    double w = picture.extent().width(), h = picture.extent().height();
    if (q % 2) std::swap(w, h);
    const bool fit = !project.isDuoFill();
    Picture c = placeContent(picture, uprightScale(fit, screen, w, h), q, screen.center(), project,
                             kDefaultIsland, time);
    if (content) *content = c.extent() & screen;
    return framedTexture(c, fit, screen, layer.mask, layer.bezel);
}

// The frame and mask of a screen turned `quarterTurns` back, pixel for pixel, once per look; the screen's
// own when it is not turned.
Composer::UprightFrame Composer::uprightFrame(const DeviceLayer& layer, const QString& layerKey,
                                              int quarterTurns) {
    const int q = modulo4(quarterTurns);
    if (q == 0) return {layer.bezel, layer.mask, layer.screen, QTransform()};
    QTransform toTexture;
    toTexture.rotate(90.0 * q); // exact: Qt takes whole quarter turns as such
    const QTransform back = toTexture.inverted();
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
    return {turned(layer.bezel, "bezel"), turned(layer.mask, "mask"), back.mapRect(layer.screen), toTexture};
}

// placeContent's upright placement for the turned texture, moved on by `then` before it is resampled; the
// status bar is found on the picture as it is resampled, so a face drawn at its own resolution gets glyphs
// of its own resolution.
Composer::PlacedLook Composer::placedLook(const QRectF& e, const DeviceLayer& layer,
                                          const UprightFrame& frame, int quarterTurns,
                                          const CadrionProject& project, const QTransform& then) {
    if (e.isEmpty() || Picture::isInfinite(e)) return {};
    const bool fit = !project.isDuoFill();
    const QTransform upright = placement(e, uprightScale(fit, frame.screen, e.width(), e.height()),
                                         modulo4(quarterTurns), layer.screen.center())
                                   .first *
                               then;
    return {true, upright, statusBarPlan(upright.mapRect(e), project, kDefaultIsland)};
}

Picture Composer::placed(const PlacedLook& look, const Picture& picture, const CadrionProject& project,
                         double time) {
    if (!look.places) return picture;
    return cleanStatusBar(picture.transformed(look.upright), look.bar, project, time);
}

// A still rig whose screen shows the recording turned warps this texture through the same quarter turn
// folded into each face's warp: the recording is resampled once into it, as for an upright screen, instead
// of drawn upright and then copied turned within the texture's render.
Composer::UprightTexture Composer::duoUprightTexture(const DeviceLayer& layer, const QString& layerKey,
                                                     const Picture& picture, int quarterTurns,
                                                     const CadrionProject& project, double time) {
    return duoUprightTexture(duoUprightLook(layer, layerKey, picture.extent(), quarterTurns, project),
                             picture, project, time);
}

Composer::UprightLook Composer::duoUprightLook(const DeviceLayer& layer, const QString& layerKey,
                                               const QRectF& extent, int quarterTurns,
                                               const CadrionProject& project) {
    UprightLook look;
    look.frame = uprightFrame(layer, layerKey, quarterTurns);
    look.clear = clearScreen(layerKey, quarterTurns, look.frame);
    look.placed = placedLook(extent, layer, look.frame, quarterTurns, project);
    look.fit = !project.isDuoFill();
    return look;
}

Composer::UprightTexture Composer::duoUprightTexture(const UprightLook& look, const Picture& picture,
                                                     const CadrionProject& project, double time) {
    const Picture c = placed(look.placed, picture, project, time);
    UprightTexture result;
    result.toTexture = look.frame.toTexture;
    result.content = c.extent() & look.frame.screen;
    result.picture =
        framedTexture(c, look.fit, look.frame.screen, look.frame.mask, look.frame.bezel, look.clear);
    return result;
}

QRectF Composer::clearScreen(const QString& layerKey, int quarterTurns, const UprightFrame& frame) {
    const QString key = layerKey + QStringLiteral("|clear|") + QString::number(modulo4(quarterTurns));
    {
        std::lock_guard guard(lock);
        if (const QRectF* hit = duoClear.find(key)) return *hit;
    }
    const QRectF clear = clearIn(frame.bezel, frame.mask, frame.screen.toAlignedRect());
    std::lock_guard guard(lock);
    duoClear.insert(key, clear);
    return clear;
}

Picture Composer::duoFaceOnCanvas(const DeviceLayer& layer, const QString& layerKey, const Picture& picture,
                                  int quarterTurns, const CadrionProject& project, double time,
                                  const QRectF& half, const QTransform& toCanvas) {
    return duoFaceOnCanvas(
        duoCanvasLook(layer, layerKey, picture.extent(), quarterTurns, project, half, toCanvas), picture,
        project, time);
}

Composer::CanvasLook Composer::duoCanvasLook(const DeviceLayer& layer, const QString& layerKey,
                                             const QRectF& extent, int quarterTurns,
                                             const CadrionProject& project, const QRectF& half,
                                             const QTransform& toCanvas) {
    const UprightFrame frame = uprightFrame(layer, layerKey, quarterTurns);
    const auto number = [](double v) { return QString::number(v, 'g', 17); };
    const QString key = layerKey + QStringLiteral("|canvas|") + QString::number(modulo4(quarterTurns)) + '|' +
                        number(half.x()) + ',' + number(half.y()) + ',' + number(half.width()) + ',' +
                        number(half.height()) + '|' + number(toCanvas.m11()) + ',' + number(toCanvas.m22()) +
                        ',' + number(toCanvas.dx()) + ',' + number(toCanvas.dy());
    std::optional<CanvasFrame> parts;
    {
        std::lock_guard guard(lock);
        if (const CanvasFrame* hit = duoOnCanvas.find(key)) parts = *hit;
    }
    // Whole canvas pixels around the screen: the mask scaled onto the canvas cuts its edges.
    const QRect screen = toCanvas.mapRect(frame.screen & half).toAlignedRect();
    if (!parts) {
        const auto scaled = [&](const Picture& part) {
            return part.cropped(half).transformed(toCanvas).baked(8192,
                                                                  RenderOptions{context.maxThreads, false});
        };
        const Picture bezel = scaled(frame.bezel), mask = scaled(frame.mask);
        parts = CanvasFrame{bezel, mask, clearIn(bezel, mask, screen)};
        std::lock_guard guard(lock);
        duoOnCanvas.insert(key, *parts);
    }
    return {*parts, screen, placedLook(extent, layer, frame, quarterTurns, project, toCanvas),
            !project.isDuoFill()};
}

Picture Composer::duoFaceOnCanvas(const CanvasLook& look, const Picture& picture,
                                  const CadrionProject& project, double time) {
    const Picture c = placed(look.placed, picture, project, time);
    return framedTexture(c, look.fit, QRectF(look.screen), look.parts.mask, look.parts.bezel,
                         look.parts.clear);
}

double Composer::contentScale(const CadrionProject& project, double angle, const QRectF& screen,
                              QSizeF size) {
    const double radians = angle * M_PI / 180;
    const double c = std::abs(std::cos(radians)), s = std::abs(std::sin(radians));
    const double w = size.width(), h = size.height(), W = screen.width(), H = screen.height();
    if (!(w > 0 && h > 0)) return 1;
    if (fits(project)) return std::min(W / (c * w + s * h), H / (s * w + c * h));
    return std::max((c * W + s * H) / w, (s * W + c * H) / h);
}

QTransform Composer::screenTransform(const QRectF& e, const DeviceLayer& layer, const CadrionProject& project,
                                     int q, double angle) {
    const QRectF& screen = layer.screen;
    double w = e.width(), h = e.height();
    if (q % 2) std::swap(w, h);
    const QPointF mid = screen.center();
    const auto [upright, turn] = placement(e, uprightScale(fits(project), screen, w, h), q, mid);
    QTransform t = upright * turn;
    const double rest = angle - 90.0 * q;
    if (std::abs(rest) > 0.01) {
        const double scale = contentScale(project, angle, screen, e.size()) /
                             contentScale(project, 90.0 * q, screen, e.size());
        QTransform r;
        r.rotate(rest); // counter-clockwise in the y-up space
        t = t * QTransform::fromTranslate(-mid.x(), -mid.y()) * QTransform::fromScale(scale, scale) * r *
            QTransform::fromTranslate(mid.x(), mid.y());
    }
    return t;
}

Picture Composer::screenAtBase(const Picture& picture, const DeviceLayer& layer,
                               const CadrionProject& project, int q, double time, double angle) {
    const QRectF& screen = layer.screen;
    const QSizeF passed = picture.extent().size();
    double w = passed.width(), h = passed.height();
    if (q % 2) std::swap(w, h);
    const QPointF mid = screen.center();
    Picture c = placeContent(picture, uprightScale(fits(project), screen, w, h), q, mid, project,
                             isDuo(project) ? kDefaultIsland : layer.island, time);
    const double rest = angle - 90.0 * q;
    if (std::abs(rest) > 0.01) {
        const double scale =
            contentScale(project, angle, screen, passed) / contentScale(project, 90.0 * q, screen, passed);
        QTransform turn;
        turn.rotate(rest); // counter-clockwise in the y-up space
        c = c.transformed(QTransform::fromTranslate(-mid.x(), -mid.y()) *
                          QTransform::fromScale(scale, scale) * turn *
                          QTransform::fromTranslate(mid.x(), mid.y()));
    }
    return c;
}

Picture Composer::screenPicture(const Picture& picture, const DeviceLayer& layer,
                                const CadrionProject& project, int q0, int q1, double time, double angle,
                                double mix) {
    Picture result;
    if (q0 == q1 || !(mix >= 0.001))
        result = screenAtBase(picture, layer, project, q0, time, angle);
    else if (mix > 0.999)
        result = screenAtBase(picture, layer, project, q1, time, angle);
    else
        result = screenAtBase(picture, layer, project, q1, time, angle)
                     .multipliedAlpha(float(mix))
                     .over(screenAtBase(picture, layer, project, q0, time, angle));
    return result.over(black()).cropped(layer.screen);
}

} // namespace brisma
