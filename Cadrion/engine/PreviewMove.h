#pragma once

#include "Cadrion/model/Enumerations.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <variant>

namespace brisma {

// Every preview animation (a device turn, a fold, a clip-change fold) lasts this long.
inline constexpr double kMoveDuration = 1.2;

// The one curve all moves share: an ease from 0 to 1 with zero speed and acceleration at both ends, plus a
// term that starts with the move's initial speed and fades it out by the end, so an interrupted move
// continues without a jolt.
struct MoveCurve {
    // Elapsed fraction u of a move that began `elapsed` seconds ago, limited to [0, 1]; NaN counts as 0.
    static double fraction(double elapsed) {
        const double u = elapsed / kMoveDuration;
        if (!(u > 0)) return 0;
        return std::min(u, 1.0);
    }
    // 10u³ − 15u⁴ + 6u⁵
    static double ease(double u) { return u * u * u * (10 + u * (-15 + 6 * u)); }
    // u − 6u³ + 8u⁴ − 3u⁵ (times the duration it carries a starting speed)
    static double carry(double u) { return u + u * u * u * (-6 + u * (8 - 3 * u)); }
    // from → to over the move, starting at `velocity` units per second.
    static double value(double from, double to, double velocity, double elapsed) {
        const double u = fraction(elapsed);
        return from + (to - from) * ease(u) + velocity * kMoveDuration * carry(u);
    }
};

// The turn of a flat phone between portrait (0°) and landscape (90°), in force while t < start + 1.2.
struct TurnMove {
    double from = 0;     // degrees at the start
    double velocity = 0; // degrees per second at the start
    double to = 0;       // target degrees
    double start = 0;    // seconds on the edited timeline

    double angle(double t) const { return MoveCurve::value(from, to, velocity, t - start); }
    bool operator==(const TurnMove&) const = default;
};

// A fold of the foldable device into the pose `to`, starting at `start` from `from`: a pose at rest, or the
// state another fold had reached at a moment (which may itself have started from another fold).
struct DuoPreviewMove {
    class Origin {
    public:
        Origin() = default;
        static Origin pose(DuoPose p) {
            Origin o;
            o.pose_ = p;
            return o;
        }
        static Origin move(const DuoPreviewMove& m, double at) {
            Origin o;
            o.move_ = std::make_shared<const DuoPreviewMove>(m);
            o.at_ = at;
            return o;
        }

        bool isPose() const { return !move_; }
        // The pose of a pose origin (meaningless for a move origin).
        DuoPose restingPose() const { return pose_; }
        // The interrupted move of a move origin, or null.
        const DuoPreviewMove* interrupted() const { return move_.get(); }
        // The timeline time at which the interrupted move was taken over.
        double at() const { return at_; }

        // Moves nested in this origin: 0 for a pose.
        int depth() const { return move_ ? move_->from.depth() + 1 : 0; }

        bool operator==(const Origin& other) const {
            if (isPose() != other.isPose()) return false;
            if (isPose()) return pose_ == other.pose_;
            return at_ == other.at_ && *move_ == *other.move_;
        }

    private:
        DuoPose pose_ = DuoPose::Auto;
        std::shared_ptr<const DuoPreviewMove> move_; // shared, immutable: copies of a chain are cheap
        double at_ = 0;
    };

    Origin from;
    DuoPose to = DuoPose::Auto;
    double start = 0;

    // The same move with its start and every time down its origin chain moved by d.
    DuoPreviewMove shifted(double d) const {
        DuoPreviewMove r = *this;
        r.start = start + d;
        if (const DuoPreviewMove* m = from.interrupted()) r.from = Origin::move(m->shifted(d), from.at() + d);
        return r;
    }

    bool operator==(const DuoPreviewMove& other) const {
        return to == other.to && start == other.start && from == other.from;
    }
};

// The preview animation a RenderBox carries: a turn of a flat phone or a fold of the foldable.
using PreviewMove = std::variant<TurnMove, DuoPreviewMove>;

} // namespace brisma
