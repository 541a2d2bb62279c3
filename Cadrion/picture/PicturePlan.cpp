// Planning a render: which filters that need their whole input (barriers) are computed over which
// rectangles, then computing them before the tiles, the ones that do not read each other at the same time.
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
};

class Planner {
public:
    // Every barrier drawing r needs and the rectangle it is computed over. A barrier asked again for more
    // asks its children again for the union, so each is computed once over all it is asked.
    void collect(const Node* node, const IRect& request, const Node* above) {
        if (!node || !node->hasBarrier) return;
        const IRect r = intersect(request, node->bounds);
        if (r.empty()) return;
        std::vector<std::pair<const Node*, IRect>> kids;
        if (!node->barrier) {
            node->childRois(r, kids);
            for (auto& [child, roi] : kids)
                collect(child, roi, above);
            return;
        }
        const auto [it, fresh] = wanted_.try_emplace(node);
        if (fresh) order_.push_back(node);
        if (above) {
            std::vector<const Node*>& reads = wanted_[above].reads;
            if (std::find(reads.begin(), reads.end(), node) == reads.end()) reads.push_back(node);
        }
        Wanted& w = it->second; // references into the map survive its growth
        if (w.rect.contains(r)) return;
        w.rect = unite(w.rect, r);
        const IRect want = w.rect;
        node->childRois(want, kids);
        for (auto& [child, roi] : kids)
            collect(child, roi, node);
    }

    // Computes the barriers, depth by depth: those of one depth read only shallower ones.
    void prepare(Ctx& ctx) {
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
};

} // namespace

void plan(Ctx& ctx, const Node* node, const IRect& request) {
    Planner planner;
    planner.collect(node, request, nullptr);
    planner.prepare(ctx);
}

} // namespace brisma::picture_detail
