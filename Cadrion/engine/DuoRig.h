#pragma once

#include "Cadrion/model/Enumerations.h"

#include <QPointF>
#include <QRectF>
#include <QString>
#include <array>
#include <span>
#include <utility>
#include <vector>

namespace brisma {

// One posture of the three-dimensional foldable: two halves joined at a vertical hinge; the left half folds,
// the right one stays. Rig units are pixels of the "innerLandscape" frame picture; x right, y up, z to the
// viewer.
struct DuoRig {
    enum class Half { Left, Right };

    // The visible side of one half, projected by the rig's camera.
    struct Face {
        bool outer = false; // the half shows its outer side (the back, or the cover screen)
        Half half = Half::Left;
        // Corners top-left, top-right, bottom-right, bottom-left as seen on that side.
        std::array<QPointF, 4> quad;
        // Where those corners lie when the device is flat open (inner side) or closed (outer side); equals
        // quad for the right half.
        std::array<QPointF, 4> flat;
        double depth = 0; // mean camera-space z; larger is nearer
        bool operator==(const Face&) const = default;
    };

    double hinge = 1;     // 0 closed, 1 flat open
    double roll = 0;      // degrees about z
    double pitch = 0;     // degrees about x
    double yaw = 0;       // degrees about y
    double elevation = 0; // camera tilt about x, degrees
    int innerTurn = 0;    // quarter turns of the inner screen picture, counter-clockwise
    int outerTurn = 0;    // the same for the cover screen

    // The rig of a pose (auto is the open rig; callers resolve it first).
    static DuoRig forPose(DuoPose pose);
    // auto resolved: open for a wide recording, openPortrait otherwise.
    static DuoRig forPose(DuoPose pose, bool wide);

    // Both faces, far to near, for half width a, height b and hinge overlap c.
    std::array<Face, 2> faces(double halfWidth, double height, double overlap = 2) const;
    // Centre of the outline of both faces (overlap 2).
    QPointF centre(double halfWidth, double height) const;

    bool operator==(const DuoRig&) const = default;
};

// The still rig of one pose placed on one canvas.
struct RigLayer {
    struct PlacedFace {
        DuoRig::Face face;           // in rig units
        std::array<QPointF, 4> quad; // face.quad on the canvas (y up)
        bool operator==(const PlacedFace&) const = default;
    };
    std::vector<PlacedFace> faces; // far to near
    double textureScale = 1;
    bool operator==(const RigLayer&) const = default;
};

// Bounding rectangle of points; the empty rectangle at the origin for none.
QRectF boundsOf(std::span<const QPointF> points);
// Bounding rectangle of the quads of faces.
QRectF boundsOf(std::span<const DuoRig::Face> faces);

// The point mapping that centres faces on a W × H canvas at scale s.
struct RigPlacement {
    QPointF canvasCentre;
    QPointF rigCentre;
    double scale = 1;
    QPointF operator()(QPointF p) const {
        return {canvasCentre.x() + (p.x() - rigCentre.x()) * scale,
                canvasCentre.y() + (p.y() - rigCentre.y()) * scale};
    }
    std::array<QPointF, 4> operator()(const std::array<QPointF, 4>& q) const {
        return {(*this)(q[0]), (*this)(q[1]), (*this)(q[2]), (*this)(q[3])};
    }
};
RigPlacement rigPlacement(std::span<const DuoRig::Face> faces, double scale, double width, double height);

// The scale at which a fit scale's screen textures are rendered: 15 % headroom, up to a multiple of 0.05,
// at most 1.
double rigTextureScale(double fitScale);

// Whole-number parts and decimal text used in the rig cache keys.
QString rigScaleText(double deviceScale);

} // namespace brisma
