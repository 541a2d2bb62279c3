#include "Cadrion/engine/DuoRendering.h"

#include "Cadrion/engine/DuoShadeColumns.h"
#include "Cadrion/engine/DuoStillFaces.h"
#include "Cadrion/model/BezelInfo.h"
#include "Cadrion/model/CadrionProject.h"

#include <QLineF>
#include <QTransform>
#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace brisma {

namespace {

// Poses in the order their outlines are measured for the fit scale (auto is never drawn as such).
constexpr std::array kMeasuredPoses{DuoPose::Closed,       DuoPose::Book,     DuoPose::Open,
                                    DuoPose::OpenPortrait, DuoPose::Handheld, DuoPose::Tabletop,
                                    DuoPose::Tent};

QString sizeText(QSize size) {
    return QString::number(size.width()) + 'x' + QString::number(size.height());
}

// The smallest whole-pixel rectangle containing r.
QRectF wholePixels(const QRectF& r) {
    const double x0 = std::floor(r.left()), y0 = std::floor(r.top());
    const double x1 = std::ceil(r.right()), y1 = std::ceil(r.bottom());
    return {x0, y0, x1 - x0, y1 - y0};
}

// The half of a texture that belongs to a face: the front texture shows the left half on its left, the
// back texture on its right. v is the hinge overlap in texture pixels. This is the rectangle mapped onto the
// face's quad, which is built for this very overlap; its pixels are cut by wholePixels of it. Mapping the
// rounded-out rectangle instead would squeeze each half by up to a pixel and step the picture at the hinge.
QRectF halfSource(bool leftPart, double w, double h, double v) {
    return leftPart ? QRectF(0, 0, w / 2 + v, h) : QRectF(w / 2 - v, 0, w - w / 2 + v, h);
}

bool isLeftPart(const DuoRig::Face& face) {
    return (face.half == DuoRig::Half::Left) != face.outer;
}

// The part of a layer's frame or mask inside a face's source rectangle, kept from frame to frame.
Picture keptPart(Composer& composer, const QString& layerKey, const char* name, const Picture& picture,
                 const QRectF& source) {
    const QString key = layerKey + '|' + name + '|' + QString::number(source.x()) + ',' +
                        QString::number(source.y()) + ',' + QString::number(source.width()) + ',' +
                        QString::number(source.height());
    if (std::optional<Picture> hit = composer.cachedDuoPart(key)) return *hit;
    const Picture part = picture.cropped(source);
    composer.keepDuoPart(key, part);
    return part;
}

Picture mapped(const Picture& picture, const QRectF& source, const std::array<QPointF, 4>& quad) {
    return picture.perspective(source, quad[0], quad[1], quad[2], quad[3]);
}

// The least fold effect that shades a face.
constexpr double kShadeThreshold = 0.001;

struct StillPose {
    DuoPose shown;
    int outerTurns;
    int innerTurns;
};

StillPose resolveStill(DuoPose pose, bool wide) {
    switch (pose) {
    case DuoPose::Auto:
        return wide ? StillPose{DuoPose::Open, 0, 0} : StillPose{DuoPose::OpenPortrait, 0, 3};
    case DuoPose::Closed:
    case DuoPose::Book:
    case DuoPose::Open:
        return {pose, 0, 0};
    case DuoPose::OpenPortrait:
    case DuoPose::Handheld:
    case DuoPose::Tabletop:
        return {pose, 0, 3};
    case DuoPose::Tent:
        return {pose, 1, 0};
    }
    return {DuoPose::Open, 0, 0};
}

} // namespace

QString rigScaleKey(const CadrionProject& project, QSize size) {
    return project.device + '|' + project.color + '|' + rigScaleText(project.deviceScale) + '|' +
           sizeText(size);
}

QString rigLayerKey(const CadrionProject& project, DuoPose pose, QSize size) {
    return project.device + '|' + project.color + '|' + rawValue(pose) + '|' +
           rigScaleText(project.deviceScale) + '|' + sizeText(size);
}

double rigScale(Composer& composer, const CadrionProject& project, QSize size) {
    const QString key = rigScaleKey(project, size);
    if (const std::optional<double> hit = composer.cachedRigScale(key)) return *hit;
    const std::optional<BezelInfo> entry =
        composer.lookupBezel(project.device, project.color, kDuoInnerScreen);
    if (!entry) return 0.5;

    const double a = entry->width / 2.0, b = entry->height;
    const double w = size.width() * project.deviceScale, h = size.height() * project.deviceScale;
    double scale = std::numeric_limits<double>::infinity();
    for (DuoPose pose : kMeasuredPoses) {
        const auto faces = DuoRig::forPose(pose).faces(a, b, 2);
        const QRectF r = boundsOf(std::span<const DuoRig::Face>(faces));
        scale = std::min({scale, w / std::max(r.width(), 1.0), h / std::max(r.height(), 1.0)});
    }
    composer.keepRigScale(key, scale);
    return scale;
}

std::shared_ptr<const RigLayer> rigLayer(Composer& composer, const CadrionProject& project, DuoPose pose,
                                         QSize size) {
    const QString key = rigLayerKey(project, pose, size);
    if (auto hit = composer.cachedRig(key)) return hit;
    const std::optional<BezelInfo> entry =
        composer.lookupBezel(project.device, project.color, kDuoInnerScreen);
    if (!entry) return nullptr;

    const auto faces = DuoRig::forPose(pose).faces(entry->width * 0.5, entry->height, 2);
    const double s = rigScale(composer, project, size);
    const RigPlacement place = rigPlacement(faces, s, size.width(), size.height());
    auto layer = std::make_shared<RigLayer>();
    for (const DuoRig::Face& f : faces)
        layer->faces.push_back({f, place(f.quad)});
    layer->textureScale = rigTextureScale(s);
    composer.keepRig(key, layer);
    return layer;
}

std::optional<DuoScreenLayers> duoScreenLayers(Composer& composer, const CadrionProject& project,
                                               double textureScale) {
    const auto inner = composer.lookupBezel(project.device, project.color, kDuoInnerScreen);
    const auto outer = composer.lookupBezel(project.device, project.color, kDuoOuterScreen);
    if (!inner || !outer) return std::nullopt;
    auto canvas = [&](const BezelInfo& entry) {
        return QSize(int(nearest(textureScale * entry.width)), int(nearest(textureScale * entry.height)));
    };
    auto placement = [](QSize canvas) {
        return DevicePlacement::inRect(QRectF(0, 0, canvas.width(), canvas.height()));
    };
    auto layer = [&](const BezelInfo& entry, const QString& screen) {
        return composer.deviceLayer(project, canvas(entry), screen, placement(canvas(entry)));
    };
    auto key = [&](const BezelInfo& entry, const QString& screen) {
        const DevicePlacement p = placement(canvas(entry));
        return Composer::deviceKey(project, canvas(entry), screen, p, Composer::layerIsLandscape(project, p));
    };
    return DuoScreenLayers{layer(*inner, kDuoInnerScreen), layer(*outer, kDuoOuterScreen),
                           key(*inner, kDuoInnerScreen), key(*outer, kDuoOuterScreen)};
}

Picture foldGradient(double x0, double x1) {
    const Picture ramp = Picture::linearGradient(QPointF(x0, 0), Qt::black, QPointF(x1, 0), Qt::white);
    if (ramp.isEmpty()) return Picture::solid(Qt::black);
    return ramp.gamma(kFoldRampPower);
}

Picture foldShade(const Picture& picture, double x0, double x1, double amount) {
    const QRectF extent = picture.extent();
    if (extent.isEmpty() || Picture::isInfinite(extent)) return picture;
    const DuoShadeColumns columns(extent, x0, x1, amount);
    const Picture clamped = picture.clampedToExtent();

    // Each blur level is made only over the columns that mix it in, each later level laid over the ones
    // before by how far the column's level has reached it.
    Picture blurred = columns.level(clamped, 0);
    for (int k = 1; k <= DuoShadeColumns::kLevels; ++k)
        if (!columns.levelColumns(k).isEmpty())
            blurred = columns.level(clamped, k).blendWithMask(blurred, columns.reach(k));
    const Picture shaded = Picture::solid(Qt::black)
                               .blendWithMask(blurred, columns.darkness())
                               .cropped(QRectF(columns.shadedColumns()));
    return picture.cropped(QRectF(columns.plainColumns()))
        .over(shaded)
        .over(Picture::solid(Qt::black).cropped(QRectF(columns.blackColumns())));
}

Picture duoFrame(Composer& composer, const Picture& main, const Picture& cover, const DuoMotion& motion,
                 const DuoMotion::Frame& frame, QPointF offset, const CadrionProject& project, double time,
                 QSize size) {
    const auto entry = composer.lookupBezel(project.device, project.color, kDuoInnerScreen);
    if (!entry) return {};
    const double bw = entry->width, bh = entry->height;
    const double s = rigScale(composer, project, size);
    const auto layers = duoScreenLayers(composer, project, rigTextureScale(s));
    if (!layers) return {};

    const auto faces = frame.rig.faces(bw / 2, bh, 2);
    const bool needsInner = std::any_of(faces.begin(), faces.end(), [](const auto& f) { return !f.outer; });
    const bool needsCover = std::any_of(faces.begin(), faces.end(), [](const auto& f) { return f.outer; });
    // A screen the shade blurs is rendered once, for every level of the shade and for the other face that
    // may show it; else the recording would be resampled for each.
    auto shaded = [&](bool outer) {
        const double effect = outer ? frame.coverEffect : frame.innerEffect;
        return effect > kShadeThreshold && std::any_of(faces.begin(), faces.end(), [&](const auto& f) {
                   return f.outer == outer && f.half == DuoRig::Half::Left;
               });
    };
    auto once = [&](const Picture& picture, bool outer) {
        return shaded(outer) ? composer.bake(picture) : picture;
    };
    const Picture innerPicture =
        needsInner ? once(composer.screenPicture(main, layers->inner, project,
                                                 int(nearest(motion.from.innerAngle / 90)),
                                                 motion.to.innerTurn, time, frame.innerAngle, frame.innerSwap),
                          false)
                   : Picture();
    const Picture coverPicture =
        needsCover ? once(composer.screenPicture(cover, layers->outer, project,
                                                 int(nearest(motion.from.outerAngle / 90)),
                                                 motion.to.outerTurn, time, frame.outerAngle, frame.outerSwap),
                          true)
                   : Picture();

    // The moving rig is centred on the frame's interpolated outline centre, not on its own outline.
    const RigPlacement place{QPointF(size.width() / 2.0, size.height() / 2.0), frame.centre, s};

    Picture drawing;
    for (const DuoRig::Face& face : faces) {
        const DeviceLayer& layer = face.outer ? layers->outer : layers->inner;
        Picture picture = face.outer ? coverPicture : innerPicture;
        const QRectF bezel = layer.bezel.extent();
        const double w = bezel.width(), h = bezel.height();
        const QRectF source = halfSource(isLeftPart(face), w, h, 2 * w / bw);
        const QRectF crop = wholePixels(source);

        const auto q = place(face.quad);
        const auto g = place(face.flat);
        std::array<QPointF, 4> c;
        bool drifts = false;
        for (int i = 0; i < 4; ++i) {
            c[i] = q[i] + (g[i] - q[i]) * frame.still;
            if (std::abs(c[i].x() - q[i].x()) + std::abs(c[i].y() - q[i].y()) > 0.01) drifts = true;
        }

        const double effect =
            face.half == DuoRig::Half::Left ? (face.outer ? frame.coverEffect : frame.innerEffect) : 0.0;
        bool split = drifts;
        if (effect > kShadeThreshold) {
            const double edge = face.outer ? layer.screen.right() : layer.screen.left();
            picture = foldShade(picture, w / 2, edge, effect);
            split = true;
        }

        Picture drawn;
        if (!split) {
            drawn =
                mapped(layer.bezel.over(picture.blendWithAlphaMask(Picture(), layer.mask)).cropped(crop),
                       source, q);
        } else {
            // The picture stays where the half lies flat (or where it lay closed) while the screen outline
            // and frame follow the fold; screen area it does not reach is black.
            const double margin = crop.height() / 2;
            const Picture held =
                mapped(picture.clampedToExtent().cropped(crop.adjusted(-margin, -margin, margin, margin)),
                       source, c)
                    .over(Picture::solid(Qt::black));
            const QString& key = face.outer ? layers->outerKey : layers->innerKey;
            const Picture mask = mapped(keptPart(composer, key, "mask", layer.mask, crop), source, q);
            const Picture screen = held.blendWithAlphaMask(Picture(), mask);
            drawn = mapped(keptPart(composer, key, "bezel", layer.bezel, crop), source, q).over(screen);
        }
        drawing = drawn.over(drawing);
    }
    return drawing.translated(offset.x(), offset.y());
}

namespace {

struct FoldAt {
    DuoMotion motion;
    double elapsed; // seconds into the motion
};

// The fold under way at `time`: one the preview is playing, or the first 1.2 seconds of a clip whose pose
// differs from the previous clip's.
std::optional<FoldAt> foldAt(const CadrionProject& project, double time,
                             const std::optional<PreviewMove>& move, bool wide, double a, double b) {
    if (move) {
        if (const auto* fold = std::get_if<DuoPreviewMove>(&*move);
            fold && time < fold->start + kMoveDuration) {
            const DuoMotion motion = duoMotion(fold->from, fold->to, wide, a, b);
            if (!motion.isIdle()) return FoldAt{motion, time - fold->start};
        }
    }
    const std::optional<SourceTime> source = project.sourceTime(time);
    const qsizetype index = source ? source->index : 0;
    if (index <= 0) return std::nullopt;
    const QList<double> starts = project.clipStarts();
    if (index >= starts.size()) return std::nullopt;
    const double elapsed = time - starts[index];
    if (elapsed < 0 || elapsed >= kMoveDuration) return std::nullopt;
    const DuoMotion motion = duoMotion(DuoPreviewMove::Origin::pose(project.duoPose(index - 1)),
                                       project.duoPose(index), wide, a, b);
    if (motion.isIdle()) return std::nullopt;
    return FoldAt{motion, elapsed};
}

// The quad a face's half takes from a frame turned back from its texture's: the corner each of the
// turned half's corners (top left, top right, bottom right, bottom left, y up) carries onto.
std::array<QPointF, 4> turnedQuad(const std::array<QPointF, 4>& quad, const QRectF& half,
                                  const QTransform& toTexture) {
    if (toTexture.isIdentity()) return quad;
    const auto corners = [](const QRectF& r) {
        return std::array<QPointF, 4>{QPointF(r.left(), r.bottom()), QPointF(r.right(), r.bottom()),
                                      QPointF(r.right(), r.top()), QPointF(r.left(), r.top())};
    };
    const std::array<QPointF, 4> at = corners(half);
    const std::array<QPointF, 4> from = corners(toTexture.inverted().mapRect(half));
    std::array<QPointF, 4> result;
    for (int k = 0; k < 4; ++k) {
        const QPointF p = toTexture.map(from[size_t(k)]);
        const auto nearest = std::min_element(at.begin(), at.end(), [&](const QPointF& a, const QPointF& b) {
            return QLineF(a, p).length() < QLineF(b, p).length();
        });
        result[size_t(k)] = quad[size_t(nearest - at.begin())];
    }
    return result;
}

// The scale and move that carry a face's source rectangle onto its quad when the quad lies square to the
// canvas the same way up; nothing for any other quad.
std::optional<QTransform> squareMap(const QRectF& source, const std::array<QPointF, 4>& quad) {
    if (!isUpright(quad)) return std::nullopt;
    const double sx = (quad[2].x() - quad[0].x()) / source.width();
    const double sy = (quad[0].y() - quad[2].y()) / source.height();
    if (!(sx > 0 && sy > 0 && std::isfinite(sx) && std::isfinite(sy))) return std::nullopt;
    return QTransform(sx, 0, 0, sy, quad[0].x() - sx * source.left(), quad[0].y() - sy * source.bottom());
}

bool isWide(const Picture& content) {
    const QRectF extent = content.extent();
    return extent.width() > extent.height();
}

// Bits of a number as text: exact, and much cheaper than its shortest decimal.
QString exactText(double v) {
    return QString::number(std::bit_cast<quint64>(v), 36);
}

QString extentText(const QRectF& r) {
    return exactText(r.x()) + ',' + exactText(r.y()) + ',' + exactText(r.width()) + ',' +
           exactText(r.height());
}

} // namespace

// Everything of a still rig's frame that depends only on the look, the pose, the canvas and the sizes of the
// recordings, worked out on the first such frame: per frame only the recordings are placed, cleaned, baked
// and warped into it.
struct DuoStillLook {
    std::optional<Composer::UprightLook> inner, outer; // the screens some face shows
    struct Face {
        bool outer = false;
        QRectF source;
        std::array<QPointF, 4> quad;
        QRectF pixels;  // the whole pixels around source
        QRectF content; // where the recording lies on the texture, within source
        std::optional<Composer::CanvasLook> onCanvas;
    };
    std::vector<Face> faces;
    QString key; // the rig and its look, all but the recording
    StillFacesPlan plan;
};

namespace {

QString stillLookKey(const CadrionProject& project, const StillPose& still, QSize size,
                     const Picture& content, const Picture& cover) {
    return rigLayerKey(project, still.shown, size) +
           (project.isDuoFill() ? QStringLiteral("|fill") : QString()) +
           (project.cleanStatusBar ? QStringLiteral("|clean|") : QStringLiteral("|")) +
           extentText(content.extent()) + '|' + extentText(cover.extent());
}

// Face i of a look with its texture: a face square to the canvas is drawn straight onto it.
StillFace lookFace(Composer& composer, const DuoStillLook::Face& face,
                   const Composer::UprightTexture& texture, const Picture& picture,
                   const CadrionProject& project, double time) {
    StillFace f{face.source, face.quad, texture.picture.cropped(face.pixels), face.content, Picture()};
    if (face.onCanvas) f.onCanvas = composer.duoFaceOnCanvas(*face.onCanvas, picture, project, time);
    return f;
}

// The look of a still rig, made for the first frame of it: nothing when the catalogue cannot draw it.
std::shared_ptr<const DuoStillLook> makeStillLook(Composer& composer, const StillPose& still,
                                                  const Picture& content, const Picture& coverPicture,
                                                  const CadrionProject& project, double time, QSize size,
                                                  double bezelWidth) {
    const std::shared_ptr<const RigLayer> rig = rigLayer(composer, project, still.shown, size);
    if (!rig) return nullptr;
    const auto layers = duoScreenLayers(composer, project, rig->textureScale);
    if (!layers) return nullptr;
    auto look = std::make_shared<DuoStillLook>();
    const auto needs = [&](bool outer) {
        return std::any_of(rig->faces.begin(), rig->faces.end(),
                           [&](const auto& f) { return f.face.outer == outer; });
    };
    // Each screen's texture in the frame where its recording stands upright: a face's warp takes the
    // quarter turn from there.
    const auto screenLook = [&](bool outer, const QRectF& extent) {
        return outer ? composer.duoUprightLook(layers->outer, layers->outerKey, extent, still.outerTurns,
                                               project)
                     : composer.duoUprightLook(layers->inner, layers->innerKey, extent, still.innerTurns,
                                               project);
    };
    if (needs(false)) look->inner = screenLook(false, content.extent());
    if (needs(true)) look->outer = screenLook(true, coverPicture.extent());
    const auto texture = [&](bool outer, const Picture& picture) {
        return composer.duoUprightTexture(*(outer ? look->outer : look->inner), picture, project, time);
    };
    const Composer::UprightTexture inner = look->inner ? texture(false, content) : Composer::UprightTexture{};
    const Composer::UprightTexture outer =
        look->outer ? texture(true, coverPicture) : Composer::UprightTexture{};

    std::vector<StillFace> faces;
    for (const RigLayer::PlacedFace& placed : rig->faces) {
        const bool isOuter = placed.face.outer;
        const Composer::UprightTexture& t = isOuter ? outer : inner;
        const DeviceLayer& layer = isOuter ? layers->outer : layers->inner;
        const double w = layer.bezel.extent().width(), h = layer.bezel.extent().height();
        const QRectF half = halfSource(isLeftPart(placed.face), w, h, 2 * w / bezelWidth);
        DuoStillLook::Face face;
        face.outer = isOuter;
        face.source = t.toTexture.inverted().mapRect(half);
        face.quad = turnedQuad(placed.quad, half, t.toTexture);
        face.pixels = wholePixels(face.source);
        face.content = t.content & face.source;
        if (const std::optional<QTransform> toCanvas = squareMap(face.source, face.quad))
            face.onCanvas = composer.duoCanvasLook(layer, isOuter ? layers->outerKey : layers->innerKey,
                                                   (isOuter ? coverPicture : content).extent(),
                                                   isOuter ? still.outerTurns : still.innerTurns, project,
                                                   face.pixels, *toCanvas);
        faces.push_back(lookFace(composer, face, t, isOuter ? coverPicture : content, project, time));
        look->faces.push_back(std::move(face));
    }
    // Without a recording the halves differ only by the fit's black bars.
    look->key =
        rigLayerKey(project, still.shown, size) + (project.isDuoFill() ? QStringLiteral("|fill") : QString());
    const auto emptyFace = [&](size_t i) {
        const DuoStillLook::Face& face = look->faces[i];
        const DeviceLayer& layer = face.outer ? layers->outer : layers->inner;
        const int turns = face.outer ? still.outerTurns : still.innerTurns;
        const Composer::UprightTexture t = composer.duoUprightTexture(
            layer, face.outer ? layers->outerKey : layers->innerKey, Picture(), turns, project, time);
        StillFace f{face.source, face.quad, t.picture.cropped(face.pixels), t.content & face.source,
                    Picture()};
        if (face.onCanvas)
            f.onCanvas = composer.duoFaceOnCanvas(layer, face.outer ? layers->outerKey : layers->innerKey,
                                                  Picture(), turns, project, time, face.pixels,
                                                  *squareMap(face.source, face.quad));
        return f;
    };
    look->plan = planStillFaces(composer, look->key, faces, emptyFace);
    return look;
}

// The still rig of the pose in force, unmoved; nothing when the catalogue cannot draw it.
std::optional<DuoStill> stillRig(Composer& composer, const Picture& content, const Picture& coverPicture,
                                 const CadrionProject& project, double time, QSize size, double bezelWidth) {
    const std::optional<SourceTime> source = project.sourceTime(time);
    const StillPose still = resolveStill(project.duoPose(source ? source->index : 0), isWide(content));
    const QString key = stillLookKey(project, still, size, content, coverPicture);
    std::shared_ptr<const DuoStillLook> look = composer.cachedDuoLook(key);
    if (!look) {
        look = makeStillLook(composer, still, content, coverPicture, project, time, size, bezelWidth);
        if (!look) return std::nullopt;
        composer.keepDuoLook(key, look);
    }
    const auto texture = [&](const std::optional<Composer::UprightLook>& screen, const Picture& picture) {
        return screen ? composer.duoUprightTexture(*screen, picture, project, time)
                      : Composer::UprightTexture{};
    };
    const Composer::UprightTexture inner = texture(look->inner, content);
    const Composer::UprightTexture outer = texture(look->outer, coverPicture);
    std::vector<StillFace> faces;
    for (const DuoStillLook::Face& face : look->faces)
        faces.push_back(lookFace(composer, face, face.outer ? outer : inner,
                                 face.outer ? coverPicture : content, project, time));
    return DuoStill{drawStillFaces(composer, look->plan, faces), look->key};
}

} // namespace

namespace {

// The still rig of the pose in force, moved by the device offset.
std::optional<DuoStill> placedStill(Composer& composer, const Picture& content,
                                    const std::optional<Picture>& cover, const CadrionProject& project,
                                    double time, QSize size, double bezelWidth) {
    std::optional<DuoStill> still =
        stillRig(composer, content, cover ? *cover : content, project, time, size, bezelWidth);
    if (!still) return std::nullopt;
    const QPointF offset = Composer::deviceOffset(project, size);
    StillFacesDrawing& faces = still->faces;
    faces.picture = faces.picture.translated(offset.x(), offset.y());
    faces.kept = faces.kept.translated(offset.x(), offset.y());
    faces.live.translate(offset.toPoint());
    for (QRect& window : faces.windows)
        window.translate(offset.toPoint());
    return still;
}

} // namespace

std::optional<DuoStill> duoStill(Composer& composer, const Picture& content,
                                 const std::optional<Picture>& cover, const CadrionProject& project,
                                 double time, QSize size, const std::optional<PreviewMove>& move) {
    const auto entry = composer.lookupBezel(project.device, project.color, kDuoInnerScreen);
    if (!entry) return std::nullopt;
    if (foldAt(project, time, move, isWide(content), entry->width / 2.0, entry->height)) return std::nullopt;
    return placedStill(composer, content, cover, project, time, size, entry->width);
}

Picture duoForeground(Composer& composer, const Picture& content, const std::optional<Picture>& cover,
                      const CadrionProject& project, double time, QSize size,
                      const std::optional<PreviewMove>& move) {
    const auto entry = composer.lookupBezel(project.device, project.color, kDuoInnerScreen);
    if (!entry) return {};
    if (const std::optional<FoldAt> fold =
            foldAt(project, time, move, isWide(content), entry->width / 2.0, entry->height))
        return duoFrame(composer, content, cover ? *cover : content, fold->motion,
                        fold->motion.frame(fold->elapsed), Composer::deviceOffset(project, size), project,
                        time, size);
    const std::optional<DuoStill> still =
        placedStill(composer, content, cover, project, time, size, entry->width);
    return still ? still->faces.picture : Picture();
}

Picture Composer::duoForeground(const Picture& content, const std::optional<Picture>& cover,
                                const CadrionProject& project, double time, QSize size,
                                const std::optional<PreviewMove>& move) {
    return brisma::duoForeground(*this, content, cover, project, time, size, move);
}

std::optional<QImage> duoThumbnail(Composer& composer, const CadrionProject& project, const QColor& color,
                                   QSize size) {
    if (size.isEmpty()) return std::nullopt;
    CadrionProject copy = project;
    copy.device = CadrionProject::kDuoDevice;
    copy.cleanStatusBar = false;
    copy.duoFill = true;
    copy.deviceScale = 0.94;
    copy.deviceX.reset();
    copy.deviceY.reset();

    const QColor base = color.toRgb();
    const QColor c0 = QColor::fromRgbF(base.redF(), base.greenF(), base.blueF(), 1);
    float hue = 0, saturation = 0, brightness = 0;
    c0.getHsvF(&hue, &saturation, &brightness);
    // An achromatic colour has no hue (-1); any hue gives the same grey at saturation 0.
    const QColor c1 =
        QColor::fromHsvF(std::max(hue, 0.0f), saturation * 0.55f, std::min(brightness * 1.08f, 1.0f), 1);
    const Picture screen =
        Picture::linearGradient(QPointF(0, 2556), c1, QPointF(0, 0), c0).cropped(QRectF(0, 0, 1179, 2556));

    const Picture front = composer.foreground(screen, std::nullopt, copy, 0, size, std::nullopt);
    QImage image = front.toImage(QRect(QPoint(0, 0), size), false, composer.context);
    if (image.isNull()) return std::nullopt;
    image.setDevicePixelRatio(3);
    return image;
}

} // namespace brisma
