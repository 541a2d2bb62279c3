#pragma once

// The faces of the foldable's still rig, warped from their texture halves onto the canvas. Outside the
// canvas pixels whose samples can reach the recording, a face looks the same every frame: that part is warped
// once from the half without a recording and kept by the composer, and per frame only the recording's
// window of each face is warped again.
// Thread: any; the composer's caches take its lock.

#include "Cadrion/engine/Composer.h"
#include "Cadrion/picture/Picture.h"

#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QString>
#include <array>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace brisma {

struct StillFace {
    QRectF source;               // the half of the texture mapped onto quad, texture pixels
    std::array<QPointF, 4> quad; // where the half lies on the canvas (y up)
    Picture half;                // the texture cropped to the whole pixels around source
    QRectF content;              // where the recording lies on the texture; empty: nowhere
    Picture onCanvas;            // for a face square to the canvas, the face drawn straight onto it
                                 // (its warp of `half`, resampled once from the recording); else empty
};

// Whether a face's quad lies square to the canvas (its sides along the axes, either way up): its warp is
// then a scale, resampled tile by tile straight from the recipe, with nothing to draw first.
bool isUpright(const std::array<QPointF, 4>& quad);

// Where a face's recording shows. `canvas`: the pixels whose samples may reach the recording, its
// rectangle grown by the farthest a sample reads around its centre and mapped onto the canvas. `source`:
// the part of the half those pixels read, cut from the half's sides by whole blocks of its deepest pyramid
// level, so that the levels made from it hold the same pixels as those of the whole half.
struct StillWindow {
    QRect canvas;
    QRectF source;
};
// Nothing when it cannot be told (the grown rectangle crosses the horizon, or the face is degenerate).
std::optional<StillWindow> stillFaceWindow(const StillFace& face);
// The source of a window's canvas rectangle, cut as above (the whole half when it cannot be told).
QRectF windowSource(const StillFace& face, const QRect& canvas);

// The halves a frame's windows read, drawn into pixels for their warps where the face is slanted, with the
// levels the warps shrink them through: window n of face faceOf[n] reads `sources[n]` of `faces[n].half`
// (empty: all of it). A window whose part lies inside another's of the same face is cut from that one's
// pixels, which are the pixels and levels a bake of its part alone makes: window parts are whole pixels,
// cut from the half's sides by whole blocks of the deepest level (windowSource).
std::vector<Picture> bakeWindows(const Composer& composer, const std::vector<StillFace>& faces,
                                 const std::vector<size_t>& faceOf, const std::vector<QRectF>& sources);

// A still rig's faces drawn for one frame. `picture` and `kept` differ only inside `live`.
struct StillFacesDrawing {
    Picture picture;            // the faces over one another, far to near, with the recording
    Picture kept;               // the same without a recording: the same from frame to frame
    QRect live;                 // the canvas pixels warped again for this frame; empty: none
    std::vector<QRect> windows; // the rectangles of them warped again, all within live
};

// What drawStillFaces works out of the faces' places alone, once per rig and look: the faces without a
// recording and the windows drawn again, each from the part of its half it reads.
struct StillFacesPlan {
    std::vector<Picture> kept;                     // per face, as it looks without a recording
    Picture keptAll;                               // all of them over one another, far to near
    std::vector<std::vector<StillWindow>> windows; // per face; none: nothing drawn again
    std::vector<bool> whole;                       // per face: drawn again whole (its window cannot be told)
    std::vector<std::optional<Picture>> outside;   // per face, what it keeps outside windows that do not
                                                   // overlap
    std::vector<size_t> faceOf;                    // per window, its face
    std::vector<QRectF> sources;                   // per window, the part of the half it reads; empty: all
    std::vector<std::pair<size_t, size_t>> owners; // per window, its face and its index among the face's
};

// The faces of one frame. A face's window is narrowed to the part the nearer faces do not cover opaque, and
// a face they hide whole is not drawn again at all. `key` names the rig, its textures and everything of
// them but the recording; `emptyFace(i)` is face i with no recording in it, asked for only while the
// composer keeps nothing for the key.
StillFacesDrawing drawStillFaces(Composer& composer, const QString& key, const std::vector<StillFace>& faces,
                                 const std::function<StillFace(size_t)>& emptyFace);
// The same in two steps: the plan for faces of these places and key, then a frame of faces in those places.
StillFacesPlan planStillFaces(Composer& composer, const QString& key, const std::vector<StillFace>& faces,
                              const std::function<StillFace(size_t)>& emptyFace);
StillFacesDrawing drawStillFaces(const Composer& composer, const StillFacesPlan& plan,
                                 const std::vector<StillFace>& faces);

// The picture outside a rectangle: four bands that overlap neither it nor each other, so that a picture of
// the rectangle laid over them replaces what it covers.
Picture outsideOf(const Picture& picture, const QRect& window);

} // namespace brisma
