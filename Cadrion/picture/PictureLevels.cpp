// A bitmap's halvings made ahead of the render that samples them: a caller that has just baked small
// bitmaps makes theirs together, where a render would make each bitmap's in pool phases of its own.
#include "Cadrion/picture/Picture.h"
#include "Cadrion/picture/PictureBitmapNode.h"

#include <algorithm>

namespace brisma {

namespace picture_detail {

void BitmapNode::pyramids(std::vector<std::pair<const BitmapNode*, int>> wanted, int maxThreads) {
    // Each bitmap once, at the most levels asked of it, the ones complete left out, locked in one order.
    std::sort(wanted.begin(), wanted.end());
    std::vector<std::pair<const BitmapNode*, int>> bitmaps;
    for (const auto& [bitmap, level] : wanted) {
        if (!bitmaps.empty() && bitmaps.back().first == bitmap)
            bitmaps.back().second = std::max(bitmaps.back().second, level);
        else
            bitmaps.push_back({bitmap, level});
    }
    std::erase_if(bitmaps, [](const auto& b) { return !b.first->lacks(b.second); });
    if (bitmaps.empty()) return;
    for (const auto& b : bitmaps)
        b.first->awaitPixels();
    std::vector<std::unique_lock<std::mutex>> locks;
    for (const auto& b : bitmaps)
        locks.emplace_back(b.first->mipLock);
    std::vector<Halving> phases(bitmaps.size());
    std::vector<std::pair<size_t, int>> pieces; // bitmap and band
    for (;;) {
        pieces.clear();
        for (size_t i = 0; i < bitmaps.size(); ++i) {
            const BitmapNode& b = *bitmaps[i].first;
            phases[i] = nextHalving(b.mips, b.grid(), bitmaps[i].second, workersFor(maxThreads));
            for (int band = 0; band < phases[i].bands; ++band)
                pieces.push_back({i, band});
        }
        if (pieces.empty()) break;
        parallelFor(
            int(pieces.size()),
            [&](int k) {
                const auto [i, band] = pieces[size_t(k)];
                const BitmapNode& b = *bitmaps[i].first;
                if (b.bm.bgra)
                    halveBand<kBGRA8, uint8_t>(b.mips, phases[i], band);
                else
                    halveBand<kRGBA8, uint8_t>(b.mips, phases[i], band);
            },
            maxThreads);
        for (size_t i = 0; i < bitmaps.size(); ++i)
            if (phases[i].bands > 0) bitmaps[i].first->mips.count = phases[i].last + 1;
    }
    for (const auto& b : bitmaps)
        b.first->mipCount.store(b.first->mips.count, std::memory_order_release);
}

} // namespace picture_detail

void Picture::prepareLevels(double footprint, int maxThreads) const {
    prepareLevels({*this}, {footprint}, maxThreads);
}

void Picture::prepareLevels(const std::vector<Picture>& pictures, const std::vector<double>& footprints,
                            int maxThreads) {
    std::vector<std::pair<const picture_detail::BitmapNode*, int>> wanted;
    for (size_t i = 0; i < pictures.size() && i < footprints.size(); ++i) {
        const auto* bitmap = dynamic_cast<const picture_detail::BitmapNode*>(pictures[i].node().get());
        // The levels a perspective warp asks for at this footprint (it allows a quarter more).
        const int levels = picture_detail::levelsFor(float(footprints[i]) * 1.25f);
        if (bitmap && levels > 0) wanted.push_back({bitmap, levels});
    }
    picture_detail::BitmapNode::pyramids(std::move(wanted), maxThreads);
}

} // namespace brisma
