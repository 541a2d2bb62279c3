#pragma once

// The time the editor keeps: a monotonic clock for coalescing undo steps and one-shot timers for the
// autosave. The application gives SteadyEditorClock; tests give a clock they move by hand. GUI thread only;
// a timer's call runs later on the GUI thread, never from inside after().

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <functional>

class QTimer;

namespace brisma {

class EditorClock {
public:
    virtual ~EditorClock() = default;
    // Seconds on a clock that never goes back.
    virtual double now() const = 0;
    // Runs `call` once, `seconds` from now; the token cancels it. A destroyed clock runs nothing more.
    virtual int after(double seconds, std::function<void()> call) = 0;
    virtual void cancel(int token) = 0;
};

class SteadyEditorClock final : public QObject, public EditorClock {
public:
    SteadyEditorClock();
    double now() const override;
    int after(double seconds, std::function<void()> call) override;
    void cancel(int token) override;

private:
    QElapsedTimer elapsed_;
    QHash<int, QTimer*> timers_;
    int tokens_ = 0;
};

} // namespace brisma
