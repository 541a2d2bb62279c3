#pragma once

#include <QEasingCurve>

class QVariantAnimation;

namespace brisma {

// The two shared springs of the interface as easing curves for QVariantAnimation. Under reduce motion
// both become short ease-outs.
namespace Motion {

enum class Spring { smooth, bouncy };

// smooth: response 0.35 s, critically damped (no overshoot), the default interface animation.
// bouncy: response 0.3 s, damping fraction 0.85 (a slight overshoot).
QEasingCurve curve(Spring spring);
int durationMs(Spring spring);
// Sets the animation's curve and duration for the spring.
void configure(QVariantAnimation* animation, Spring spring);

// The desktop's reduce-motion preference (animations turned off), read once; tests may set it.
bool reduceMotion();
void setReduceMotion(bool on);

// The spring's displacement at time t seconds (0 at rest, 1 at the target); for tests and curves.
double springValue(Spring spring, double seconds);

} // namespace Motion
} // namespace brisma
