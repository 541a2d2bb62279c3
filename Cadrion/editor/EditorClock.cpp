/*
 * Measures time with an elapsed timer started at construction and keeps one single-shot QTimer per
 * pending call, found by its token until it fires or is cancelled.
 */
#include "Cadrion/editor/EditorClock.h"

#include <QTimer>
#include <cmath>

namespace brisma {

SteadyEditorClock::SteadyEditorClock() { elapsed_.start(); }

double SteadyEditorClock::now() const { return double(elapsed_.nsecsElapsed()) / 1e9; }

int SteadyEditorClock::after(double seconds, std::function<void()> call) {
    const int token = ++tokens_;
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    connect(timer, &QTimer::timeout, this, [this, token, call = std::move(call)] {
        // The token is dropped first, so cancelling it from inside the call does nothing.
        cancel(token);
        call();
    });
    timers_.insert(token, timer);
    timer->start(int(std::lround(std::max(0.0, seconds) * 1000)));
    return token;
}

void SteadyEditorClock::cancel(int token) {
    if (QTimer* timer = timers_.take(token)) {
        timer->stop();
        timer->deleteLater();
    }
}

} // namespace brisma
