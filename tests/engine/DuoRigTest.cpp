#include "Cadrion/engine/DuoRig.h"

#include <cmath>
#include <gtest/gtest.h>

using brisma::DuoPose;
using brisma::DuoRig;

namespace {

// An "innerLandscape" picture of 2000 × 1400 pixels.
constexpr double kA = 1000, kB = 1400;

void expectNear(QPointF a, QPointF b, double tolerance = 1e-9) {
    EXPECT_NEAR(a.x(), b.x(), tolerance);
    EXPECT_NEAR(a.y(), b.y(), tolerance);
}

} // namespace

TEST(DuoRig, OpenShowsBothInnerSidesSideBySide) {
    const auto faces = DuoRig::forPose(DuoPose::Open).faces(kA, kB);
    EXPECT_EQ(faces[0].half, DuoRig::Half::Left);
    EXPECT_EQ(faces[1].half, DuoRig::Half::Right);
    for (const auto& f : faces) {
        EXPECT_FALSE(f.outer);
        EXPECT_EQ(f.depth, 0);
        EXPECT_EQ(f.flat, f.quad);
    }
    // Flat and face-on: no perspective, halves overlapping by 2 units on each side of the hinge.
    expectNear(faces[0].quad[0], {-1000, 700});
    expectNear(faces[0].quad[2], {2, -700});
    expectNear(faces[1].quad[0], {-2, 700});
    expectNear(faces[1].quad[2], {1000, -700});
}

TEST(DuoRig, ClosedShowsTheCoverHalfInFront) {
    const auto faces = DuoRig::forPose(DuoPose::Closed).faces(kA, kB);
    const auto& right = faces[0];
    const auto& left = faces[1];
    ASSERT_EQ(left.half, DuoRig::Half::Left);
    EXPECT_TRUE(left.outer);
    EXPECT_GT(left.depth, right.depth);
    EXPECT_NEAR(left.depth - right.depth, 3, 1e-9);
    for (int i = 0; i < 4; ++i)
        expectNear(left.flat[i], left.quad[i], 1e-9);

    // Camera distance 3 × max(2a, b) = 6000; the centre lies at x (a − c) / 2 and z 1.5, so the right half's
    // far corner projects at 501 × 6000 / 6001.5.
    EXPECT_FALSE(right.outer);
    EXPECT_NEAR(right.quad[1].x(), 501 * 6000 / 6001.5, 1e-9);
    EXPECT_NEAR(right.quad[1].y(), 700 * 6000 / 6001.5, 1e-9);
}

TEST(DuoRig, BookStandsOutAndTurns) {
    const DuoRig book = DuoRig::forPose(DuoPose::Book);
    const auto faces = book.faces(kA, kB);
    for (const auto& f : faces)
        EXPECT_FALSE(f.outer);

    // Without the yaw and camera tilt, the left half's outer edge rises a × sin 32° toward the viewer,
    // which shows as perspective: its outer edge is taller than the hinge edge.
    DuoRig upright = book;
    upright.yaw = 0;
    upright.elevation = 0;
    const auto plain = upright.faces(kA, kB);
    const auto& left = plain[0].half == DuoRig::Half::Left ? plain[0] : plain[1];
    const double outerEdge = left.quad[0].y() - left.quad[3].y();
    const double hingeEdge = left.quad[1].y() - left.quad[2].y();
    EXPECT_GT(outerEdge, hingeEdge);
    // The yaw turns the whole outline, so the two halves no longer project symmetrically.
    EXPECT_NE(faces, plain);
    // The flat reference of the left inner side is the open position seen by the same camera.
    EXPECT_NE(left.flat, left.quad);
}

TEST(DuoRig, EdgeOnHalfCountsAsOuter) {
    // A rig without height is seen edge-on by the camera: both outlines have zero area.
    const auto faces = DuoRig::forPose(DuoPose::Open).faces(kA, 0);
    EXPECT_TRUE(faces[0].outer);
    EXPECT_TRUE(faces[1].outer);
}

TEST(DuoRig, TurnedPosesSwapTheOutline) {
    // A quarter roll turns the wide open device tall; its centre stays at the outline's middle.
    const auto wide =
        brisma::boundsOf(std::span<const DuoRig::Face>(DuoRig::forPose(DuoPose::Open).faces(kA, kB)));
    const auto tall =
        brisma::boundsOf(std::span<const DuoRig::Face>(DuoRig::forPose(DuoPose::OpenPortrait).faces(kA, kB)));
    EXPECT_NEAR(wide.width(), tall.height(), 1e-6);
    EXPECT_NEAR(wide.height(), tall.width(), 1e-6);
    expectNear(DuoRig::forPose(DuoPose::Open).centre(kA, kB), wide.center());
    // Auto resolves by the recording's shape.
    EXPECT_EQ(DuoRig::forPose(DuoPose::Auto, true), DuoRig::forPose(DuoPose::Open));
    EXPECT_EQ(DuoRig::forPose(DuoPose::Auto, false), DuoRig::forPose(DuoPose::OpenPortrait));
}

TEST(DuoRig, PlacementBoundsAndTextureScale) {
    const std::array<QPointF, 3> points{QPointF(3, -2), QPointF(-1, 5), QPointF(0, 0)};
    EXPECT_EQ(brisma::boundsOf(std::span<const QPointF>(points)), QRectF(-1, -2, 4, 7));

    const auto faces = DuoRig::forPose(DuoPose::Open).faces(kA, kB);
    const auto place = brisma::rigPlacement(faces, 0.5, 1920, 1080);
    expectNear(place(QPointF(0, 0)), {960, 540});
    expectNear(place(QPointF(-1000, 700)), {460, 890});

    struct Case {
        double fit, texture;
    };
    for (const Case c : {Case{0.3, 0.35}, Case{0.9, 1}, Case{1.4, 1}, Case{0.1, 0.15}})
        EXPECT_NEAR(brisma::rigTextureScale(c.fit), c.texture, 1e-12) << c.fit;

    EXPECT_EQ(brisma::rigScaleText(1), "1.0");
    EXPECT_EQ(brisma::rigScaleText(0.85), "0.85");
    EXPECT_NE(brisma::rigScaleText(0.85), brisma::rigScaleText(0.8500000000000001));
}
