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

// A face on the canvas: drawn straight onto it, or its half warped there.
Picture warped(const StillFace& face, const Picture& half) {
    return face.onCanvas.isEmpty() ? warped(half, face.source, face.quad) : face.onCanvas;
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

// Its inverse, canvas to source: nothing for a degenerate face.
std::optional<QTransform> canvasToSource(const StillFace& face) {
    const std::optional<QTransform> t = faceTransform(face);
    bool invertible = false;
    const QTransform back = t ? t->inverted(&invertible) : QTransform();
    return invertible ? std::optional(back) : std::nullopt;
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

// Whether a face's half is warped from pixels: a slanted one with nothing drawn straight onto the canvas.
bool bakedForWarp(const StillFace& face) {
    return face.onCanvas.isEmpty() && !isUpright(face.quad);
}

// The most texture pixels a canvas pixel of a slanted face spans: the footprint its warp's levels are made
// for (none for a degenerate face).
double slantedFootprint(const StillFace& face) {
    const std::optional<QTransform> back = canvasToSource(face);
    return back ? longestFootprint(*back, face.quad) : 0;
}

// The halves of the faces seen at an angle drawn into pixels together, with the levels their warps shrink
// them through made by the same render, followed by the cuts of them (each with levels of its own). A warp
// in perspective of a recipe would first draw the recipe itself, each face after the other, and shrink it
// through a pyramid of floats; from pixels it starts at once and builds only the levels it needs.
std::vector<Picture> bakedSlanted(const Composer& composer, const std::vector<StillFace>& faces,
                                  std::vector<Picture> halves,
                                  const std::vector<Picture::BakeCut>& cuts = {}) {
    std::vector<size_t> slanted;
    std::vector<int> slantedOf(halves.size(), -1);
    std::vector<Picture> pictures;
    std::vector<double> footprints;
    for (size_t i = 0; i < halves.size(); ++i) {
        if (isUpright(faces[i].quad)) continue;
        slantedOf[i] = int(slanted.size());
        slanted.push_back(i);
        pictures.push_back(halves[i]);
        footprints.push_back(slantedFootprint(faces[i]));
    }
    std::vector<Picture::BakeCut> slantedCuts;
    for (const Picture::BakeCut& cut : cuts)
        if (slantedOf[cut.picture] >= 0) slantedCuts.push_back({size_t(slantedOf[cut.picture]), cut.rect});
    pictures = composer.bakeTogether(pictures, footprints, slantedCuts);
    for (size_t k = 0; k < slanted.size(); ++k)
        halves[slanted[k]] = pictures[k];
    size_t next = slanted.size();
    for (const Picture::BakeCut& cut : cuts)
        halves.push_back(slantedOf[cut.picture] >= 0 ? pictures[next++]
                                                     : halves[cut.picture].cropped(QRectF(cut.rect)));
    return halves;
}

// The levels of halves cut from a bake (whose own levels are not theirs), made here on every thread, all
// of them in one pool phase a level; those the bake made are passed over.
void prepareSlantedLevels(const Composer& composer, const std::vector<StillFace>& faces,
                          const std::vector<Picture>& halves) {
    std::vector<Picture> slanted;
    std::vector<double> footprints;
    for (size_t i = 0; i < halves.size(); ++i)
        if (!isUpright(faces[i].quad))
            slanted.push_back(halves[i]), footprints.push_back(slantedFootprint(faces[i]));
    Picture::prepareLevels(slanted, footprints, composer.context.maxThreads);
}

// How far from its centre a sample reads, in texture pixels: its footprint, its pyramid level's texels and
// their neighbours, well within three footprints and a few pixels.
double sampleReach(double footprint) {
    return 3 * footprint + 8;
}

QString partKey(const QString& key, size_t face) {
    return key + '|' + QString::number(face);
}

// Each face warped from its half without a recording and drawn into pixels, undithered (the frame that
// shows it dithers once), kept by the composer.
std::vector<Picture> keptFaces(Composer& composer, const QString& key, const std::vector<StillFace>& faces,
                               const std::function<StillFace(size_t)>& emptyFace) {
    std::vector<Picture> kept;
    for (size_t i = 0; i < faces.size(); ++i)
        if (const std::optional<Picture> hit = composer.cachedDuoStill(partKey(key, i))) kept.push_back(*hit);
    if (kept.size() == faces.size()) return kept;
    std::vector<StillFace> empty;
    std::vector<Picture> halves;
    for (size_t i = 0; i < faces.size(); ++i) {
        empty.push_back(emptyFace(i));
        halves.push_back(empty.back().onCanvas.isEmpty() ? empty.back().half : Picture());
    }
    halves = bakedSlanted(composer, faces, halves);
    std::vector<Picture> drawn;
    for (size_t i = 0; i < faces.size(); ++i)
        drawn.push_back(warped(empty[i], halves[i]));
    drawn = composer.bakeTogether(drawn);
    for (size_t i = 0; i < faces.size(); ++i)
        composer.keepDuoStill(partKey(key, i), drawn[i]);
    return drawn;
}

// Rows of a window whose shown pixels are drawn again as one rectangle.
constexpr int kShownBand = 8;

// The parts of face i's window that the recording can change in the frame: the pixels whose centres map
// back within reach of the recording and onto the half (or next to it, for its anti-aliased outline), less
// those the nearer faces cover. Nearer pixels opaque without a recording are so with one too (a recording
// only adds to what covers a screen); behind an alpha of 254 a face changes the frame by a level at most.
// As rectangles of a few rows each, joined where that draws little more; none when nothing of the
// recording shows.
std::vector<QRect> shownParts(const std::vector<StillFace>& faces, const std::vector<Picture>& kept, size_t i,
                              const QRect& window) {
    const std::optional<QTransform> toSource = canvasToSource(faces[i]);
    if (!toSource) return {window};
    const QTransform& back = *toSource;
    // A pixel whose centre lies half a pixel outside the half's whole pixels takes nothing of it.
    const double footprint = longestFootprint(back, faces[i].quad);
    const double reach = sampleReach(footprint), edge = footprint + 1;
    const QRectF reached = faces[i].content.adjusted(-reach, -reach, reach, reach) &
                           faces[i].source.adjusted(-edge, -edge, edge, edge);
    Picture nearer;
    for (size_t j = i + 1; j < kept.size(); ++j)
        nearer = kept[j].over(nearer);
    const QImage image = nearer.toImage(window);
    if (image.isNull()) return {window};
    std::vector<QRect> parts;
    for (int top = 0; top < image.height(); top += kShownBand) {
        QRect band;
        for (int y = top; y < std::min(top + kShownBand, image.height()); ++y) {
            const uchar* row = image.constScanLine(y);
            // Image rows run from the window's top down; the canvas is y up.
            const int py = window.y() + window.height() - 1 - y;
            for (int x = 0; x < image.width(); ++x) {
                if (row[4 * x + 3] >= 254) continue;
                const QPointF centre(window.x() + x + 0.5, py + 0.5);
                if (back.m13() * centre.x() + back.m23() * centre.y() + back.m33() <= 1e-9) return {window};
                if (reached.contains(back.map(centre))) band |= QRect(window.x() + x, py, 1, 1);
            }
        }
        if (band.isEmpty()) continue;
        // Bands run down the window: one joins the rectangle above it unless that adds much to draw.
        const auto area = [](const QRect& r) { return qint64(r.width()) * r.height(); };
        if (!parts.empty() &&
            4 * area(parts.back() | band) <= 5 * (area(parts.back()) + area(band)) + 4 * kShownBand * 16)
            parts.back() |= band;
        else
            parts.push_back(band);
    }
    return parts;
}

// shownParts, worked out once per rig and window and kept by the composer.
std::vector<QRect> shownParts(Composer& composer, const QString& key, const std::vector<StillFace>& faces,
                              const std::vector<Picture>& kept, size_t i, const QRect& window) {
    const QString shownKey = partKey(key, i) + QStringLiteral("|shown|%1,%2,%3,%4")
                                                   .arg(window.x())
                                                   .arg(window.y())
                                                   .arg(window.width())
                                                   .arg(window.height());
    if (std::optional<std::vector<QRect>> hit = composer.cachedDuoShown(shownKey)) return std::move(*hit);
    const std::vector<QRect> shown = shownParts(faces, kept, i, window);
    composer.keepDuoShown(shownKey, shown);
    return shown;
}

} // namespace

std::vector<Picture> bakeWindows(const Composer& composer, const std::vector<StillFace>& faces,
                                 const std::vector<size_t>& faceOf, const std::vector<QRectF>& sources) {
    // Per window, the bake it is cut from: an earlier one of its face whose part holds its own, or that
    // one grown to its own where its own holds it; else a bake of its own.
    std::vector<size_t> bakeOf(faces.size());
    std::vector<size_t> owner; // per bake, the window whose face it draws
    std::vector<QRectF> part;  // per bake, the part of the half it draws; empty: the half as it is
    for (size_t n = 0; n < faces.size(); ++n) {
        const bool shared = !sources[n].isEmpty() && bakedForWarp(faces[n]);
        size_t b = 0;
        for (; shared && b < part.size(); ++b) {
            if (faceOf[owner[b]] != faceOf[n] || part[b].isEmpty()) continue;
            if (part[b].contains(sources[n])) break;
            if (sources[n].contains(part[b])) {
                part[b] = sources[n];
                break;
            }
        }
        if (!shared || b == part.size()) {
            b = part.size();
            owner.push_back(n);
            part.push_back(sources[n]);
        }
        bakeOf[n] = b;
    }
    std::vector<StillFace> bakeFaces;
    std::vector<Picture> halves;
    for (size_t b = 0; b < part.size(); ++b) {
        const StillFace& face = faces[owner[b]];
        bakeFaces.push_back(face);
        halves.push_back(!face.onCanvas.isEmpty() ? Picture()
                         : part[b].isEmpty()      ? face.half
                                                  : face.half.cropped(part[b]));
    }
    // A window cut from another's bake on whole pixels gets its levels from the bake's own tiles.
    std::vector<Picture::BakeCut> cuts;
    std::vector<int> cutOf(faces.size(), -1);
    for (size_t n = 0; n < faces.size(); ++n)
        if (const QRectF& s = sources[n]; part[bakeOf[n]] != s && s.toRect() == s && s.isValid()) {
            cutOf[n] = int(cuts.size());
            cuts.push_back({bakeOf[n], s.toRect()});
        }
    const std::vector<Picture> pixels = bakedSlanted(composer, bakeFaces, halves, cuts);
    std::vector<Picture> result;
    for (size_t n = 0; n < faces.size(); ++n) {
        const size_t b = bakeOf[n];
        result.push_back(part[b] == sources[n] ? pixels[b]
                         : cutOf[n] >= 0       ? pixels[part.size() + size_t(cutOf[n])]
                                               : pixels[b].cropped(sources[n]));
    }
    // Those cut otherwise make theirs now.
    prepareSlantedLevels(composer, faces, result);
    return result;
}

bool isUpright(const std::array<QPointF, 4>& quad) {
    constexpr double e = 1e-9;
    return std::abs(quad[0].y() - quad[1].y()) < e && std::abs(quad[3].y() - quad[2].y()) < e &&
           std::abs(quad[0].x() - quad[3].x()) < e && std::abs(quad[1].x() - quad[2].x()) < e;
}

std::optional<StillWindow> stillFaceWindow(const StillFace& face) {
    const std::optional<QTransform> t = faceTransform(face);
    const std::optional<QTransform> toSource = canvasToSource(face);
    if (!t || !toSource) return std::nullopt;
    const QTransform& back = *toSource;
    const double reach = sampleReach(longestFootprint(back, face.quad));
    const QRectF grown = face.content.adjusted(-reach, -reach, reach, reach);
    QPolygonF corners;
    for (const QPointF& p : {grown.topLeft(), grown.topRight(), grown.bottomRight(), grown.bottomLeft()}) {
        if (t->m13() * p.x() + t->m23() * p.y() + t->m33() <= 1e-9) return std::nullopt;
        corners << t->map(p);
    }
    const QRect canvas = corners.boundingRect().toAlignedRect().adjusted(-1, -1, 1, 1);
    return StillWindow{canvas, windowSource(face, canvas)};
}

QRectF windowSource(const StillFace& face, const QRect& canvas) {
    const QRectF half(face.source.toAlignedRect());
    const std::optional<QTransform> toSource = canvasToSource(face);
    if (!toSource) return half;
    const QTransform& back = *toSource;
    // The window's pixels read within reach of where their centres map back. Levels halve blocks counted
    // from the half's top left corner: cutting whole blocks of twice the deepest level a warp may take
    // (one more than it needs for 1.25 times the footprint) off each side leaves every block as it was.
    const double footprint = longestFootprint(back, face.quad);
    const double reach = sampleReach(footprint);
    QPolygonF back4;
    const QRectF c(canvas);
    for (const QPointF& p : {c.topLeft(), c.topRight(), c.bottomRight(), c.bottomLeft()}) {
        if (back.m13() * p.x() + back.m23() * p.y() + back.m33() <= 1e-9) return half;
        back4 << back.map(p);
    }
    const int deepest = int(std::ceil(std::log2(1.25 * footprint) + 0.01)) + 2;
    const double block = std::ldexp(1.0, std::clamp(deepest, 1, 12));
    const QRectF needed = back4.boundingRect().adjusted(-reach, -reach, reach, reach);
    auto cut = [&](double room) { return std::max(0.0, std::floor(room / block) * block); };
    return half.adjusted(cut(needed.left() - half.left()), cut(needed.top() - half.top()),
                         -cut(half.right() - needed.right()), -cut(half.bottom() - needed.bottom()));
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

// What a face keeps outside its windows, when they do not overlap (the rows of shown parts never do):
// nothing otherwise.
std::optional<Picture> keptOutside(const Picture& kept, const std::vector<StillWindow>& windows) {
    Picture outside = kept;
    for (size_t k = 0; k < windows.size(); ++k) {
        for (size_t j = 0; j < k; ++j)
            if (windows[j].canvas.intersects(windows[k].canvas)) return std::nullopt;
        outside = outsideOf(outside, windows[k].canvas);
    }
    return outside;
}

// A face's live picture: its warp inside the windows, what it keeps elsewhere. Windows that do not overlap
// are laid beside one another over what the face keeps outside all of them.
Picture liveFace(const Picture& kept, const std::optional<Picture>& outside,
                 const std::vector<Picture>& warps, const std::vector<StillWindow>& windows) {
    Picture drawn = outside ? *outside : kept;
    for (size_t k = 0; k < windows.size(); ++k) {
        const Picture warp = warps[k].cropped(QRectF(windows[k].canvas));
        drawn = warp.over(outside ? drawn : outsideOf(drawn, windows[k].canvas));
    }
    return drawn;
}

StillFacesPlan planStillFaces(Composer& composer, const QString& key, const std::vector<StillFace>& faces,
                              const std::function<StillFace(size_t)>& emptyFace) {
    StillFacesPlan plan;
    plan.kept = keptFaces(composer, key, faces, emptyFace);
    // Per face: nothing drawn again (no recording, or hidden), the whole face (its window cannot be told),
    // or its windows, each from the part of the half it reads.
    plan.windows.resize(faces.size());
    plan.whole.resize(faces.size(), false);
    plan.outside.resize(faces.size());
    for (size_t i = 0; i < faces.size(); ++i) {
        const StillFace& face = faces[i];
        plan.keptAll = plan.kept[i].over(plan.keptAll);
        if (face.content.isEmpty()) continue;
        const std::optional<StillWindow> window = stillFaceWindow(face);
        if (!window) {
            plan.whole[i] = true;
            plan.faceOf.push_back(i), plan.sources.push_back(QRectF()), plan.owners.push_back({i, 0});
            continue;
        }
        // Only what the nearer faces leave of the window is drawn again: none of it, for a face they hide.
        for (const QRect& part : shownParts(composer, key, faces, plan.kept, i, window->canvas)) {
            plan.windows[i].push_back({part, windowSource(face, part)});
            plan.faceOf.push_back(i), plan.sources.push_back(plan.windows[i].back().source);
            plan.owners.push_back({i, plan.windows[i].size() - 1});
        }
        plan.outside[i] = keptOutside(plan.kept[i], plan.windows[i]);
    }
    return plan;
}

StillFacesDrawing drawStillFaces(const Composer& composer, const StillFacesPlan& plan,
                                 const std::vector<StillFace>& faces) {
    std::vector<StillFace> baking; // the face of each window
    for (const size_t i : plan.faceOf)
        baking.push_back(faces[i]);
    const std::vector<Picture> halves = bakeWindows(composer, baking, plan.faceOf, plan.sources);

    std::vector<std::vector<Picture>> warps(faces.size());
    for (size_t n = 0; n < plan.owners.size(); ++n)
        warps[plan.owners[n].first].push_back(warped(faces[plan.owners[n].first], halves[n]));
    StillFacesDrawing drawing;
    for (size_t i = 0; i < faces.size(); ++i) {
        Picture drawn = plan.kept[i];
        if (plan.whole[i]) {
            drawn = warps[i].front();
            drawing.windows.push_back(drawn.pixelExtent() | plan.kept[i].pixelExtent());
        } else if (!plan.windows[i].empty()) {
            drawn = liveFace(plan.kept[i], plan.outside[i], warps[i], plan.windows[i]);
            for (const StillWindow& window : plan.windows[i])
                drawing.windows.push_back(window.canvas);
        }
        drawing.picture = drawn.over(drawing.picture);
    }
    for (const QRect& window : drawing.windows)
        drawing.live |= window;
    drawing.kept = plan.keptAll;
    return drawing;
}

StillFacesDrawing drawStillFaces(Composer& composer, const QString& key, const std::vector<StillFace>& faces,
                                 const std::function<StillFace(size_t)>& emptyFace) {
    return drawStillFaces(composer, planStillFaces(composer, key, faces, emptyFace), faces);
}

} // namespace brisma
