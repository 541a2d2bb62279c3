/*
 * Turns a folding posture into two projected quads and the numbers that place them on a canvas. A
 * pose supplies hinge and rotation values; from these the corners of each half are built in rig
 * units, turned, centred, tilted and projected, then the visible side is chosen and the halves are
 * sorted far to near. The bounding-box helpers reduce those quads to an outline, whose centre the
 * placement maps to the middle of the canvas. Nothing is kept between calls.
 */
#include "Cadrion/engine/DuoRig.h"

#include <QLocale>
#include <QString>
#include <algorithm>
#include <cmath>
#include <limits>

namespace brisma {

namespace {

struct Vec3 {
    double x, y, z;
};
using Corners = std::array<Vec3, 4>;

constexpr double kDegrees = M_PI / 180.0;

// Reversed left-right: the same side seen from behind, still starting top-left.
Corners mirrored(const Corners& c) {
    return {c[1], c[0], c[3], c[2]};
}

} // namespace

// Values are filled by position: hinge, roll, pitch, yaw, elevation, innerTurn, outerTurn, so
// reordering the struct's fields would change the poses. Hinge is the opening angle over 180: 148
// / 180 leaves the left half 32 degrees short of flat.
DuoRig DuoRig::forPose(DuoPose pose) {
    switch (pose) {
    case DuoPose::Auto:
    case DuoPose::Open:
        return {1, 0, 0, 0, 0, 0, 0};
    case DuoPose::Closed:
        return {0, 0, 0, 0, 0, 0, 0};
    case DuoPose::Book:
        return {148.0 / 180.0, 0, 0, -16, 4, 0, 0};
    case DuoPose::OpenPortrait:
        // A roll of 90 carries +x to +y, so the left half ends up below the hinge; the tent's -90
        // puts it above.
        return {1, 90, 0, 0, 0, -1, 0};
    case DuoPose::Handheld:
        return {0.7, 90, -6, 0, 6, -1, 0};
    case DuoPose::Tabletop:
        return {0.55, 90, -9, 0, 11, -1, 0};
    case DuoPose::Tent:
        return {60.0 / 180.0, -90, 30, 0, 10, 0, 1};
    }
    return {};
}

DuoRig DuoRig::forPose(DuoPose pose, bool wide) {
    if (pose == DuoPose::Auto) return forPose(wide ? DuoPose::Open : DuoPose::OpenPortrait);
    return forPose(pose);
}

std::array<DuoRig::Face, 2> DuoRig::faces(double a, double b, double c) const {
    const double theta = (1 - hinge) * M_PI;
    const double S = std::sin(theta), C = std::cos(theta);
    const double z0 = 3 * (1 - hinge); // lifts the folding half clear of the fixed one
    const double h = b / 2;

    // The left half swings about x = 0. At hinge 0 theta is 180 degrees, so the edge at -a lands
    // at +a, over the right half and 3 units nearer.
    const Corners leftInner{
        {{-a * C, h, z0 + a * S}, {c * C, h, z0 - c * S}, {c * C, -h, z0 - c * S}, {-a * C, -h, z0 + a * S}}};
    const Corners rightInner{{{-c, h, 0}, {a, h, 0}, {a, -h, 0}, {-c, -h, 0}}};
    const Corners leftFlatOpen{{{-a, h, 0}, {c, h, 0}, {c, -h, 0}, {-a, -h, 0}}};
    const Corners leftClosed{{{-c, h, z0}, {a, h, z0}, {a, -h, z0}, {-c, -h, z0}}};

    const double cy = std::cos(yaw * kDegrees), sy = std::sin(yaw * kDegrees);
    const double cr = std::cos(roll * kDegrees), sr = std::sin(roll * kDegrees);
    const double cp = std::cos(pitch * kDegrees), sp = std::sin(pitch * kDegrees);
    // Yaw, then roll, then pitch: rotations do not commute, so another order would change the
    // tilted poses.
    auto turn = [&](Vec3 p) {
        const double x1 = p.x * cy + p.z * sy;
        const double z1 = p.z * cy - p.x * sy;
        const double x2 = x1 * cr - p.y * sr;
        const double y2 = x1 * sr + p.y * cr;
        const double y3 = y2 * cp - z1 * sp;
        const double z3 = y2 * sp + z1 * cp;
        return Vec3{x2, y3, z3};
    };

    // Mean of the eight turned corners. Subtracting it before the elevation makes the camera tilt
    // about the device's middle; the flat corners share it, so flat and quad lie in one camera
    // space.
    Vec3 mid{0, 0, 0};
    for (const Corners* set : {&leftInner, &rightInner})
        for (const Vec3& p : *set) {
            const Vec3 q = turn(p);
            mid.x += q.x / 8;
            mid.y += q.y / 8;
            mid.z += q.z / 8;
        }

    const double ce = std::cos(elevation * kDegrees), se = std::sin(elevation * kDegrees);
    auto camera = [&](Vec3 p) {
        const Vec3 q = turn(p);
        const double x = q.x - mid.x, y = q.y - mid.y, z = q.z - mid.z;
        return Vec3{x, y * ce - z * se, y * se + z * ce};
    };
    const double distance = 3 * std::max(2 * a, b);
    auto project = [&](Vec3 p) {
        const Vec3 q = camera(p);
        // Points at z 0 keep their size and nearer ones grow: distance 600 and z 60 give 600 /
        // 540, about 1.11. z must stay below distance.
        const double k = distance / (distance - q.z);
        return QPointF(q.x * k, q.y * k);
    };
    auto projectAll = [&](const Corners& set) {
        std::array<QPointF, 4> r;
        for (int i = 0; i < 4; ++i)
            r[i] = project(set[i]);
        return r;
    };

    auto makeFace = [&](Half half, const Corners& inner, const Corners* flatInner, const Corners* flatOuter) {
        const std::array<QPointF, 4> seen = projectAll(inner);
        double sum = 0;
        for (int i = 0; i < 4; ++i) {
            const QPointF& p = seen[i];
            const QPointF& q = seen[(i + 1) % 4];
            sum += p.x() * q.y() - q.x() * p.y();
        }
        Face f;
        f.half = half;
        // Clockwise on screen (y up) means the inner side faces the viewer; edge-on counts as outer.
        f.outer = sum >= 0;
        const Corners used = f.outer ? mirrored(inner) : inner;
        f.quad = projectAll(used);
        // The right half passes null flat corners, so this branch must come before they are
        // dereferenced.
        if (half == Half::Right)
            f.flat = f.quad;
        else
            f.flat = f.outer ? projectAll(*flatOuter) : projectAll(*flatInner);
        double z = 0;
        for (const Vec3& p : used)
            z += camera(p).z;
        f.depth = z * 0.25;
        return f;
    };

    std::array<Face, 2> r{makeFace(Half::Left, leftInner, &leftFlatOpen, &leftClosed),
                          makeFace(Half::Right, rightInner, nullptr, nullptr)};
    // On equal depths, as when flat open and seen head-on, the left half stays first.
    if (r[1].depth < r[0].depth) std::swap(r[0], r[1]);
    return r;
}

QPointF DuoRig::centre(double a, double b) const {
    const auto f = faces(a, b, 2);
    return boundsOf(std::span<const Face>(f)).center();
}

QRectF boundsOf(std::span<const QPointF> points) {
    if (points.empty()) return {};
    // Opposite infinities let the first point set all four bounds; without the early return, no
    // points would give an infinite rectangle.
    double x0 = std::numeric_limits<double>::infinity(), y0 = x0;
    double x1 = -x0, y1 = -x0;
    for (const QPointF& p : points) {
        x0 = std::min(x0, p.x());
        x1 = std::max(x1, p.x());
        y0 = std::min(y0, p.y());
        y1 = std::max(y1, p.y());
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

QRectF boundsOf(std::span<const DuoRig::Face> faces) {
    std::vector<QPointF> points;
    points.reserve(faces.size() * 4);
    for (const DuoRig::Face& f : faces)
        points.insert(points.end(), f.quad.begin(), f.quad.end());
    return boundsOf(std::span<const QPointF>(points));
}

RigPlacement rigPlacement(std::span<const DuoRig::Face> faces, double scale, double width, double height) {
    return {QPointF(width / 2, height / 2), boundsOf(faces).center(), scale};
}

double rigTextureScale(double fitScale) {
    // For example, 0.5 becomes 0.575, which is 11.5 steps of 0.05, rounded up to 12, giving 0.6.
    return std::min(std::ceil(fitScale * 1.15 * 20) / 20, 1.0);
}

QString rigScaleText(double deviceScale) {
    // Shortest text that reads back to the same number, always with a fractional part (1 → "1.0").
    QString text = QString::number(deviceScale, 'g', QLocale::FloatingPointShortest);
    // Exponent forms such as 1e+20, and infinities or NaN, stay as they are, since a suffix would
    // spoil them.
    if (std::isfinite(deviceScale) && !text.contains('.') && !text.contains('e')) text += ".0";
    return text;
}

} // namespace brisma
