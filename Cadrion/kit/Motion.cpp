/*
 * Turns two damped springs into easing curves and durations for QVariantAnimation. raw computes
 * the motion in seconds, and the curve functions rescale it to progress 0…1 over the settling
 * time. durationMs returns that same time, so a curve keeps its real speed only with its own
 * duration; configure sets both together. curve and durationMs first ask reduceMotion, whose
 * answer stays in g_reduceMotion.
 */
#include "Cadrion/kit/Motion.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QVariantAnimation>
#include <cmath>
#include <numbers>
#include <optional>

namespace brisma::Motion {
namespace {

// Empty until the first reduceMotion or setReduceMotion; a value set beforehand avoids the D-Bus
// call.
std::optional<bool> g_reduceMotion;

struct SpringShape {
    double response;
    double damping;
    double settle; // seconds until within 0.1 % of the target
};

SpringShape shape(Spring s) {
    return s == Spring::smooth ? SpringShape{0.35, 1.0, 0.52} : SpringShape{0.3, 0.85, 0.42};
}

double raw(const SpringShape& s, double t) {
    const double w0 = 2.0 * std::numbers::pi / s.response;
    // Critical damping needs its own formula, since the one below would divide by sqrt(1 - 1) = 0.
    if (s.damping >= 1.0) return 1.0 - (1.0 + w0 * t) * std::exp(-w0 * t);
    const double wd = w0 * std::sqrt(1.0 - s.damping * s.damping);
    const double k = s.damping / std::sqrt(1.0 - s.damping * s.damping);
    return 1.0 - std::exp(-s.damping * w0 * t) * (std::cos(wd * t) + k * std::sin(wd * t));
}

// QEasingCurve takes a plain function; progress 0…1 spans the settling time and ends exactly at 1.
qreal smoothCurve(qreal p) {
    const SpringShape s = shape(Spring::smooth);
    // At the settling time raw is about 0.9991 here and 1.001 for bouncy; dividing by it lets the
    // curve reach 1 without a jump.
    return p >= 1.0 ? 1.0 : raw(s, p * s.settle) / raw(s, s.settle);
}
qreal bouncyCurve(qreal p) {
    const SpringShape s = shape(Spring::bouncy);
    return p >= 1.0 ? 1.0 : raw(s, p * s.settle) / raw(s, s.settle);
}

bool readReduceMotion() {
    // GNOME's "enable-animations", as the desktop portal relays it; no portal means animations on.
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) return false;
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.freedesktop.portal.Settings"), QStringLiteral("Read"));
    call << QStringLiteral("org.gnome.desktop.interface") << QStringLiteral("enable-animations");
    // Blocks for at most 300 ms; an error or a timeout is no ReplyMessage and counts as animations
    // on.
    const QDBusMessage reply = bus.call(call, QDBus::Block, 300);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) return false;
    QVariant v = reply.arguments().first();
    // The value can arrive in nested variants, so unwrap until a plain one is left.
    while (v.metaType() == QMetaType::fromType<QDBusVariant>())
        v = v.value<QDBusVariant>().variant();
    return v.metaType().id() == QMetaType::Bool && !v.toBool();
}

} // namespace

double springValue(Spring spring, double seconds) {
    // Not rescaled as the curves are: smooth at 0.52 s gives about 0.9991.
    return raw(shape(spring), std::max(0.0, seconds));
}

bool reduceMotion() {
    if (!g_reduceMotion) g_reduceMotion = readReduceMotion();
    return *g_reduceMotion;
}

void setReduceMotion(bool on) {
    g_reduceMotion = on;
}

QEasingCurve curve(Spring spring) {
    if (reduceMotion()) return QEasingCurve(QEasingCurve::OutCubic);
    QEasingCurve c;
    c.setCustomType(spring == Spring::smooth ? smoothCurve : bouncyCurve);
    return c;
}

int durationMs(Spring spring) {
    if (reduceMotion()) return 160;
    return static_cast<int>(std::lround(shape(spring).settle * 1000.0));
}

void configure(QVariantAnimation* animation, Spring spring) {
    animation->setEasingCurve(curve(spring));
    animation->setDuration(durationMs(spring));
}

} // namespace brisma::Motion
