/*
 * Works out where the foldable is at a given moment of a fold and which shades go with it.
 * duoMotion sets the two ends; value then runs the nine components along the shared curve, and
 * frame turns them into a rig, picture swaps and effects. When a fold interrupts another, start
 * samples the earlier one, so position, speed and effects carry over without a jump. Nothing is
 * cached: each call rebuilds the chain of interrupted folds by recursion.
 */
#include "Cadrion/engine/DuoMotion.h"

#include <algorithm>
#include <cmath>

namespace brisma {

namespace {

// The negated test sends NaN to 0 along with negatives.
double limited(double x) {
    if (!(x > 0)) return 0;
    return std::min(x, 1.0);
}

double smooth(double x) {
    return x * x * (3 - 2 * x);
}

constexpr double kProbe = 1.0 / 240.0;

} // namespace

// The order here and in targetVector must match Component, which indexes both.
DuoMotion::Vector DuoMotion::startVector() const {
    const DuoRig& r = from.rig;
    return {r.hinge,         r.roll,          r.pitch,         r.yaw,          r.elevation,
            from.innerAngle, from.outerAngle, from.centre.x(), from.centre.y()};
}

DuoMotion::Vector DuoMotion::targetVector() const {
    return {to.hinge,   to.roll,   to.pitch, to.yaw, to.elevation, 90.0 * to.innerTurn, 90.0 * to.outerTurn,
            centre.x(), centre.y()};
}

DuoMotion::Vector DuoMotion::value(double t) const {
    const Vector a = startVector(), b = targetVector();
    Vector v;
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = MoveCurve::value(a[i], b[i], from.velocity[i], t);
    return v;
}

double DuoMotion::swap(int component, const Vector& v) const {
    const double a = startVector()[component], b = targetVector()[component];
    if (std::abs(b - a) < 0.001) return 1;
    const double p = (v[component] - a) / (b - a);
    return smooth(limited((p - 0.35) / (0.65 - 0.35)));
}

bool DuoMotion::isIdle() const {
    if (startVector() != targetVector()) return false;
    for (double s : from.velocity)
        if (s != 0) return false;
    return std::max({from.innerEffect, from.coverEffect, from.still}) <= 0.001;
}

bool DuoMotion::opens() const {
    return (from.rig.hinge == 0 || from.opening) && to.hinge > 0.8;
}

DuoMotion::Frame DuoMotion::frame(double t) const {
    const Vector v = value(t);
    Frame f;
    f.rig = to;
    f.rig.hinge = limited(v[Hinge]);
    f.rig.roll = v[Roll];
    f.rig.pitch = v[Pitch];
    f.rig.yaw = v[Yaw];
    f.rig.elevation = v[Elevation];
    f.innerAngle = v[InnerAngle];
    f.outerAngle = v[OuterAngle];
    f.innerSwap = swap(InnerAngle, v);
    f.outerSwap = swap(OuterAngle, v);
    f.centre = QPointF(v[CentreX], v[CentreY]);

    if (opens()) {
        const double h = f.rig.hinge;
        const double p = h / to.hinge;
        f.innerEffect = smooth(limited(2 * (1 - p)));
        // Peaks at hinge 0.5 and is gone by 0.6; both 0.25 and 0.55 give 0.5.
        f.coverEffect = smooth(limited(2 * h)) * (1 - smooth(limited((h - 0.5) / (0.6 - 0.5))));
        // A fully open target holds 1 throughout; a partial one lets go over the last 40 % of the
        // hinge's travel.
        f.still = to.hinge >= 1 ? 1 : 1 - smooth(limited((p - 0.6) / 0.4));
    }

    // Effects of an interrupted move fade into this move's own during its first 45 %.
    if (std::max({from.innerEffect, from.coverEffect, from.still}) > 0.001) {
        const double k = t < 0 ? 0 : limited((std::min(t, kMoveDuration) / kMoveDuration) / 0.45);
        const double w = 1 - smooth(k);
        f.innerEffect += w * (from.innerEffect - f.innerEffect);
        f.coverEffect += w * (from.coverEffect - f.coverEffect);
        f.still += w * (from.still - f.still);
    }
    return f;
}

DuoMotion::Start DuoMotion::start(double t) const {
    const Frame f = frame(t);
    const Vector after = value(t + kProbe), before = value(t - kProbe);
    // Cut to the move's own time, so the slope at either end is not halved; well outside the move
    // it is negative and the speeds stay zero.
    const double span = std::min(t + kProbe, kMoveDuration) - std::max(t - kProbe, 0.0);
    Start s;
    s.rig = f.rig;
    s.innerAngle = f.innerAngle;
    s.outerAngle = f.outerAngle;
    s.centre = f.centre;
    if (span > 0)
        for (size_t i = 0; i < s.velocity.size(); ++i)
            s.velocity[i] = (after[i] - before[i]) / span;
    s.innerEffect = f.innerEffect;
    s.coverEffect = f.coverEffect;
    s.still = f.still;
    s.opening = opens();
    return s;
}

DuoMotion duoMotion(const DuoPreviewMove::Origin& origin, DuoPose to, bool wide, double a, double b) {
    DuoMotion m;
    m.to = DuoRig::forPose(to, wide);
    m.centre = m.to.centre(a, b);
    if (const DuoPreviewMove* interrupted = origin.interrupted()) {
        const DuoMotion earlier = duoMotion(interrupted->from, interrupted->to, wide, a, b);
        m.from = earlier.start(origin.at() - interrupted->start);
    } else {
        const DuoRig rig = DuoRig::forPose(origin.restingPose(), wide);
        m.from.rig = rig;
        m.from.innerAngle = 90.0 * rig.innerTurn;
        m.from.outerAngle = 90.0 * rig.outerTurn;
        m.from.centre = rig.centre(a, b);
    }
    return m;
}

} // namespace brisma
