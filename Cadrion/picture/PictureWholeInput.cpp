// Filters that need their whole input at once: blurs and area averages, computed while planning a render,
// then read by every tile.
#include "Cadrion/picture/PictureNode.h"
#include "Cadrion/picture/PixelMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace brisma::picture_detail {

namespace {

// Base of the nodes whose pixels cannot be worked out tile by tile. A subclass's prepare() stores
// a Prepared in the Ctx under the node's own address, and render() looks it up there and copies or
// draws the part it is asked for.
struct PreparedNode : Node {
    void render(const Ctx& ctx, const IRect& r, float* dst, int stride) const override {
        const Prepared* p = ctx.find(this);
        std::shared_ptr<Prepared> local;
        if (!p || !p->rect.contains(intersect(r, bounds))) {
            // Asked outside a planned render (should not happen): compute just this rectangle.
            Ctx own;
            own.maxThreads = 1;
            plan(own, this, r);
            // local shares ownership of the result because own is destroyed at the end of this
            // block, which would leave p dangling.
            local = own.prepared.count(this) ? own.prepared[this] : nullptr;
            p = local.get();
        }
        // An entry with neither pixels nor a grid means a transparent result: the blurs keep one
        // when their input rectangle misses the child altogether.
        if (!p || (p->px.empty() && !p->reduced)) {
            zeroRect(dst, stride, r.w, r.h);
            return;
        }
        // The code below writes only the overlap of r and p->rect, so the rest of dst has to be
        // cleared here.
        zeroOutside(r, p->rect, dst, stride);
        const IRect in = intersect(r, p->rect);
        if (p->reduced) {
            if (!in.empty())
                drawReduced(*p->reduced, in, dst + qsizetype(in.y - r.y) * stride + 4 * (in.x - r.x), stride);
            return;
        }
        // px is packed at p->rect.w pixels a row, while dst has its own stride, counted in floats.
        // With p->rect 50 wide and in starting one row down and 10 pixels across, the copy starts
        // at float (1 * 50 + 10) * 4 = 240.
        for (int y = in.y; y < in.top(); ++y)
            std::memcpy(rowPtr(dst, stride, y - r.y) + 4 * (in.x - r.x),
                        p->px.data() + (qsizetype(y - p->rect.y) * p->rect.w + (in.x - p->rect.x)) * 4,
                        sizeof(float) * 4 * size_t(in.w));
    }
};

// A Gaussian blur of one deviation. The work happens in prepare(), which reads the child up to
// margin pixels beyond the requested rectangle on each side.
struct BlurNode final : PreparedNode {
    NodePtr child;
    double sigma;
    int margin;
    BlurNode(NodePtr c, double s) : child(std::move(c)), sigma(s), margin(blurMargin(s)) {
        extent = child->extent;
        // The blur spreads colour outwards, so a finite extent grows by the margin. Empty and
        // infinite extents stay as they are.
        if (!extent.isEmpty() && !Picture::isInfinite(extent))
            extent = extent.adjusted(-margin, -margin, margin, margin);
        finish();
        barrier = hasBarrier = true;
    }
    // Has to ask for the same rectangle that prepare() reads. If it were smaller, a prepared child
    // would not cover the rows wanted and would plan again inside render().
    void childRois(const IRect& r, std::vector<std::pair<const Node*, IRect>>& out) const override {
        out.push_back({child.get(), outset(r, margin)});
    }
    void prepare(Ctx& ctx, const IRect& r) const override {
        auto p = std::make_shared<Prepared>();
        p->rect = r;
        const IRect inRect = outset(r, margin);
        if (!intersect(inRect, child->bounds).empty()) {
            const Node* c = child.get();
            // Renders the child's rows on demand, packed at the full width of inRect. y is a
            // picture coordinate, not an offset into inRect.
            const RowSource source = [&](int y, int rows, float* dst) {
                c->render(ctx, {inRect.x, y, inRect.w, rows}, dst, inRect.w * 4);
            };
            // A large blur stays a small grid, drawn at full size by each tile.
            p->reduced = reducedBlur(source, inRect, sigma, ctx.maxThreads, byteInputOf(c));
            if (!p->reduced) {
                p->px.allocate(size_t(r.area()) * 4);
                gaussianBlur(source, inRect, p->px.data(), r, sigma, ctx.maxThreads);
            }
        }
        // Kept even when nothing was drawn, so that render() finds an entry and clears its tile
        // instead of planning the node again.
        ctx.keep(this, p);
    }
};

// A blur whose deviation follows a mask, made by blending fixed blurs at 0, 1/4, 2/4, 3/4 and 4/4
// of radius. With radius 20, a mask luminance of 0.6 gives level 2.4: 0.6 of the blur by 10 plus
// 0.4 of the blur by 15.
struct VariableBlurNode final : PreparedNode {
    NodePtr child, mask;
    double radius;
    int margin;
    static constexpr int kLevels = 4;
    VariableBlurNode(NodePtr c, NodePtr m, double rad)
        : child(std::move(c)), mask(std::move(m)), radius(rad), margin(0) {
        // The widest reach of any level (a reduced grid can reach further than a larger deviation).
        for (int k = 1; k <= kLevels; ++k)
            margin = std::max(margin, blurMargin(radius * k / kLevels));
        extent = child->extent;
        if (!extent.isEmpty() && !Picture::isInfinite(extent))
            extent = extent.adjusted(-margin, -margin, margin, margin);
        finish();
        barrier = hasBarrier = true;
    }
    // The mask is read only at the output pixel itself, so it needs no margin.
    void childRois(const IRect& r, std::vector<std::pair<const Node*, IRect>>& out) const override {
        out.push_back({child.get(), outset(r, margin)});
        out.push_back({mask.get(), r});
    }
    // The pixels of r whose level weight for level k is not 0 (s holds each pixel's level, r.w a row).
    static IRect levelArea(const std::vector<float>& s, const IRect& r, int k) {
        // The bounds start inside out, so the first hit sets them and a level with no hit leaves
        // x1 < x0, which returns an empty rectangle.
        int x0 = r.w, x1 = -1, y0 = r.h, y1 = -1;
        for (int y = 0; y < r.h; ++y) {
            const float* row = s.data() + size_t(y) * r.w;
            int lo = 0, hi = r.w - 1;
            // The same test as a weight above 0 in addLevel: level 2 takes the pixels whose s lies
            // strictly between 1 and 3.
            while (lo <= hi && !(std::abs(row[lo] - float(k)) < 1.0f))
                ++lo;
            if (lo > hi) continue;
            // Needs no check against lo, because row[lo] has already passed the test and stops the
            // loop.
            while (!(std::abs(row[hi] - float(k)) < 1.0f))
                --hi;
            x0 = std::min(x0, lo), x1 = std::max(x1, hi);
            y0 = std::min(y0, y), y1 = y;
        }
        if (x1 < x0) return {};
        return {r.x + x0, r.y + y0, x1 - x0 + 1, y1 - y0 + 1};
    }

    // The input blurred by sg over part (stride part.w), read from in (covering inRect) in place.
    static void drawLevel(const Ctx& ctx, const float* in, const IRect& inRect, const IRect& part, double sg,
                          float* out) {
        const qsizetype inStride = qsizetype(inRect.w) * 4;
        // So small a deviation is copied unblurred. Level 0 always comes this way, and so does
        // level 1 when radius is below 0.8.
        if (sg < 0.2) {
            for (int y = 0; y < part.h; ++y)
                std::memcpy(out + qsizetype(y) * part.w * 4,
                            in + qsizetype(y + part.y - inRect.y) * inStride +
                                qsizetype(part.x - inRect.x) * 4,
                            sizeof(float) * 4 * size_t(part.w));
            return;
        }
        // The node's margin is the widest of all levels, so sub stays within inRect and the row
        // copies below stay inside in.
        const IRect sub = outset(part, blurMargin(sg));
        gaussianBlur(
            [&](int y, int rows, float* dst) {
                for (int j = 0; j < rows; ++j)
                    std::memcpy(dst + qsizetype(j) * sub.w * 4,
                                in + qsizetype(y + j - inRect.y) * inStride + qsizetype(sub.x - inRect.x) * 4,
                                sizeof(float) * 4 * size_t(sub.w));
            },
            sub, out, part, sg, ctx.maxThreads);
    }

    // out += level × its weight over part (out and s cover r).
    static void addLevel(const std::vector<float>& s, const IRect& r, const IRect& part, int k,
                         const float* level, float* out) {
        for (int y = 0; y < part.h; ++y) {
            // s and out are laid out over r, level over part. With r 100 wide and part 10 across
            // and 2 down from its corner, row y = 1 starts at pixel 3 * 100 + 10 = 310.
            const size_t at = size_t(part.y - r.y + y) * r.w + size_t(part.x - r.x);
            const float* src = level + qsizetype(y) * part.w * 4;
            for (int x = 0; x < part.w; ++x) {
                // A tent one level wide to each side, so the weights at a pixel add up to 1: s =
                // 2.4 gives 0.6 to level 2 and 0.4 to level 3, and a whole s takes one level
                // alone.
                const float w = std::max(0.0f, 1.0f - std::abs(s[at + x] - float(k)));
                if (w <= 0) continue;
                float* o = out + 4 * (at + x);
                storeF(o, loadF(o) + loadF(src + 4 * x) * splat(w));
            }
        }
    }

    void prepare(Ctx& ctx, const IRect& r) const override {
        auto p = std::make_shared<Prepared>();
        p->rect = r;
        const IRect inRect = outset(r, margin);
        if (!intersect(inRect, child->bounds).empty()) {
            const size_t n = size_t(r.area()) * 4;
            // level is scratch space shared by all levels in turn. It is sized for r, which no
            // part exceeds.
            FloatBuffer in, level;
            in.allocate(size_t(inRect.area()) * 4);
            level.allocate(n);
            renderInto(ctx, child.get(), inRect, in.data());
            // Level weights: the mask's luminance picks a deviation between 0 and radius.
            std::vector<float> s(size_t(r.area()));
            renderTiles(ctx, mask.get(), r, [&](const IRect& tile, const float* q) {
                for (int y = 0; y < tile.h; ++y)
                    for (int x = 0; x < tile.w; ++x) {
                        // A null q stands for a transparent tile: its level is 0, so the input
                        // stays sharp there.
                        const float* m = q ? q + (qsizetype(y) * tile.w + x) * 4 : nullptr;
                        s[size_t(tile.y - r.y + y) * r.w + size_t(tile.x - r.x + x)] =
                            m ? std::clamp(0.299f * m[0] + 0.587f * m[1] + 0.114f * m[2], 0.0f, 1.0f) *
                                    kLevels
                              : 0.0f;
                    }
            });
            p->px.allocate(n);
            // addLevel adds to what is there, so the sum has to start at zero.
            std::memset(p->px.data(), 0, sizeof(float) * n);
            for (int k = 0; k <= kLevels; ++k) {
                // Each level only where its weight is not 0: most of a fold's face is not blurred at all.
                const IRect part = levelArea(s, r, k);
                if (part.empty()) continue;
                drawLevel(ctx, in.data(), inRect, part, radius * k / kLevels, level.data());
                addLevel(s, r, part, k, level.data(), p->px.data());
            }
        }
        ctx.keep(this, p);
    }
};

// A picture of a single pixel that holds the mean colour of an area of the child.
struct AverageNode final : PreparedNode {
    NodePtr child;
    IRect area;
    AverageNode(NodePtr c, const QRectF& rect) : child(std::move(c)), area(centreBounds(rect.normalized())) {
        const QRectF rn = rect.normalized();
        // The pixel sits at the rectangle's floored corner: one starting at (12.7, 5.2) gives
        // pixel (12, 5).
        extent = QRectF(std::floor(rn.x()), std::floor(rn.y()), 1, 1);
        finish();
        barrier = hasBarrier = true;
    }
    // The requested rectangle is ignored, because the one output pixel depends on the whole area.
    void childRois(const IRect&, std::vector<std::pair<const Node*, IRect>>& out) const override {
        out.push_back({child.get(), area});
    }
    void prepare(Ctx& ctx, const IRect&) const override {
        auto p = std::make_shared<Prepared>();
        // Takes the node's bounds rather than the request, since px holds just the four floats of
        // that pixel.
        p->rect = bounds;
        const auto avg = averageOf(ctx, child.get(), area);
        p->px.allocate(4);
        for (int k = 0; k < 4; ++k)
            p->px.data()[k] = float(avg[k]);
        ctx.keep(this, p);
    }
    // The mean over all pixels of rect, transparent ones included in the divisor: opaque white
    // over half of it gives 0.5 in each channel. An empty rect returns zeros, which also avoids
    // dividing by 0.
    static std::array<double, 4> averageOf(const Ctx& ctx, const Node* node, const IRect& rect) {
        if (rect.empty()) return {0, 0, 0, 0};
        std::mutex m;
        std::array<double, 4> sum{0, 0, 0, 0};
        renderTiles(ctx, node, rect, [&](const IRect& tile, const float* px) {
            if (!px) return; // transparent: adds nothing
            // Each tile adds up its own sums, so the lock is taken once a tile and not for every
            // pixel.
            double s[4] = {0, 0, 0, 0};
            for (int y = 0; y < tile.h; ++y) {
                // Floats add up one row only before going into the doubles, which keeps rounding
                // errors from growing with the tile's height.
                float rs[4] = {0, 0, 0, 0};
                const float* row = px + qsizetype(y) * tile.w * 4;
                for (int i = 0; i < tile.w; ++i)
                    for (int k = 0; k < 4; ++k)
                        rs[k] += row[4 * i + k];
                for (int k = 0; k < 4; ++k)
                    s[k] += rs[k];
            }
            std::lock_guard lock(m);
            for (int k = 0; k < 4; ++k)
                sum[k] += s[k];
        });
        const double n = double(rect.area());
        return {sum[0] / n, sum[1] / n, sum[2] / n, sum[3] / n};
    }
};

} // namespace

NodePtr makeBlur(NodePtr child, double sigma) {
    return std::make_shared<BlurNode>(std::move(child), sigma);
}
NodePtr makeVariableBlur(NodePtr child, NodePtr mask, double radius) {
    return std::make_shared<VariableBlurNode>(std::move(child), std::move(mask), radius);
}
NodePtr makeAreaAverage(NodePtr child, const QRectF& rect) {
    return std::make_shared<AverageNode>(std::move(child), rect);
}

std::array<double, 4> averageOf(const Node* node, const IRect& rect, int maxThreads) {
    Ctx ctx;
    ctx.maxThreads = maxThreads;
    // Planning has to come first: prepared nodes below look up their results in ctx, and without
    // them each would compute its rectangle again for every tile.
    plan(ctx, node, rect);
    return AverageNode::averageOf(ctx, node, rect);
}

} // namespace brisma::picture_detail
