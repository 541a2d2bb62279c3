#pragma once

// A player's time observers: periodic ones run every `interval` of host time while playing and once after
// every jump (seek, play, pause); boundary ones when playback crosses one of their times. Handlers may add
// or remove observers while they run. Lives on the player's thread.

#include "Cadrion/media/MediaTime.h"

#include <functional>
#include <map>
#include <vector>

namespace brisma {

class PlayerObservers {
public:
    int addPeriodic(const MediaTime& interval, std::function<void(MediaTime)> handler, double host);
    int addBoundary(std::vector<MediaTime> times, std::function<void()> handler, const MediaTime& now);
    void remove(int token);

    // A tick of the running clock at media time `now` and host time `host` (seconds).
    void tick(const MediaTime& now, double host);
    // Playback jumped to `now`: every periodic observer runs, boundaries count from here.
    void jumped(const MediaTime& now, double host);

private:
    struct Periodic {
        MediaTime interval;
        std::function<void(MediaTime)> handler;
        double lastHost = 0;
    };
    struct Boundary {
        std::vector<MediaTime> times;
        std::function<void()> handler;
    };
    template <typename Map> static std::vector<int> tokensOf(const Map& map);

    std::map<int, Periodic> periodic_;
    std::map<int, Boundary> boundary_;
    int nextToken_ = 1;
    MediaTime lastTickTime_;
};

} // namespace brisma
