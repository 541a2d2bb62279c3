// Planning a render: which filters that need their whole input (barriers) are computed over which
// rectangles, then computing them before the tiles, the ones that do not read each other at the same time.
// Bitmaps whose bake is still running are planned through too: their pixels are waited for before the
// barriers are computed, or, when only tiles read them, by the tiles that do.
// A render's barriers are often small (a face's screen, its shade): one after another they leave most
// cores idle.
#include "Cadrion/picture/PictureNode.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

namespace brisma::picture_detail {

namespace {

struct Wanted {
    IRect rect;                     // the union of every rectangle asked of the barrier
    std::vector<const Node*> reads; // the nearest barriers below it
    int depth = -1;                 // 0 reads no barrier; else one more than the deepest it reads
    bool tilesOnly = true;          // no barrier above it reads pixels to prepare
};

class Planner {
public:
    // Every barrier drawing r needs and the rectangle it is computed over. A barrier asked again for more
    // asks its children again for the union, so each is computed once over all it is asked. tilesOnly:
    // no barrier above reads pixels to prepare, so that only the tiles read bitmaps from here down.
    void collect(const Node* node, const IRect& request, const Node* above, bool tilesOnly) {
        if (!node || !node->hasBarrier) return;
        const IRect r = intersect(request, node->bounds);
        if (r.empty()) return;
        std::vector<std::pair<const Node*, IRect>> kids;
        if (!node->barrier) {
            if (const PoolWork* work = node->pendingPixels())
                (tilesOnly ? tilePending_ : pending_).push_back(work);
            node->childRois(r, kids);
            for (auto& [child, roi] : kids)
                collect(child, roi, above, tilesOnly);
            return;
        }
        const auto [it, fresh] = wanted_.try_emplace(node);
        if (fresh) order_.push_back(node);
        if (above) {
            std::vector<const Node*>& reads = wanted_[above].reads;
            if (std::find(reads.begin(), reads.end(), node) == reads.end()) reads.push_back(node);
        }
        Wanted& w = it->second; // references into the map survive its growth
        if (w.rect.contains(r) && (tilesOnly || !w.tilesOnly)) return;
        w.rect = unite(w.rect, r);
        w.tilesOnly = w.tilesOnly && tilesOnly;
        const IRect want = w.rect;
        const bool below = w.tilesOnly && !node->preparesFromPixels(want);
        node->childRois(want, kids);
        for (auto& [child, roi] : kids)
            collect(child, roi, node, below);
    }

    // Waits for the pixels still being drawn that the render reads (helping to draw them), then computes
    // the barriers, depth by depth: those of one depth read only shallower ones.
    void prepare(Ctx& ctx, bool tilesWait) {
        for (const PoolWork* work : pending_)
            work->wait();
        if (!tilesWait)
            for (const PoolWork* work : tilePending_)
                work->wait();
        int deepest = -1;
        for (const Node* n : order_)
            deepest = std::max(deepest, depthOf(n));
        // Each barrier's slot exists before any is computed: computing one writes only its own.
        for (const Node* n : order_)
            ctx.prepared.try_emplace(n);
        std::vector<std::pair<const Node*, IRect>> batch;
        for (int d = 0; d <= deepest; ++d) {
            batch.clear();
            for (const Node* n : order_)
                if (const Wanted& w = wanted_[n]; w.depth == d) batch.push_back({n, w.rect});
            parallelFor(
                int(batch.size()),
                [&](int i) { batch[size_t(i)].first->prepare(ctx, batch[size_t(i)].second); },
                ctx.maxThreads);
        }
        if (tilesWait) ctx.pending = std::move(tilePending_);
    }

private:
    int depthOf(const Node* n) {
        Wanted& w = wanted_[n];
        if (w.depth >= 0) return w.depth;
        int d = 0;
        for (const Node* below : w.reads)
            d = std::max(d, depthOf(below) + 1);
        w.depth = d;
        return d;
    }

    std::unordered_map<const Node*, Wanted> wanted_;
    std::vector<const Node*> order_; // as first met, so that a render's schedule does not vary
    std::vector<const PoolWork*> pending_, tilePending_; // bakes to wait for now, or in the tiles
};

} // namespace

void plan(Ctx& ctx, const Node* node, const IRect& request, bool tilesWait) {
    Planner planner;
    planner.collect(node, request, nullptr, true);
    planner.prepare(ctx, tilesWait);
}

bool readsPending(const Node* node, const IRect& request) {
    if (!node || !node->hasBarrier) return false;
    const IRect r = intersect(request, node->bounds);
    if (r.empty()) return false;
    if (node->pendingPixels()) return true;
    std::vector<std::pair<const Node*, IRect>> kids;
    node->childRois(r, kids);
    return std::any_of(kids.begin(), kids.end(),
                       [](const auto& k) { return readsPending(k.first, k.second); });
}

} // namespace brisma::picture_detail
