// Warps: affine and perspective resampling of a picture, exact pixel copies for quarter turns and whole
// moves, separable tent or area filtering for scales, footprint-following samples for the rest.
#include "Cadrion/picture/PictureBitmapNode.h"
#include "Cadrion/picture/PictureKernels.h"
#include "Cadrion/picture/PictureNode.h"
#include "Cadrion/picture/PictureSampling.h"
#include "Cadrion/picture/PixelMath.h"
#include "Cadrion/picture/TentTaps.h"

#include <QPolygonF>
#include <QTransform>
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

namespace brisma::picture_detail {

namespace {

// The input of a warp that is not a bitmap, drawn once for a whole render and shrunk through one pyramid:
// tiles sample it instead of each drawing its own, overlapping share of the input.
struct WarpSource : Prepared {
    IRect src;
    Pyramid<float> pyramid; // level 0 is px
};

using Taps = TentTaps;

// A scale's taps over a render's rectangle, worked out once for all its tiles: the output rows', and the
// output columns' as the SIMD pass reads them (groups of four from rect.x). In the units of a grid whose
// pixel 0 lies at the source's (ox, oy).
struct SeparableTaps : Prepared {
    int ox = 0, oy = 0;
    Taps rows;
    RowTaps cols;
};

// The taps of the last few scales worked out, for the next renders of the same scale over the same
// rectangle: a frame's recipe is made anew, but its scales are mostly the last frame's, and working out the
// taps of a large scale costs about a tenth of a millisecond before any tile can start. At most eight
// entries of at most 1 MB each (a 4K scale's taps are about half of that).
class TapsCache {
public:
    struct Key {
        double h[6];
        IRect rect;
        int ox, oy, gw, gh;
        bool swapped;

        bool operator==(const Key& o) const {
            return std::equal(h, h + 6, o.h) && rect == o.rect && ox == o.ox && oy == o.oy && gw == o.gw &&
                   gh == o.gh && swapped == o.swapped;
        }
    };

    std::shared_ptr<SeparableTaps> find(const Key& key) {
        std::lock_guard lock(m_);
        for (auto it = entries_.begin(); it != entries_.end(); ++it)
            if (it->first == key) {
                // The most recently used last.
                std::rotate(it, it + 1, entries_.end());
                return entries_.back().second;
            }
        return nullptr;
    }

    void keep(const Key& key, std::shared_ptr<SeparableTaps> taps) {
        const size_t bytes = taps->rows.idx.size() * sizeof(int) + taps->rows.w.size() * sizeof(float) +
                             taps->cols.weights.size() * sizeof(float) + taps->cols.start.size() * sizeof(int);
        if (bytes > kLargest) return;
        std::lock_guard lock(m_);
        if (entries_.size() >= kEntries) entries_.erase(entries_.begin());
        entries_.emplace_back(key, std::move(taps));
    }

private:
    static constexpr size_t kEntries = 8, kLargest = size_t(1) << 20;
    std::mutex m_;
    std::vector<std::pair<Key, std::shared_ptr<SeparableTaps>>> entries_;
};

TapsCache& tapsCache() {
    static TapsCache* cache = new TapsCache; // used by renders on any thread until the process ends
    return *cache;
}

// The largest input drawn once: beyond, tiles draw their shares (a horizon can make the input huge).
bool drawnOnce(const IRect& src, const IRect& out) {
    return !src.empty() &&
           src.area() <= std::min<qint64>(qint64(1) << 24, std::max<qint64>(4 * out.area(), 1 << 20));
}

struct WarpNode final : Node {
    NodePtr child;
    QTransform forward;
    double h[9]; // output point -> source point (homogeneous)
    bool projective;
    bool exact = false;     // quarter turns and mirrors by whole pixels: copy pixels
    bool separable = false; // scale and move only: resampled by rows and columns through TentTaps
    bool swapped = false;   // separable after a quarter turn: output rows follow source columns
    bool shift = false;     // whole-pixel move
    int sx = 0, sy = 0;
    float footprint = 1;  // affine: source pixels per output pixel along the footprint's long axis
    Footprint affineTaps; // affine: how every pixel samples
    float invGu = 1, invGv = 1;
    // A scale's taps over all its bounds, kept from an earlier render of the same scale when it was made.
    std::shared_ptr<const SeparableTaps> keptTaps;

    WarpNode(NodePtr c, const QTransform& fwd) : child(std::move(c)), forward(fwd) {
        const QTransform inv = fwd.inverted();
        h[0] = inv.m11(), h[1] = inv.m21(), h[2] = inv.m31();
        h[3] = inv.m12(), h[4] = inv.m22(), h[5] = inv.m32();
        h[6] = inv.m13(), h[7] = inv.m23(), h[8] = inv.m33();
        projective = fwd.type() == QTransform::TxProject;
        if (!projective) {
            auto whole = [](double v) { return std::abs(v - std::round(v)) < 1e-6; };
            const double a = fwd.m11(), b = fwd.m12(), cc = fwd.m21(), d = fwd.m22();
            const bool perm = (whole(a) && whole(b) && whole(cc) && whole(d)) &&
                              ((std::abs(a) == 1 && b == 0 && cc == 0 && std::abs(d) == 1) ||
                               (a == 0 && std::abs(b) == 1 && std::abs(cc) == 1 && d == 0));
            if (perm && whole(fwd.dx()) && whole(fwd.dy())) {
                exact = true;
                if (a == 1 && d == 1)
                    shift = true, sx = int(std::lround(fwd.dx())), sy = int(std::lround(fwd.dy()));
            }
            footprint = longAxis(float(h[0]), float(h[1]), float(h[3]), float(h[4]));
            affineTaps = footprintOf(float(h[0]), float(h[1]), float(h[3]), float(h[4]));
            // Output pixels per source unit across the source's vertical and horizontal edges.
            invGu = float(1.0 / std::max(1e-12, std::hypot(h[0], h[1])));
            invGv = float(1.0 / std::max(1e-12, std::hypot(h[3], h[4])));
            separable = !exact && h[1] == 0 && h[3] == 0 && h[0] > 0 && h[4] > 0;
            swapped = !exact && h[0] == 0 && h[4] == 0 && h[1] != 0 && h[3] != 0;
            separable = separable || swapped;
        }
        // Extent: the source's corners mapped forward.
        const QRectF e = child->extent;
        if (e.isEmpty()) {
            extent = {};
        } else if (Picture::isInfinite(e)) {
            extent = Picture::infiniteExtent();
        } else if (projective) {
            const QPointF pts[4] = {e.topLeft(), e.topRight(), e.bottomRight(), e.bottomLeft()};
            bool ok = true;
            QPolygonF poly;
            for (const QPointF& p : pts) {
                const double w = fwd.m13() * p.x() + fwd.m23() * p.y() + fwd.m33();
                if (w <= 1e-9) ok = false;
                poly << fwd.map(p);
            }
            extent = ok ? poly.boundingRect() : Picture::infiniteExtent();
        } else {
            extent = fwd.mapRect(e);
        }
        if (shift && !Picture::isInfinite(extent)) {
            const IRect cb = child->bounds;
            bounds = cb.empty() ? IRect{} : IRect{cb.x + sx, cb.y + sy, cb.w, cb.h};
        } else {
            finish();
        }
        int ox, oy;
        // Before the tiles: a bitmap's pyramid when it shrinks and is not made yet (a still's halves come
        // from their bake with theirs), any other input drawn once, a scale's taps unless kept already.
        const auto* bitmap =
            bitmapOf(child.get(), &ox, &oy) ? static_cast<const BitmapNode*>(child.get()) : nullptr;
        if (separable && !bounds.empty()) keptTaps = tapsCache().find(tapsKey(bounds, ox, oy));
        barrier = !exact && (separable ? !keptTaps
                                       : (bitmap ? shrinks() && bitmap->lacks(levelsNeeded(bounds)) : true));
        hasBarrier = barrier || child->hasBarrier;
    }

    // Source point of an output point.
    void map(double x, double y, double& u, double& v, double& w) const {
        u = h[0] * x + h[1] * y + h[2];
        v = h[3] * x + h[4] * y + h[5];
        w = projective ? h[6] * x + h[7] * y + h[8] : 1.0;
    }

    // The derivative of the source point by the output point at (x, y); false beyond the horizon.
    bool derivative(double x, double y, float& ux, float& uy, float& vx, float& vy) const {
        double u, v, w;
        map(x, y, u, v, w);
        if (w <= 1e-9) return false;
        const double iw = 1.0 / w;
        u *= iw, v *= iw;
        ux = float((h[0] - u * h[6]) * iw), vx = float((h[3] - v * h[6]) * iw);
        uy = float((h[1] - u * h[7]) * iw), vy = float((h[4] - v * h[7]) * iw);
        return true;
    }

    // The pyramid levels drawing r can use (0: level 0 alone). A projective footprint is largest towards
    // the rectangle's corners; a margin covers the rest.
    int levelsNeeded(const IRect& r) const {
        if (exact || separable || r.empty()) return 0;
        if (!projective)
            return affineTaps.lod > 0 ? std::min(kMaxLevels - 1, int(std::ceil(affineTaps.lod)) + 1) : 0;
        float most = 0;
        const double xs[3] = {r.x + 0.5, r.x + r.w * 0.5, r.right() - 0.5};
        const double ys[3] = {r.y + 0.5, r.y + r.h * 0.5, r.top() - 0.5};
        for (double x : xs)
            for (double y : ys) {
                float ux, uy, vx, vy;
                if (!derivative(x, y, ux, uy, vx, vy)) return kMaxLevels - 1;
                most = std::max(most, longAxis(ux, uy, vx, vy));
            }
        return levelsFor(most * 1.25f);
    }

    IRect sourceRoi(const IRect& r) const {
        const IRect& cb = child->bounds;
        if (r.empty() || cb.empty()) return {};
        if (shift) return intersect(IRect{r.x - sx, r.y - sy, r.w, r.h}, cb);
        double minU = 1e300, minV = 1e300, maxU = -1e300, maxV = -1e300;
        const double xs[2] = {double(r.x), double(r.right())}, ys[2] = {double(r.y), double(r.top())};
        for (double x : xs)
            for (double y : ys) {
                double u, v, w;
                map(x, y, u, v, w);
                if (w <= 1e-9) return cb; // the horizon crosses the rectangle: all of the source may show
                u /= w, v /= w;
                minU = std::min(minU, u), maxU = std::max(maxU, u);
                minV = std::min(minV, v), maxV = std::max(maxV, v);
            }
        const double pad = 2.0 + (exact ? 0.0 : double(std::max(1.0f, footprint)));
        QRectF s(QPointF(minU - pad, minV - pad), QPointF(maxU + pad, maxV + pad));
        return intersect(outwardBounds(s), cb);
    }

    void childRois(const IRect& r, std::vector<std::pair<const Node*, IRect>>& out) const override {
        out.push_back({child.get(), sourceRoi(intersect(r, bounds))});
    }

    bool shrinks() const { return !separable && !exact && (projective || affineTaps.lod > 0); }

    // A scale's taps and a bitmap's levels already made are worked out without its pixels.
    bool preparesFromPixels(const IRect& r) const override {
        int ox, oy;
        if (separable) return false;
        if (!bitmapOf(child.get(), &ox, &oy)) return true;
        const int n = levelsNeeded(intersect(r, bounds));
        return n > 0 && static_cast<const BitmapNode*>(child.get())->lacks(n);
    }

    void prepare(Ctx& ctx, const IRect& r) const override {
        int ox, oy;
        if (separable) {
            const IRect out = intersect(r, bounds);
            if (!out.empty()) ctx.keep(this, separableTaps(out, true));
            return;
        }
        if (bitmapOf(child.get(), &ox, &oy)) {
            if (const int n = levelsNeeded(intersect(r, bounds)); n > 0)
                static_cast<const BitmapNode*>(child.get())->pyramid(n, ctx.maxThreads);
            return;
        }
        const IRect out = intersect(r, bounds);
        const IRect src = sourceRoi(out);
        if (!drawnOnce(src, out)) return;
        auto p = std::make_shared<WarpSource>();
        p->rect = out;
        p->src = src;
        p->px.allocate(size_t(src.area()) * 4);
        renderInto(ctx, child.get(), src, p->px.data());
        // Every level a tile could ask for: the whole pyramid costs a third of its base.
        const Grid base{p->px.data(), qsizetype(src.w) * 4, src.w, src.h};
        growPyramid<kFloat, float>(p->pyramid, base, shrinks() ? kMaxLevels - 1 : 0, ctx.maxThreads);
        ctx.keep(this, p);
    }

    void render(const Ctx& ctx, const IRect& r, float* dst, int stride) const override {
        if (shift) {
            child->render(ctx, {r.x - sx, r.y - sy, r.w, r.h}, dst, stride);
            return;
        }
        zeroOutside(r, bounds, dst, stride);
        const IRect in = intersect(r, bounds);
        if (in.empty()) return;
        float* out = rowPtr(dst, stride, in.y - r.y) + 4 * (in.x - r.x);
        int ox, oy;
        if (const Bitmap* b = bitmapOf(child.get(), &ox, &oy)) {
            const auto* bn = static_cast<const BitmapNode*>(child.get());
            const Grid g = bn->grid();
            if (separable) {
                const std::shared_ptr<const SeparableTaps> taps = tapsFor(ctx, in);
                if (b->bgra)
                    drawSeparable<kBGRA8>(g, ox, oy, *taps, in, out, stride);
                else
                    drawSeparable<kRGBA8>(g, ox, oy, *taps, in, out, stride);
                return;
            }

            const int need = shrinks() ? levelsNeeded(in) : 0;
            const Levels levels = need > 0 ? bn->pyramid(need, 1) : Levels{&g, 1};
            if (b->bgra)
                draw<kBGRA8>(levels, ox, oy, in, out, stride);
            else
                draw<kRGBA8>(levels, ox, oy, in, out, stride);
            return;
        }
        if (const Prepared* p = ctx.find(this); !separable && p && p->rect.contains(in)) {
            const auto* once = static_cast<const WarpSource*>(p);
            draw<kFloat>(once->pyramid.view(), once->src.x, once->src.y, in, out, stride);
            return;
        }
        const IRect src = sourceRoi(in);
        if (src.empty()) {
            zeroRect(out, stride, in.w, in.h);
            return;
        }
        Scratch tmp(size_t(src.area()) * 4);
        child->render(ctx, src, tmp.data(), src.w * 4);
        const Grid base{tmp.data(), qsizetype(src.w) * 4, src.w, src.h};
        if (separable) {
            drawSeparable<kFloat>(base, src.x, src.y, *tapsFor(ctx, in), in, out, stride);
            return;
        }
        // A little pyramid of just this tile's source, deep enough for the strongest shrink here.
        Pyramid<float> pyr;
        growPyramid<kFloat, float>(pyr, base, shrinks() ? levelsNeeded(in) : 0, 1);
        draw<kFloat>(pyr.view(), src.x, src.y, in, out, stride);
    }

    static void makeTaps(Taps& t, int count, double start, double step, int size) {
        makeTentTaps(t, count, start, step, size);
    }

    // The taps of rectangle r: along the source's columns and rows, or after a quarter turn along its rows
    // and columns. A bitmap's grid units, or the child's bounds' for any other input. A render's own
    // (planned) taps are shared with later renders; a tile's are not, lest tiles push them out.
    std::shared_ptr<SeparableTaps> separableTaps(const IRect& r, bool shared = false) const {
        auto t = std::make_shared<SeparableTaps>();
        t->rect = r;
        const TapsCache::Key key = tapsKey(r, t->ox, t->oy);
        const int gw = key.gw, gh = key.gh;
        if (shared)
            if (std::shared_ptr<SeparableTaps> kept = tapsCache().find(key)) return kept;
        Taps cols;
        if (swapped) {
            makeTaps(cols, r.w, h[3] * (r.x + 0.5) + h[5] - t->oy, h[3], gh);
            makeTaps(t->rows, r.h, h[1] * (r.y + 0.5) + h[2] - t->ox, h[1], gw);
        } else {
            makeTaps(cols, r.w, h[0] * (r.x + 0.5) + h[2] - t->ox, h[0], gw);
            makeTaps(t->rows, r.h, h[4] * (r.y + 0.5) + h[5] - t->oy, h[4], gh);
        }
        t->cols = groupTaps(cols.idx.data(), cols.w.data(), cols.n, r.w);
        if (shared) tapsCache().keep(key, t);
        return t;
    }

    // Everything the taps of rectangle r are worked out from; (ox, oy) is where the grid's pixel 0 lies.
    TapsCache::Key tapsKey(const IRect& r, int& ox, int& oy) const {
        int gw, gh;
        if (const Bitmap* b = bitmapOf(child.get(), &ox, &oy)) {
            gw = b->width, gh = b->height;
        } else {
            const IRect& cb = child->bounds;
            ox = cb.x, oy = cb.y, gw = cb.w, gh = cb.h;
        }
        return {{h[0], h[1], h[2], h[3], h[4], h[5]}, r, ox, oy, gw, gh, swapped};
    }

    // This render's taps when planned or kept for rectangle in, else worked out for it alone.
    std::shared_ptr<const SeparableTaps> tapsFor(const Ctx& ctx, const IRect& in) const {
        if (const auto it = ctx.prepared.find(this);
            it != ctx.prepared.end() && it->second && it->second->rect.contains(in))
            return std::static_pointer_cast<const SeparableTaps>(it->second);
        if (keptTaps && keptTaps->rect.contains(in)) return keptTaps;
        return separableTaps(in);
    }

    // Draws rectangle in from grid g, whose pixel (0, 0) lies at the source's (gx, gy).
    template <int K>
    void drawSeparable(const Grid& g, int gx, int gy, const SeparableTaps& t, const IRect& in, float* out,
                       int stride) const {
        // Columns of the taps' grid and of g (along the source's rows after a quarter turn).
        const int shiftCols = swapped ? gy - t.oy : gx - t.ox, shiftRows = swapped ? gx - t.ox : gy - t.oy;
        const int colsSize = swapped ? g.h : g.w;
        const int first = in.x - t.rect.x;
        int lo = INT_MAX, hi = INT_MIN;
        for (int gi = first / 4; gi <= (first + in.w - 1) / 4; ++gi)
            lo = std::min(lo, t.cols.start[size_t(gi)]),
            hi = std::max(hi, t.cols.start[size_t(gi)] + t.cols.window);
        const int span = hi - lo;
        // Of the span, the columns g holds; the rest only ever takes weight 0.
        const int c0 = std::clamp(shiftCols - lo, 0, span),
                  c1 = std::clamp(shiftCols + colsSize - lo, c0, span);
        Scratch line(size_t(span) * 4);
        float* acc = line.data();
        std::memset(acc, 0, sizeof(float) * 4 * size_t(c0));
        std::memset(acc + 4 * c1, 0, sizeof(float) * 4 * size_t(span - c1));
        const int n = t.rows.n;
        using Sample = std::conditional_t<K == kFloat, float, uint8_t>;
        std::vector<const Sample*> rows(static_cast<size_t>(n));
        std::vector<int> at(static_cast<size_t>(n));
        std::vector<float> weights(static_cast<size_t>(n));
        // Bytes are scaled to 0..1 by the weights.
        const float unit = K == kFloat ? 1.0f : 1.0f / 255.0f;
        for (int y = 0; y < in.h; ++y) {
            float* o = rowPtr(out, stride, y);
            const int ry = in.y - t.rect.y + y;
            const float* wy = t.rows.w.data() + size_t(ry) * n;
            const int* jy = t.rows.idx.data() + size_t(ry) * n;
            int taps = 0;
            for (int k = 0; k < n; ++k)
                if (wy[k] != 0) at[size_t(taps)] = jy[k] - shiftRows, weights[size_t(taps++)] = wy[k] * unit;
            if (taps == 0) {
                std::memset(o, 0, sizeof(float) * 4 * size_t(in.w));
                continue;
            }
            if (swapped && K != kFloat) {
                // Across the source columns of this output row, for each source row the tile reads: a
                // few neighbouring pixels of every row.
                weightedColumns(static_cast<const uint8_t*>(g.row0) + qsizetype(lo + c0 - shiftCols) * g.stride,
                                g.stride, at.data(), weights.data(), taps, c1 - c0, acc + 4 * c0);
            } else if (swapped) {
                for (int c = c0; c < c1; ++c) {
                    v4 sum = splat(0);
                    for (int k = 0; k < taps; ++k)
                        sum += tap<K>(g.row0, g.stride, at[size_t(k)], lo + c - shiftCols) *
                               splat(weights[size_t(k)]);
                    storeF(acc + 4 * c, sum);
                }
            } else {
                // Down the columns this tile reads.
                for (int k = 0; k < taps; ++k)
                    rows[size_t(k)] = static_cast<const Sample*>(g.row0) +
                                      qsizetype(at[size_t(k)]) * g.stride +
                                      qsizetype(lo + c0 - shiftCols) * 4;
                weightedRows(rows.data(), weights.data(), taps, 4 * (c1 - c0), acc + 4 * c0);
            }
            // Along the row.
            resampleRow(acc, lo, t.cols, first, in.w, K == kBGRA8, o);
        }
    }

    // Where the outline quad (y-up, any order around) reaches within rows [y0, y1]: the x range, or lo > hi.
    static void spanOf(const QPointF quad[4], double y0, double y1, double& lo, double& hi) {
        lo = 1e300, hi = -1e300;
        for (int k = 0; k < 4; ++k) {
            const QPointF a = quad[k], b = quad[(k + 1) % 4];
            // The edge clipped to the band: its x range there.
            const double ya = a.y(), yb = b.y();
            const double top = std::max(ya, yb), bottom = std::min(ya, yb);
            if (top < y0 || bottom > y1) continue;
            if (ya == yb) {
                lo = std::min({lo, a.x(), b.x()}), hi = std::max({hi, a.x(), b.x()});
                continue;
            }
            const double ta = std::clamp((y0 - ya) / (yb - ya), 0.0, 1.0);
            const double tb = std::clamp((y1 - ya) / (yb - ya), 0.0, 1.0);
            const double xa = a.x() + ta * (b.x() - a.x()), xb = a.x() + tb * (b.x() - a.x());
            lo = std::min({lo, xa, xb}), hi = std::max({hi, xa, xb});
        }
    }

    template <int K>
    void draw(const Levels& levels, int ox, int oy, const IRect& in, float* out, int stride) const {
        const Grid& g0 = levels.g[0];
        const float W = float(g0.w), H = float(g0.h);
        // Where the source's outline reaches each row: pixels beyond it are skipped.
        QPointF quad[4];
        bool clip = !exact;
        {
            const QPointF src[4] = {{double(ox), double(oy)},
                                    {double(ox) + W, double(oy)},
                                    {double(ox) + W, double(oy) + H},
                                    {double(ox), double(oy) + H}};
            for (int k = 0; k < 4; ++k) {
                const double w = forward.m13() * src[k].x() + forward.m23() * src[k].y() + forward.m33();
                if (w <= 1e-9) clip = false;
                quad[k] = forward.map(src[k]);
            }
        }
        WarpLevels simd;
        const bool reach = !exact && reachable<K>(levels, simd);
        for (int y = 0; y < in.h; ++y) {
            float* o = rowPtr(out, stride, y);
            const double cy = in.y + y + 0.5;
            const double cx = in.x + 0.5;
            double u0, v0, w0;
            map(cx, cy, u0, v0, w0);
            if (exact) {
                // Centres map onto centres: take pixels as they are.
                for (int i = 0; i < in.w; ++i) {
                    const double u = u0 + h[0] * i - ox, v = v0 + h[3] * i - oy;
                    loadChecked<K>(g0, int(std::floor(u)), int(std::floor(v)), o + 4 * i);
                }
                continue;
            }
            int i0 = 0, i1 = in.w;
            if (clip) {
                // The outline anywhere near the row, not only on its centre line: an edge's anti-aliased
                // fringe reaches half a pixel past it, far along the row where the edge runs nearly level.
                double lo, hi;
                spanOf(quad, cy - 1.5, cy + 1.5, lo, hi);
                if (lo > hi) {
                    i0 = i1 = 0;
                } else {
                    i0 = int(std::clamp(std::floor(lo - 2.0 - cx), 0.0, double(in.w)));
                    i1 = int(std::clamp(std::ceil(hi + 2.0 - cx), double(i0), double(in.w)));
                }
                std::memset(o, 0, sizeof(float) * 4 * size_t(i0));
                std::memset(o + 4 * i1, 0, sizeof(float) * 4 * size_t(in.w - i1));
            }
            if (reach) {
                if (projective && i1 > i0) prefetchRow<K>(levels, ox, oy, cx + i0, cx + i1, cy + kAhead);
                const WarpRow job = rowJob<K>(g0, ox, oy, cx + i0, cy);
                if (!projective && affineTaps.lod <= 0 && affineTaps.n == 1) {
                    // One bilinear tap a pixel everywhere.
                    warpRow(job, i1 - i0, o + 4 * i0);
                } else {
                    footprintRow(job, simd, i1 - i0, o + 4 * i0);
                }
                continue;
            }
            if (!projective) {
                const Footprint& f = affineTaps;
                const float du = float(h[0]), dv = float(h[3]);
                const float bu = float(u0 - ox), bv = float(v0 - oy);
                for (int i = i0; i < i1; ++i) {
                    const float u = bu + du * float(i), v = bv + dv * float(i);
                    const float cov = coverage(u, W, invGu) * coverage(v, H, invGv);
                    if (cov <= 0) {
                        storeF(o + 4 * i, splat(0));
                        continue;
                    }
                    const v4 c = f.lod <= 0 && f.n == 1 ? bilinear<K>(g0, u, v) : sample<K>(levels, u, v, f);
                    storeF(o + 4 * i, c * splat(cov));
                }
                continue;
            }
            for (int i = i0; i < i1; ++i)
                projectivePixel<K>(levels, ox, oy, cx + i, cy, o + 4 * i);
        }
    }

    // Output rows ahead whose source rows are asked of memory before they are read.
    static constexpr int kAhead = 2;

    // Asks memory for the level-0 pixels the output row from (x0, y) to (x1, y) samples: a steep face reads
    // new source rows on every output row, and much of its time went to waiting for them.
    template <int K>
    void prefetchRow(const Levels& levels, int ox, int oy, double x0, double x1, double y) const {
        double u0, v0, w0, u1, v1, w1;
        map(x0, y, u0, v0, w0);
        map(x1, y, u1, v1, w1);
        float ux, uy, vx, vy;
        if (w0 <= 1e-9 || w1 <= 1e-9 || !derivative(0.5 * (x0 + x1), y, ux, uy, vx, vy)) return;
        // The levels the row's middle reads: the one its footprint picks (by its short axis when the taps
        // spread along the long one) and the next.
        const float s = longAxis(ux, uy, vx, vy);
        const float lod = footprintOf(ux, uy, vx, vy).lod;
        const int first = std::clamp(int(lod), 0, levels.n - 1);
        const int last = lod > float(first) ? std::min(first + 1, levels.n - 1) : first;
        u0 /= w0, v0 /= w0, u1 /= w1, v1 /= w1;
        for (int l = first; l <= last; ++l) {
            const Grid& g = levels.g[l];
            const double k = 1.0 / double(1 << l);
            // The taps reach half the footprint's long axis from the centre line.
            const double pad = 1.0 + 0.5 * std::min(16.0, s * k);
            const int c0 = int(std::clamp(std::floor((std::min(u0, u1) - ox) * k - pad), 0.0, double(g.w - 1)));
            const int c1 = int(std::clamp(std::ceil((std::max(u0, u1) - ox) * k + pad), 0.0, double(g.w - 1)));
            const int r0 = int(std::clamp(std::floor((std::min(v0, v1) - oy) * k - pad), 0.0, double(g.h - 1)));
            const int r1 = int(std::clamp(std::ceil((std::max(v0, v1) - oy) * k + pad), 0.0, double(g.h - 1)));
            if (r1 - r0 > 32 || c1 - c0 > 4096) return; // a row near the horizon: too much to ask ahead
            const qsizetype px = K == kFloat ? 16 : 4, rowBytes = g.stride * (K == kFloat ? 4 : 1);
            for (int r = r0; r <= r1; ++r) {
                const char* row = static_cast<const char*>(g.row0) + qsizetype(r) * rowBytes;
                for (qsizetype b = c0 * px; b <= c1 * px; b += 64)
                    __builtin_prefetch(row + b);
            }
        }
    }

    // Whether every tap of a grid lies within 32-bit offsets of its row 0, as the SIMD gathers read them.
    template <int K> static bool offsetsFit(const Grid& g, qint64 from = 0) {
        const qint64 bytes = K == kFloat ? 4 : 1;
        return (std::abs(from) + std::abs(qint64(g.stride)) * (g.h + 1) + qint64(g.w + 1) * 4) * bytes <
               (qint64(1) << 31);
    }

    // The levels as the SIMD sampler reads them; false when a gather could not reach them all.
    template <int K> static bool reachable(const Levels& levels, WarpLevels& out) {
        const Grid& g0 = levels.g[0];
        if (g0.w < 2 || g0.h < 2 || !offsetsFit<K>(g0)) return false;
        const qint64 size = K == kFloat ? 4 : 1;
        out.level0 = g0.row0;
        out.rest = levels.n > 1 ? levels.g[1].row0 : nullptr;
        out.n = levels.n;
        for (int l = 0; l < levels.n; ++l) {
            const Grid& g = levels.g[l];
            const qint64 from =
                l == 0 ? 0 : (static_cast<const char*>(g.row0) - static_cast<const char*>(out.rest)) / size;
            if (!offsetsFit<K>(g, from)) return false;
            out.offset[l] = int32_t(from);
            out.stride[l] = int32_t(g.stride);
            out.w[l] = g.w, out.h[l] = g.h;
        }
        return true;
    }

    // The SIMD form of a row starting at output point (x, y), in the grid's units (its corner at ox, oy).
    template <int K> WarpRow rowJob(const Grid& g, int ox, int oy, double x, double y) const {
        WarpRow r;
        r.row0 = g.row0;
        r.stride = g.stride;
        r.w = g.w, r.h = g.h;
        r.kind = GridKind(K);
        double u, v, w;
        map(x, y, u, v, w);
        const double dw = projective ? h[6] : 0.0, hw = projective ? h[7] : 0.0;
        r.nu = u - ox * w, r.nv = v - oy * w, r.nw = w;
        r.du = h[0] - ox * dw, r.dv = h[3] - oy * dw, r.dw = dw;
        r.hu = h[1] - ox * hw, r.hv = h[4] - oy * hw, r.hw = hw;
        return r;
    }

    // One pixel of a projective warp, centre (x, y), sampled through the footprint it covers.
    template <int K>
    void projectivePixel(const Levels& levels, int ox, int oy, double x, double y, float* o) const {
        const Grid& g0 = levels.g[0];
        const float W = float(g0.w), H = float(g0.h);
        double nu, nv, nw;
        map(x, y, nu, nv, nw);
        if (nw <= 1e-9) {
            storeF(o, splat(0));
            return;
        }
        const double iw = 1.0 / nw;
        const double u = nu * iw, v = nv * iw;
        const float lu = float(u - ox), lv = float(v - oy);
        // Derivatives of the projection at this pixel: edge coverage and the footprint.
        const float fiw = float(iw);
        const float ux = (float(h[0]) - float(u) * float(h[6])) * fiw;
        const float vx = (float(h[3]) - float(v) * float(h[6])) * fiw;
        const float uy = (float(h[1]) - float(u) * float(h[7])) * fiw;
        const float vy = (float(h[4]) - float(v) * float(h[7])) * fiw;
        const float gu2 = ux * ux + uy * uy, gv2 = vx * vx + vy * vy;
        // Coverage is 1 once the pixel lies half its size inside every edge; only edge pixels pay.
        const float du = std::min(lu, W - lu), dv = std::min(lv, H - lv);
        float cov = 1.0f;
        if (du <= 0 || dv <= 0 || du * du < 0.25f * gu2 || dv * dv < 0.25f * gv2)
            cov = coverage(lu, W, 1.0f / std::sqrt(std::max(gu2, 1e-24f))) *
                  coverage(lv, H, 1.0f / std::sqrt(std::max(gv2, 1e-24f)));
        if (!(cov > 0)) {
            storeF(o, splat(0));
            return;
        }
        // Most of a gentle perspective needs one bilinear tap: the footprint test first.
        const float big = std::max(gu2, gv2) + std::abs(ux * vx + uy * vy);
        const v4 c = big <= kBilinearFootprint2 ? bilinear<K>(g0, lu, lv)
                                                : sample<K>(levels, lu, lv, footprintOf(ux, uy, vx, vy));
        storeF(o, c * splat(cov));
    }
};

} // namespace

// A warp of a warp samples the source once, through the product of both.
NodePtr warp(NodePtr child, const QTransform& t) {
    if (const auto* w = dynamic_cast<const WarpNode*>(child.get())) {
        const QTransform both = w->forward * t;
        if (both.isInvertible()) return std::make_shared<WarpNode>(w->child, both);
    }
    return std::make_shared<WarpNode>(std::move(child), t);
}

NodePtr makeTransform(NodePtr child, const QTransform& t) {
    // A whole-pixel move of a bitmap is the same bitmap placed elsewhere.
    auto whole = [](double v) { return std::abs(v - std::round(v)) < 1e-9; };
    int ox, oy;
    if (t.type() <= QTransform::TxTranslate && whole(t.dx()) && whole(t.dy()))
        if (const Bitmap* b = bitmapOf(child.get(), &ox, &oy))
            return makeBitmap(*b, ox + int(std::lround(t.dx())), oy + int(std::lround(t.dy())));
    return warp(std::move(child), t);
}

NodePtr makePerspective(NodePtr child, const QRectF& s, const QPointF quad[4]) {
    // Source corners in the order of the quad: top left, top right, bottom right, bottom left (y up).
    QPolygonF from, to;
    from << QPointF(s.left(), s.bottom()) << QPointF(s.right(), s.bottom()) << QPointF(s.right(), s.top())
         << QPointF(s.left(), s.top());
    to << quad[0] << quad[1] << quad[2] << quad[3];
    QTransform t;
    if (!QTransform::quadToQuad(from, to, t)) return nullptr;
    return warp(std::move(child), t);
}

} // namespace brisma::picture_detail
