#include "Cadrion/editor/EditorClock.h"

#include <QTimer>
#include <cmath>

namespace brisma {

SteadyEditorClock::SteadyEditorClock() { m_elapsed.start(); }

double SteadyEditorClock::now() const { return double(m_elapsed.nsecsElapsed()) / 1e9; }

int SteadyEditorClock::after(double seconds, std::function<void()> call) {
    const int token = ++m_tokens;
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    timer->setTimerType(Qt::PreciseTimer);
    connect(timer, &QTimer::timeout, this, [this, token, call = std::move(call)] {
        cancel(token);
        call();
    });
    m_timers.insert(token, timer);
    timer->start(int(std::lround(std::max(0.0, seconds) * 1000)));
    return token;
}

void SteadyEditorClock::cancel(int token) {
    if (QTimer* timer = m_timers.take(token)) {
        timer->stop();
        timer->deleteLater();
    }
}

} // namespace brisma
