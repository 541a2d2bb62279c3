/*
 * Runs time observers from two maps that draw tokens from one counter, so a token names one
 * observer in either. A tick serves periodic observers by host time, then boundary ones by the
 * media time passed since the last tick. A jump restarts both measures and runs just the periodic
 * handlers.
 */
#include "Cadrion/media/PlayerObservers.h"

#include <algorithm>

namespace brisma {

template <typename Map> std::vector<int> PlayerObservers::tokensOf(const Map& map) {
    std::vector<int> tokens;
    for (const auto& entry : map)
        tokens.push_back(entry.first);
    return tokens;
}

int PlayerObservers::addPeriodic(const MediaTime& interval, std::function<void(MediaTime)> handler,
                                 double host) {
    const int token = nextToken_++;
    periodic_[token] = Periodic{interval, std::move(handler), host};
    return token;
}

int PlayerObservers::addBoundary(std::vector<MediaTime> times, std::function<void()> handler,
                                 const MediaTime& now) {
    const int token = nextToken_++;
    boundary_[token] = Boundary{std::move(times), std::move(handler)};
    // Crossings count from here, so a time at or before `now` does not run the handler on the next
    // forward tick.
    lastTickTime_ = now;
    return token;
}

void PlayerObservers::remove(int token) {
    periodic_.erase(token);
    boundary_.erase(token);
}

void PlayerObservers::tick(const MediaTime& now, double host) {
    // Handlers may add or remove observers: walk over copies of the tokens, each looked up again.
    for (int token : tokensOf(periodic_)) {
        auto it = periodic_.find(token);
        // The millisecond of slack lets a 0.1 s interval run after 0.099 s, rather than wait
        // another tick.
        if (it == periodic_.end() || host - it->second.lastHost < it->second.interval.seconds() - 0.001)
            continue;
        it->second.lastHost = host;
        // The copy keeps the function alive if the handler removes its own observer.
        auto handler = it->second.handler;
        handler(now);
    }
    const MediaTime before = lastTickTime_;
    lastTickTime_ = now;
    if (!before.isValid()) return;
    for (int token : tokensOf(boundary_)) {
        auto it = boundary_.find(token);
        if (it == boundary_.end()) continue;
        // Open at the start, closed at the end: going from 1.00 to 1.04, a boundary at 1.04 runs
        // now and not again next tick.
        const bool crossed = std::any_of(it->second.times.begin(), it->second.times.end(),
                                         [&](const MediaTime& b) { return before < b && b <= now; });
        if (crossed) {
            auto handler = it->second.handler;
            handler();
        }
    }
}

void PlayerObservers::jumped(const MediaTime& now, double host) {
    lastTickTime_ = now;
    for (int token : tokensOf(periodic_)) {
        auto it = periodic_.find(token);
        if (it == periodic_.end()) continue;
        it->second.lastHost = host;
        auto handler = it->second.handler;
        handler(now);
    }
}

} // namespace brisma
