/*
 * Assembles a frame from a project, a moment and the screen's picture, and holds the caches that
 * frames share. compositeLayered asks zoom what magnification applies, then takes one of three
 * ways: a flat device's content under its baked still layer, the foldable's still frame, or the
 * foreground over the background. It and foreground both rely on flatDevice to tell whether the
 * device can be drawn flat at that moment. The cache methods lock for one lookup or insert and
 * hand out copies or shared pointers, so a result outlasts the emptying of its cache.
 */
#include "Cadrion/engine/Composer.h"

#include "Cadrion/model/CadrionProject.h"

#include <QTransform>
#include <cmath>

namespace brisma {

namespace {
// A copy of what the cache holds under key; the caller holds the composer's lock.
template <typename T> std::optional<T> copyOf(const LayerCache<T>& cache, const QString& key) {
    // find points into the hash, and a later insert may empty it, so the value is copied while the
    // lock is held.
    const T* hit = cache.find(key);
    return hit ? std::optional<T>(*hit) : std::nullopt;
}
} // namespace

QString EngineError::message(Code code) {
    switch (code) {
    case NoPicture:
        return QStringLiteral("This video has no picture.");
    case ExportUnavailable:
        return QStringLiteral("Export isn't available on this device.");
    case FrameNotDrawn:
        return QStringLiteral("This frame couldn't be drawn.");
    }
    return QStringLiteral("This frame couldn't be drawn.");
}

Composer& Composer::shared() {
    // Never destroyed: frame threads may still draw while the process ends.
    static Composer* instance = new Composer;
    return *instance;
}

Composer::Composer() {
    context.maxThreads = 0;
    context.dither = true;
}

Composer::CacheSizes Composer::cacheSizes() const {
    std::lock_guard guard(lock);
    // The order must match the fields of CacheSizes, which are filled by position; all have the
    // same type, so a swap would go unnoticed. One lock over all the reads gives counts of a
    // single moment.
    return {backgrounds.size(), devices.size(),     rigs.size(),       rigScales.size(),
            glyphs.size(),      patchMasks.size(),  darkGlyphs.size(), duoParts.size(),
            stills.size(),      duoStills.size(),   duoShown.size(),   duoLayers.size(),
            duoTurned.size(),   duoOnCanvas.size(), duoClear.size(),   duoLooks.size()};
}

std::shared_ptr<const RigLayer> Composer::cachedRig(const QString& key) const {
    std::lock_guard guard(lock);
    const auto* hit = rigs.find(key);
    return hit ? *hit : nullptr;
}

// Lookup and keeping lock separately, so two threads that miss the same key may each bring a
// layer; the later insert replaces the earlier, which lives on with those who hold it.
void Composer::keepRig(const QString& key, std::shared_ptr<const RigLayer> layer) {
    std::lock_guard guard(lock);
    rigs.insert(key, std::move(layer));
}

std::optional<double> Composer::cachedRigScale(const QString& key) const {
    std::lock_guard guard(lock);
    return copyOf(rigScales, key);
}

void Composer::keepRigScale(const QString& key, double scale) {
    std::lock_guard guard(lock);
    rigScales.insert(key, scale);
}

std::optional<Picture> Composer::cachedDuoPart(const QString& key) const {
    std::lock_guard guard(lock);
    return copyOf(duoParts, key);
}

void Composer::keepDuoPart(const QString& key, const Picture& part) {
    std::lock_guard guard(lock);
    duoParts.insert(key, part);
}

std::optional<Picture> Composer::cachedDuoStill(const QString& key) const {
    std::lock_guard guard(lock);
    return copyOf(duoStills, key);
}

void Composer::keepDuoStill(const QString& key, const Picture& face) {
    std::lock_guard guard(lock);
    duoStills.insert(key, face);
}

std::optional<std::vector<QRect>> Composer::cachedDuoShown(const QString& key) const {
    std::lock_guard guard(lock);
    return copyOf(duoShown, key);
}

void Composer::keepDuoShown(const QString& key, const std::vector<QRect>& shown) {
    std::lock_guard guard(lock);
    duoShown.insert(key, shown);
}

std::shared_ptr<const DuoStillLook> Composer::cachedDuoLook(const QString& key) const {
    std::lock_guard guard(lock);
    const auto* hit = duoLooks.find(key);
    return hit ? *hit : nullptr;
}

void Composer::keepDuoLook(const QString& key, std::shared_ptr<const DuoStillLook> look) {
    std::lock_guard guard(lock);
    duoLooks.insert(key, std::move(look));
}

Picture Composer::bake(const Picture& picture) const {
    return picture.baked(8192, context);
}

std::vector<Picture> Composer::bakeTogether(const std::vector<Picture>& pictures,
                                            const std::vector<double>& footprints,
                                            const std::vector<Picture::BakeCut>& cuts) const {
    return Picture::bakedTogether(pictures, footprints, context.maxThreads, cuts);
}

// The first zoom in the project's list whose span holds the time wins; both ends belong to the
// span, so where two zooms touch the earlier in the list is used. With start 2, duration 3 and
// transition 1 the ramp is 1 second: at 2.5 the easing gets 0.5, from 3 to 4 progress is 1, and at
// 4.75 the easing gets 0.25.
std::optional<ZoomState> Composer::zoom(const CadrionProject& project, double time) {
    for (const ZoomItem& z : project.zooms) {
        if (!(z.start <= time && time <= z.start + z.duration)) continue;
        // Dividing by 2.2 leaves room between the two ramps: a duration of 1.1 allows 0.5 for each
        // and 0.1 at full size. The floor of 0.05 keeps the divisor below above zero.
        const double ramp = std::max(0.05, std::min(z.duration / 2.2, z.transition()));
        const ZoomStyle style = z.style();
        double progress = 1;
        const double sinceStart = time - z.start;
        if (sinceStart < ramp) {
            progress = ease(style, sinceStart / ramp);
        } else {
            const double toEnd = z.start + z.duration - time;
            if (toEnd < ramp) progress = ease(style, toEnd / ramp);
        }
        // A progress of 0.5 towards a scale of 1.8 gives 1.4; the anchor does not move during the
        // ramp.
        return ZoomState{1 + progress * (z.scale - 1), z.x, z.y, z.includesBackground()};
    }
    return std::nullopt;
}

namespace {

// The editor offers magnifications well inside this range; anything outside (a hand-edited or damaged
// document) is limited where it is used, so a frame neither inverts nor asks for an unbounded picture.
constexpr double kMinZoomScale = 0.05;
constexpr double kMaxZoomScale = 20;

// Clamping alone would let a NaN through, as it compares false with both limits. An infinite value
// takes the fallback too, so an infinite scale becomes 1 and not the maximum.
double finiteOr(double v, double fallback) {
    return std::isfinite(v) ? v : fallback;
}

// Magnification about the zoom's anchor, in the canvas's y-up pixels.
QTransform zoomTransform(const ZoomState& z, QSize size) {
    const double scale = std::clamp(finiteOr(z.scale, 1), kMinZoomScale, kMaxZoomScale);
    const double a = size.width() * std::clamp(finiteOr(z.x, 0.5), -1.0, 2.0);
    // y counts from the top while the canvas counts from the bottom: 0.25 of a height of 800 gives
    // 600. The anchor may lie up to one canvas outside each side.
    const double b = size.height() * (1 - std::clamp(finiteOr(z.y, 0.5), -1.0, 2.0));
    // Qt applies the left factor first: the anchor moves to the origin, the picture is scaled, and
    // the anchor moves back to where it was.
    return QTransform::fromTranslate(-a, -b) * QTransform::fromScale(scale, scale) *
           QTransform::fromTranslate(a, b);
}

} // namespace

Picture Composer::composite(const CadrionProject& project, double time, QSize size, const Picture& main,
                            const std::optional<Picture>& cover, const std::optional<PreviewMove>& move) {
    return compositeLayered(project, time, size, main, cover, move).frame;
}

Composer::LayeredFrame Composer::compositeLayered(const CadrionProject& project, double time, QSize size,
                                                  const Picture& main, const std::optional<Picture>& cover,
                                                  const std::optional<PreviewMove>& move) {
    const QRectF canvas(0, 0, size.width(), size.height());
    const std::optional<ZoomState> z = zoom(project, time);
    // A scale within 0.001 of 1 is drawn as no zoom, which keeps the unzoomed ways with their
    // baked layers open.
    const bool zoomed = z && std::abs(finiteOr(z->scale, 1) - 1) > 0.001;
    const QTransform t = zoomed ? zoomTransform(*z, size) : QTransform();

    // The still layer has the background baked in, so this way cannot serve a zoom that leaves the
    // background at rest.
    if (!zoomed || z->includesBackground) {
        if (const std::optional<FlatDevice> device = flatDevice(main, cover, project, time, size, move)) {
            // Only the screen's content changes from one frame to the next: it goes under the baked rest,
            // and a zoom magnifies that frame as it is.
            const QPointF offset = deviceOffset(project, size);
            Picture frame = screenContent(device->picture, device->layer, offset, project, time);
            const StillLayer still = stillLayer(project, size, *device, offset);
            if (!zoomed) return underStill(std::move(frame), still, size);
            for (const Picture& piece : still.pieces)
                frame = piece.over(frame);
            return {frame.transformed(t).cropped(canvas), {}, {}};
        }
    }

    if (!zoomed)
        if (std::optional<LayeredFrame> frame = duoStillFrame(main, cover, project, time, size, move))
            return std::move(*frame);
    // Reached by a turning phone, by a three-dimensional foldable that is zoomed or has no still
    // frame, and by any zoom that spares the background.
    const Picture front = foreground(main, cover, project, time, size, move);
    const Picture back = background(project, size);
    Picture result;
    if (!zoomed)
        result = front.over(back);
    else if (z->includesBackground)
        // Transforms distribute over source-over: the baked background is resampled straight from its
        // pixels instead of through a rendered copy of the whole canvas.
        result = front.transformed(t).over(back.transformed(t));
    else
        result = front.transformed(t).over(back);
    return {result.cropped(canvas), {}, {}};
}

// Nothing means the device needs another painter. foreground depends on the exact cases: for a
// device other than the foldable, nothing is returned only when a TurnMove is given.
std::optional<Composer::FlatDevice> Composer::flatDevice(const Picture& content,
                                                         const std::optional<Picture>& cover,
                                                         const CadrionProject& project, double time,
                                                         QSize size, const std::optional<PreviewMove>& move) {
    if (project.device != CadrionProject::kDuoDevice) {
        if (move) {
            // Only the end is tested, so a moment before the turn's start counts as turning as
            // well.
            if (const TurnMove* turn = std::get_if<TurnMove>(&*move);
                turn && time < turn->start + kMoveDuration)
                return std::nullopt;
        }
        return FlatDevice{deviceLayer(project, size, {}, DevicePlacement::centre()), content, {}};
    }
    if (project.duoStyle() == DuoStyle::ThreeD) return std::nullopt;

    // Flat foldable: the variants carry their own orientation, so the layer is never turned.
    const Picture& picture = project.showsOuterScreen() && cover ? *cover : content;
    const bool landscape = project.isDuoLandscape();
    QString screen;
    switch (project.duoScreen()) {
    case DuoScreen::InnerOpen:
        screen = landscape ? QStringLiteral("innerLandscape") : QStringLiteral("inner");
        break;
    case DuoScreen::OuterClosed:
        screen = landscape ? QStringLiteral("outerClosedLandscape") : QStringLiteral("cover");
        break;
    case DuoScreen::OuterOpen:
        screen = QStringLiteral("outerOpen");
        break;
    }
    return FlatDevice{deviceLayer(project, size, screen, DevicePlacement::centre()), picture, screen};
}

Picture Composer::foreground(const Picture& content, const std::optional<Picture>& cover,
                             const CadrionProject& project, double time, QSize size,
                             const std::optional<PreviewMove>& move) {
    const QPointF offset = deviceOffset(project, size);
    if (const std::optional<FlatDevice> device = flatDevice(content, cover, project, time, size, move))
        return composeDevice(device->picture, device->layer, offset, project, time);
    // flatDevice returned nothing, which for such a device implies that move holds a TurnMove;
    // std::get relies on it.
    if (project.device != CadrionProject::kDuoDevice)
        return turningDevice(std::get<TurnMove>(*move), content, offset, project, time, size);
    return duoForeground(content, cover, project, time, size, move);
}

} // namespace brisma
