#include "Cadrion/engine/DuoStillFaces.h"

#include <QImage>
#include <QPolygonF>
#include <QTransform>
#include <algorithm>
#include <cmath>

namespace brisma {

namespace {

Picture warped(const Picture& half, const QRectF& source, const std::array<QPointF, 4>& quad) {
    return half.perspective(source, quad[0], quad[1], quad[2], quad[3]);
}

// Whether a face lies square to the canvas: its warp is then a scale, resampled tile by tile straight from
// the recipe, with nothing to draw first.
bool isUpright(const std::array<QPointF, 4>& quad) {
    constexpr double e = 1e-9;
    return std::abs(quad[0].y() - quad[1].y()) < e && std::abs(quad[3].y() - quad[2].y()) < e &&
           std::abs(quad[0].x() - quad[3].x()) < e && std::abs(quad[1].x() - quad[2].x()) < e;
}

// The halves of the faces seen at an angle drawn into pixels together. A warp in perspective of a recipe
// would first draw the recipe itself, each face after the other, and shrink it through a pyramid of floats;
// from pixels it starts at once and builds only the levels it needs.
std::vector<Picture> bakedForWarps(const Composer& composer, const std::vector<StillFace>& faces,
                                   std::vector<Picture> halves) {
    std::vector<size_t> slanted;
    std::vector<Picture> pictures;
    for (size_t i = 0; i < halves.size(); ++i)
        if (!isUpright(faces[i].quad)) slanted.push_back(i), pictures.push_back(halves[i]);
    pictures = composer.bakeTogether(pictures);
    for (size_t k = 0; k < slanted.size(); ++k)
        halves[slanted[k]] = pictures[k];
    return halves;
}

// The source-to-canvas map of a face as its warp makes it: the half's top left corner (in y-up space, its
// smallest x and largest y) onto the quad's first corner, and so on clockwise.
std::optional<QTransform> faceTransform(const StillFace& face) {
    const QRectF& s = face.source;
    const QPolygonF from{QList<QPointF>{QPointF(s.left(), s.bottom()), QPointF(s.right(), s.bottom()),
                                        QPointF(s.right(), s.top()), QPointF(s.left(), s.top())}};
    const QPolygonF to{QList<QPointF>(face.quad.begin(), face.quad.end())};
    QTransform t;
    if (!QTransform::quadToQuad(from, to, t)) return std::nullopt;
    return t;
}

// The most texture pixels one canvas pixel spans along either axis of the texture, over the face: a
// perspective's footprint is largest at a corner.
double longestFootprint(const QTransform& toSource, const std::array<QPointF, 4>& quad) {
    double most = 1;
    const QPointF centre = (quad[0] + quad[1] + quad[2] + quad[3]) / 4;
    for (const QPointF& p : {quad[0], quad[1], quad[2], quad[3], centre}) {
        const QPointF s = toSource.map(p);
        const QPointF dx = toSource.map(p + QPointF(1, 0)) - s, dy = toSource.map(p + QPointF(0, 1)) - s;
        most = std::max({most, std::abs(dx.x()) + std::abs(dy.x()), std::abs(dx.y()) + std::abs(dy.y())});
    }
    return most;
}

QString partKey(const QString& key, size_t face) {
    return key + '|' + QString::number(face);
}

// Each face warped from its half without a recording and drawn into pixels, undithered (the frame that
// shows it dithers once), kept by the composer.
std::vector<Picture> keptFaces(Composer& composer, const QString& key, const std::vector<StillFace>& faces,
                               const std::function<Picture(size_t)>& emptyHalf) {
    std::vector<Picture> kept;
    for (size_t i = 0; i < faces.size(); ++i)
        if (const std::optional<Picture> hit = composer.cachedDuoStill(partKey(key, i))) kept.push_back(*hit);
    if (kept.size() == faces.size()) return kept;
    std::vector<Picture> halves;
    for (size_t i = 0; i < faces.size(); ++i)
        halves.push_back(emptyHalf(i));
    halves = bakedForWarps(composer, faces, halves);
    std::vector<Picture> drawn;
    for (size_t i = 0; i < faces.size(); ++i)
        drawn.push_back(warped(halves[i], faces[i].source, faces[i].quad));
    drawn = composer.bakeTogether(drawn);
    for (size_t i = 0; i < faces.size(); ++i)
        composer.keepDuoStill(partKey(key, i), drawn[i]);
    return drawn;
}

// Whether every pixel of the picture in the rectangle is opaque.
bool opaqueOver(const Picture& picture, const QRect& rect) {
    const QImage image = picture.toImage(rect);
    if (image.isNull()) return false;
    for (int y = 0; y < image.height(); ++y) {
        const uchar* row = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x)
            if (row[4 * x + 3] != 255) return false;
    }
    return true;
}

// Whether a nearer face covers face i's window whole. Its pixels there are opaque without a recording, so
// they are with one too (a recording only adds to what covers a screen): nothing of face i shows.
bool hiddenByNearer(Composer& composer, const QString& key, const std::vector<Picture>& kept, size_t i,
                    const QRect& window) {
    for (size_t j = i + 1; j < kept.size(); ++j) {
        const QString coverKey = partKey(key, j) + QStringLiteral("|covers|%1,%2,%3,%4")
                                                       .arg(window.x())
                                                       .arg(window.y())
                                                       .arg(window.width())
                                                       .arg(window.height());
        std::optional<bool> covers = composer.cachedDuoCover(coverKey);
        if (!covers) {
            covers = opaqueOver(kept[j], window);
            composer.keepDuoCover(coverKey, *covers);
        }
        if (*covers) return true;
    }
    return false;
}

} // namespace

std::optional<StillWindow> stillFaceWindow(const StillFace& face) {
    const std::optional<QTransform> t = faceTransform(face);
    if (!t) return std::nullopt;
    bool invertible = false;
    const QTransform back = t->inverted(&invertible);
    if (!invertible) return std::nullopt;
    // A sample reads its footprint, its pyramid level's texels and their neighbours: well within three
    // footprints and a few pixels of its centre.
    const double footprint = longestFootprint(back, face.quad);
    const double reach = 3 * footprint + 8;
    const QRectF grown = face.content.adjusted(-reach, -reach, reach, reach);
    QPolygonF corners;
    for (const QPointF& p : {grown.topLeft(), grown.topRight(), grown.bottomRight(), grown.bottomLeft()}) {
        if (t->m13() * p.x() + t->m23() * p.y() + t->m33() <= 1e-9) return std::nullopt;
        corners << t->map(p);
    }
    const QRect canvas = corners.boundingRect().toAlignedRect().adjusted(-1, -1, 1, 1);

    // The window's pixels lie where the grown rectangle maps and around it (the canvas rectangle holds
    // more than the mapped quad); they read within reach of where their centres map back. Levels halve
    // blocks counted from the half's top left corner: cutting whole blocks of twice the deepest level a
    // warp may take (one more than it needs for 1.25 times the footprint) off each side leaves every block
    // as it was.
    QPolygonF back4;
    const QRectF c(canvas);
    for (const QPointF& p : {c.topLeft(), c.topRight(), c.bottomRight(), c.bottomLeft()}) {
        if (back.m13() * p.x() + back.m23() * p.y() + back.m33() <= 1e-9)
            return StillWindow{canvas, QRectF(face.source.toAlignedRect())};
        back4 << back.map(p);
    }
    const int deepest = int(std::ceil(std::log2(1.25 * footprint) + 0.01)) + 2;
    const double block = std::ldexp(1.0, std::clamp(deepest, 1, 12));
    const QRectF needed = back4.boundingRect().adjusted(-reach, -reach, reach, reach);
    const QRectF half(face.source.toAlignedRect());
    auto cut = [&](double room) { return std::max(0.0, std::floor(room / block) * block); };
    const QRectF source =
        half.adjusted(cut(needed.left() - half.left()), cut(needed.top() - half.top()),
                      -cut(half.right() - needed.right()), -cut(half.bottom() - needed.bottom()));
    return StillWindow{canvas, source};
}

Picture outsideOf(const Picture& picture, const QRect& window) {
    const QRectF all = picture.extent(), w(window);
    const QRectF bands[] = {{all.left(), all.top(), all.width(), w.top() - all.top()},
                            {all.left(), w.bottom(), all.width(), all.bottom() - w.bottom()},
                            {all.left(), w.top(), w.left() - all.left(), w.height()},
                            {w.right(), w.top(), all.right() - w.right(), w.height()}};
    Picture result;
    for (const QRectF& band : bands)
        if (band.width() > 0 && band.height() > 0) result = picture.cropped(band).over(result);
    return result;
}

StillFacesDrawing drawStillFaces(Composer& composer, const QString& key, const std::vector<StillFace>& faces,
                                 const std::function<Picture(size_t)>& emptyHalf) {
    const std::vector<Picture> kept = keptFaces(composer, key, faces, emptyHalf);
    std::vector<std::optional<StillWindow>> windows;
    std::vector<bool> shown;
    std::vector<Picture> halves;
    for (size_t i = 0; i < faces.size(); ++i) {
        const StillFace& face = faces[i];
        windows.push_back(face.content.isEmpty() ? std::nullopt : stillFaceWindow(face));
        shown.push_back(!face.content.isEmpty() &&
                        !(windows.back() && hiddenByNearer(composer, key, kept, i, windows.back()->canvas)));
        halves.push_back(!shown.back()    ? Picture()
                         : windows.back() ? face.half.cropped(windows.back()->source)
                                          : face.half);
    }
    halves = bakedForWarps(composer, faces, halves);
    StillFacesDrawing drawing;
    for (size_t i = 0; i < faces.size(); ++i) {
        const StillFace& face = faces[i];
        Picture drawn = kept[i];
        if (shown[i]) {
            const Picture live = warped(halves[i], face.source, face.quad);
            const std::optional<StillWindow>& window = windows[i];
            drawn =
                window ? live.cropped(QRectF(window->canvas)).over(outsideOf(kept[i], window->canvas)) : live;
            drawing.live |= window ? window->canvas : live.pixelExtent() | kept[i].pixelExtent();
        }
        drawing.picture = drawn.over(drawing.picture);
        drawing.kept = kept[i].over(drawing.kept);
    }
    return drawing;
}

} // namespace brisma
