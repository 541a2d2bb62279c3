#pragma once

#include "Cadrion/engine/DuoRig.h"
#include "Cadrion/engine/PreviewMove.h"

#include <QPointF>
#include <array>

namespace brisma {

// One 1.2-second move of the foldable toward a target rig. The state is nine numbers (hinge, roll, pitch,
// yaw, elevation, inner picture angle, outer picture angle, centre x, centre y); each follows the shared
// move curve from the start state and speed to the target at rest.
struct DuoMotion {
    using Vector = std::array<double, 9>;
    enum Component { Hinge, Roll, Pitch, Yaw, Elevation, InnerAngle, OuterAngle, CentreX, CentreY };

    struct Start {
        DuoRig rig;
        double innerAngle = 0;
        double outerAngle = 0;
        QPointF centre;
        Vector velocity{}; // per second
        double innerEffect = 0;
        double coverEffect = 0;
        double still = 0;
        bool opening = false; // the chain began by opening the device from closed
        bool operator==(const Start&) const = default;
    };

    // What is drawn at one moment.
    struct Frame {
        DuoRig rig; // turn counts are the target's
        double innerAngle = 0;
        double outerAngle = 0;
        double innerSwap = 0; // 0 → 1: the picture has passed from its starting quarter turn to the target's
        double outerSwap = 0;
        QPointF centre;
        double innerEffect = 0; // shade on the inner screen of the folding half
        double coverEffect = 0; // shade on the cover screen
        double still = 0;       // how far the folding half's picture stays at its flat place
    };

    Start from;
    DuoRig to;
    QPointF centre; // the target outline's centre

    Vector startVector() const;
    Vector targetVector() const;

    Vector value(double t) const;
    double swap(int component, const Vector& v) const;
    bool isIdle() const;
    Frame frame(double t) const;
    Start start(double t) const;

private:
    bool opens() const;
};

// The motion of a fold from an origin (a pose at rest, or a chain of interrupted folds) into a pose, for a
// recording that is wide or not and a rig of half width a and height b.
DuoMotion duoMotion(const DuoPreviewMove::Origin& origin, DuoPose to, bool wide, double halfWidth,
                    double height);

} // namespace brisma
