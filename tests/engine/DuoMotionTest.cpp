/*
 * Checks the arithmetic of device moves without drawing anything. A start, either a resting pose
 * or a move cut off part-way, goes with a target pose into duoMotion; the result gives raw
 * components through value, and rig, shading and picture-swap factors through frame. Moves last
 * 1.2 seconds, and both calls take the time elapsed in the move, whereas the start of a
 * DuoPreviewMove and the moment of its interruption lie on a shared timeline. The last test puts
 * TurnMove, which turns a single angle, through the same timing.
 */
#include "Cadrion/engine/DuoMotion.h"

#include <gtest/gtest.h>

using brisma::DuoMotion;
using brisma::DuoPose;
using brisma::DuoPreviewMove;
using Origin = brisma::DuoPreviewMove::Origin;

namespace {

// The same pair goes into each duoMotion call here, so two motions differ only by their start,
// target and wide flag.
constexpr double kA = 1000, kB = 1400;

DuoMotion motion(DuoPose from, DuoPose to, bool wide = true) {
    return brisma::duoMotion(Origin::pose(from), to, wide, kA, kB);
}

void expectVectorNear(const DuoMotion::Vector& a, const DuoMotion::Vector& b, double tolerance = 1e-9) {
    for (size_t i = 0; i < a.size(); ++i)
        EXPECT_NEAR(a[i], b[i], tolerance) << "component " << i;
}

} // namespace

// The curve is symmetric: at 0.6 s, half of the 1.2 s, a move from rest is exactly midway between
// its end vectors. Component 0 is the hinge as a fraction of 180 degrees, so Book's 148 degrees
// become about 0.822.
TEST(DuoMotion, FollowsTheMoveCurveAndClampsItsEnds) {
    DuoMotion m = motion(DuoPose::Closed, DuoPose::Book);
    const auto a = m.startVector(), b = m.targetVector();
    EXPECT_EQ(a[0], 0);
    EXPECT_NEAR(b[0], 148.0 / 180.0, 1e-12);

    auto half = m.value(0.6);
    for (size_t i = 0; i < half.size(); ++i)
        EXPECT_NEAR(half[i], (a[i] + b[i]) / 2, 1e-9);

    // value must read the start velocity at call time, since it is changed after construction. The
    // speed adds its own term to the midpoint: 10 per second times 1.2 s times the curve weight
    // 0.15625 gives 1.875.
    m.from.velocity[1] = 10; // roll speed at the start
    half = m.value(0.6);
    EXPECT_NEAR(half[1], (a[1] + b[1]) / 2 + 10 * 1.2 * 0.15625, 1e-9);

    expectVectorNear(m.value(-1), m.value(0));
    expectVectorNear(m.value(0), a);
    expectVectorNear(m.value(5), m.value(1.2));
    expectVectorNear(m.value(5), b);
    // NaN fails every ordered comparison, so an ordinary clamp would let it through into the whole
    // vector; the start state is expected instead.
    expectVectorNear(m.value(std::nan("")), a);
}

TEST(DuoMotion, SamePoseIsIdle) {
    for (DuoPose p : {DuoPose::Auto, DuoPose::Closed, DuoPose::Tent, DuoPose::OpenPortrait}) {
        EXPECT_TRUE(motion(p, p, true).isIdle());
        EXPECT_TRUE(motion(p, p, false).isIdle());
    }
    // Auto resolves through the wide flag: with wide set it already equals Open and nothing moves,
    // without it the same request is a real move.
    EXPECT_TRUE(motion(DuoPose::Auto, DuoPose::Open, true).isIdle());
    EXPECT_FALSE(motion(DuoPose::Auto, DuoPose::Open, false).isIdle());
    EXPECT_FALSE(motion(DuoPose::Closed, DuoPose::Open).isIdle());
}

TEST(DuoMotion, OpeningFromClosedShadesAndHoldsThePicture) {
    const DuoMotion m = motion(DuoPose::Closed, DuoPose::Open);
    // The bound lies slightly above 1.2 because repeated adding of 0.01 gathers rounding error,
    // which could otherwise drop the final sample.
    for (double t = 0; t <= 1.2001; t += 0.01) {
        const auto f = m.frame(t);
        EXPECT_EQ(f.still, 1) << t;
        const double h = f.rig.hinge;
        // The limits are tied to the hinge, not to time: the inner shade stays full up to 0.5, and
        // the cover shade must be gone from 0.6 on.
        if (h <= 0.5) {
            EXPECT_NEAR(f.innerEffect, 1, 1e-12) << t;
        }
        if (h >= 0.6) {
            EXPECT_NEAR(f.coverEffect, 0, 1e-12) << t;
        }
    }
    EXPECT_EQ(m.frame(0).coverEffect, 0);
    EXPECT_NEAR(m.frame(1.2).innerEffect, 0, 1e-12);
    // Half-way open the cover shade peaks.
    double peak = 0;
    for (double t = 0; t <= 1.2; t += 0.001)
        peak = std::max(peak, m.frame(t).coverEffect);
    EXPECT_GT(peak, 0.99);
}

TEST(DuoMotion, OpeningIntoBookLetsThePictureFollow) {
    const DuoMotion m = motion(DuoPose::Closed, DuoPose::Book);
    const double target = 148.0 / 180.0;
    for (double t = 0; t <= 1.2001; t += 0.01) {
        const auto f = m.frame(t);
        // Progress is measured against Book's own hinge, not a full opening: the picture holds
        // until 60 % of 148 degrees, about 89 degrees, and is fully released at the end.
        const double p = f.rig.hinge / target;
        if (p <= 0.6) {
            EXPECT_NEAR(f.still, 1, 1e-12) << t;
        }
    }
    EXPECT_NEAR(m.frame(1.2).still, 0, 1e-12);
}

// Shading belongs to opening from Closed into Open or Book. These moves start from resting poses,
// so no shade is carried over from an earlier move either.
TEST(DuoMotion, MovesThatDoNotOpenHaveNoEffects) {
    for (auto [from, to] :
         {std::pair{DuoPose::Closed, DuoPose::Tent}, std::pair{DuoPose::Open, DuoPose::Closed},
          std::pair{DuoPose::Open, DuoPose::Book}}) {
        const DuoMotion m = motion(from, to);
        for (double t : {0.0, 0.3, 0.6, 0.9, 1.2}) {
            const auto f = m.frame(t);
            EXPECT_EQ(f.innerEffect, 0);
            EXPECT_EQ(f.coverEffect, 0);
            EXPECT_EQ(f.still, 0);
        }
    }
}

TEST(DuoMotion, ScreenPictureSwapsInTheMiddleOfItsTurn) {
    const DuoMotion m = motion(DuoPose::Open, DuoPose::OpenPortrait);
    EXPECT_EQ(m.startVector()[5], 0);
    EXPECT_EQ(m.targetVector()[5], -90);
    // Sets the turn, component 5, directly, so the swap is tested by angle without working out
    // when the curve reaches it.
    auto at = [&](double angle) {
        auto v = m.value(0);
        v[5] = angle;
        return m.swap(5, v);
    };
    EXPECT_EQ(at(0), 0);
    // The swap runs between 35 % and 65 % of the turn: 31.5 and 58.5 of 90 degrees. Outside that
    // band exactly one picture shows, hence the exact comparisons.
    EXPECT_EQ(at(-31.5), 0);
    EXPECT_NEAR(at(-45), 0.5, 1e-12);
    EXPECT_EQ(at(-58.5), 1);
    EXPECT_EQ(at(-90), 1);
    EXPECT_EQ(m.frame(0.5).outerSwap, 1); // the cover picture does not turn
    EXPECT_EQ(m.frame(1.2).innerSwap, 1);
    // The rig counts quarter turns, so -90 degrees becomes -1.
    EXPECT_EQ(m.frame(1.2).rig.innerTurn, -1);
}

TEST(DuoMotion, InterruptedMoveContinuesWithTheSameStateAndSpeed) {
    const DuoPreviewMove first{Origin::pose(DuoPose::Closed), DuoPose::Open, 10};
    // The second move starts at the moment it interrupts the first, 10.3, which is 0.3 s into a
    // move begun at 10.
    const DuoPreviewMove second{Origin::move(first, 10.3), DuoPose::Tent, 10.3};
    const DuoMotion old = brisma::duoMotion(first.from, first.to, true, kA, kB);
    const DuoMotion now = brisma::duoMotion(second.from, second.to, true, kA, kB);

    auto expected = old.value(0.3);
    expected[0] = std::clamp(expected[0], 0.0, 1.0);
    expectVectorNear(now.value(0), expected);
    // This must be the same step the hand-over uses to measure speed; another step gives a
    // slightly different quotient, which the 1e-9 tolerance would reject.
    const double h = 1.0 / 240;
    const auto plus = old.value(0.3 + h), minus = old.value(0.3 - h);
    for (size_t i = 0; i < 9; ++i)
        EXPECT_NEAR(now.from.velocity[i], (plus[i] - minus[i]) / (2 * h), 1e-9);
    EXPECT_GT(now.from.velocity[0], 0);

    // The opening's shade carries over into the new move and fades out during its first 45 %.
    const auto was = old.frame(0.3);
    const auto is = now.frame(0);
    EXPECT_NEAR(is.innerEffect, was.innerEffect, 1e-12);
    EXPECT_NEAR(is.still, was.still, 1e-12);
    EXPECT_TRUE(now.from.opening);
    EXPECT_FALSE(now.isIdle());
    EXPECT_EQ(now.frame(0.6).still, 0); // tent is not open: nothing of its own after the fade
}

// value is constant outside 0 to 1.2 s, so a central difference at either end would take one
// sample from the flat part and report half the speed.
TEST(DuoMotion, StartSpeedIsMeasuredInsideTheMove) {
    DuoMotion m = motion(DuoPose::Closed, DuoPose::Open);
    m.from.velocity[0] = 2;
    const double h = 1.0 / 240;
    // One-sided at both ends.
    EXPECT_NEAR(m.start(0).velocity[0], (m.value(h)[0] - m.value(0)[0]) / h, 1e-9);
    EXPECT_NEAR(m.start(1.2).velocity[0], (m.value(1.2)[0] - m.value(1.2 - h)[0]) / h, 1e-9);
    EXPECT_NEAR(m.start(0).velocity[0], 2, 0.05);
    EXPECT_NEAR(m.start(1.2).velocity[0], 0, 0.01);
    // Past its end the move is at rest, so a follow-up move inherits no speed at all.
    EXPECT_EQ(m.start(5).velocity, DuoMotion::Vector{});
}

TEST(DuoPreviewMove, ShiftAndDepthWalkTheChain) {
    const DuoPreviewMove a{Origin::pose(DuoPose::Open), DuoPose::Closed, 1};
    const DuoPreviewMove b{Origin::move(a, 1.5), DuoPose::Book, 1.5};
    const DuoPreviewMove c{Origin::move(b, 2), DuoPose::Tent, 2};
    EXPECT_EQ(a.from.depth(), 0);
    EXPECT_EQ(c.from.depth(), 2);

    // Shifting has to reach each link, both the start and the interruption time: 2, 1.5 and 1
    // become 7, 6.5 and 6. Moving only the outer link would change how far the earlier moves had
    // run when they were cut off.
    const DuoPreviewMove s = c.shifted(5);
    EXPECT_EQ(s.start, 7);
    EXPECT_EQ(s.to, DuoPose::Tent);
    // Asserted rather than expected, because the pointers followed below exist only if the chain
    // still has both interrupted moves.
    ASSERT_EQ(s.from.depth(), 2);
    EXPECT_EQ(s.from.at(), 7);
    const DuoPreviewMove* sb = s.from.interrupted();
    EXPECT_EQ(sb->start, 6.5);
    EXPECT_EQ(sb->from.at(), 6.5);
    const DuoPreviewMove* sa = sb->from.interrupted();
    EXPECT_EQ(sa->start, 6);
    EXPECT_TRUE(sa->from.isPose());
    EXPECT_EQ(sa->from.restingPose(), DuoPose::Open);
    // The original chain is untouched, and shifting back gives it again.
    EXPECT_EQ(c.start, 2);
    EXPECT_EQ(s.shifted(-5), c);
    EXPECT_NE(s, c);
    // A shifted chain draws the same motion at the same elapsed time.
    const auto m1 = brisma::duoMotion(c.from, c.to, true, kA, kB);
    const auto m2 = brisma::duoMotion(s.from, s.to, true, kA, kB);
    expectVectorNear(m1.value(0.4), m2.value(0.4));
}

TEST(TurnMove, ReachesItsTargetAtRest) {
    // Start angle, start speed, target and start time, in that order: 0.6 s after time 3 the turn
    // is halfway, and before time 3 it waits at its start angle.
    const brisma::TurnMove plain{0, 0, 90, 3};
    EXPECT_NEAR(plain.angle(3.6), 45, 1e-9);
    EXPECT_EQ(plain.angle(4.2), 90);
    EXPECT_EQ(plain.angle(2), 0);
    // A start speed of 100 degrees per second shapes the way but not the end: the turn still
    // arrives at 90 after 1.2 s.
    const brisma::TurnMove fast{30, 100, 90, 0};
    EXPECT_NEAR(fast.angle(1.2), 90, 1e-9);
    EXPECT_NEAR((fast.angle(0.001) - fast.angle(0)) / 0.001, 100, 0.5);
}
