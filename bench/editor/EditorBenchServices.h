#pragma once

// The editor's services for benchmarks that time the model and its panels alone: a preview that draws
// nothing and a clock that only moves when told.

#include "Cadrion/editor/EditorClock.h"
#include "Cadrion/editor/EditorPreview.h"

namespace brisma::bench {

class SilentPreview final : public EditorPreview {
public:
    explicit SilentPreview(double playhead = 0) : playhead_(playhead) {}
    double time() const override { return playhead_; }
    void setTime(double) override {}
    void observeTime(std::function<void()>) override {}
    void load(const CadrionProject&) override {}
    void reload(const CadrionProject&) override {}
    void update(const CadrionProject&, bool) override {}
    void playDuoMove(const CadrionProject&, DuoPose, DuoPose) override {}
    void playTurnMove(const CadrionProject&, double) override {}
    void stop() override {}
    void togglePlay() override {}
    void play() override {}
    void seek(double) override {}
    void scrub(const QString&, const CadrionProject&, double, double) override {}

private:
    double playhead_;
};

class StillClock final : public EditorClock {
public:
    double now() const override { return seconds; }
    int after(double, std::function<void()>) override { return ++tokens; }
    void cancel(int) override {}
    double seconds = 0;
    int tokens = 0;
};

} // namespace brisma::bench
