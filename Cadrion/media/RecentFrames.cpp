/*
 * Keeps pictures by source and time span within a budget, dropping the least recently used first.
 * Lookups and insertions stamp entries from one counter, and `bytes_` must follow each insertion
 * and removal.
 */
#include "Cadrion/media/RecentFrames.h"

#include <algorithm>

namespace brisma {

QImage RecentFrames::find(const QString& source, const MediaTime& t) {
    for (Kept& k : kept_)
        if (k.source == source && k.start <= t && t < k.end) {
            k.lastUse = ++useClock_;
            return k.image;
        }
    return {};
}

void RecentFrames::keep(const QString& source, const MediaTime& start, const MediaTime& end,
                        const QImage& image) {
    const int64_t size = sizeOf(image);
    // Refused before anything is evicted: an oversized picture would empty the store and still not
    // fit.
    if (image.isNull() || !(start < end) || size > budget_) return;
    const auto same = std::find_if(kept_.begin(), kept_.end(),
                                   [&](const Kept& k) { return k.source == source && k.start == start; });
    if (same != kept_.end()) {
        bytes_ -= sizeOf(same->image);
        kept_.erase(same);
    }
    // With a budget of 100, 90 held and 20 arriving, entries go until at most 80 remain.
    while (!kept_.empty() && bytes_ + size > budget_) {
        const auto oldest = std::min_element(
            kept_.begin(), kept_.end(), [](const Kept& a, const Kept& b) { return a.lastUse < b.lastUse; });
        bytes_ -= sizeOf(oldest->image);
        kept_.erase(oldest);
    }
    kept_.push_back(Kept{source, start, end, image, ++useClock_});
    bytes_ += size;
}

} // namespace brisma
