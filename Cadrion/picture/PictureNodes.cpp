// The recipe nodes: sources, crop and clamp, compositing and colour filters. Every node fills the rectangle
// it is asked for, row by row, touching only the pixels its extent can reach.
#include "Cadrion/picture/PictureBitmapNode.h"
#include "Cadrion/picture/PictureKernels.h"
#include "Cadrion/picture/PictureNode.h"
#include "Cadrion/picture/PixelMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace brisma::picture_detail {

namespace {

// ---- solid colour and gradient ----

struct SolidNode final : Node {
    std::array<float, 4> c;
    explicit SolidNode(const std::array<float, 4>& col) : c(col) {
        // Only a colour with some channel above zero reaches everywhere. Otherwise the extent is
        // empty, so compositing can treat the node as blank and skip it. Colour with zero alpha
        // still counts, because source-over adds it to what lies below.
        extent = c[3] > 0 || c[0] > 0 || c[1] > 0 || c[2] > 0 ? Picture::infiniteExtent() : QRectF();
        finish();
        rowsRepeat = true;
    }
    void render(const Ctx&, const IRect& r, float* dst, int stride) const override {
        for (int y = 0; y < r.h; ++y) {
            float* o = rowPtr(dst, stride, y);
            const v4 v{c[0], c[1], c[2], c[3]};
            for (int i = 0; i < r.w; ++i)
                storeF(o + 4 * i, v);
        }
    }
};

struct GradientNode final : Node {
    // inv is 1 over the squared length of (dx, dy), or 0 as the mark of a gradient whose two
    // points coincide. The constructor and render both test it against 0.
    double px, py, dx, dy, inv;
    std::array<float, 4> c0, c1;
    GradientNode(QPointF p0, const std::array<float, 4>& a, QPointF p1, const std::array<float, 4>& b)
        : px(p0.x()), py(p0.y()), dx(p1.x() - p0.x()), dy(p1.y() - p0.y()), c0(a), c1(b) {
        const double len2 = dx * dx + dy * dy;
        // With p0 = (0, 0) and p1 = (10, 0), len2 is 100 and inv 0.01, so t grows by 0.1 a pixel:
        // pixel 0, sampled at its centre, gets 0.05 and pixel 9 gets 0.95.
        inv = len2 > 1e-12 ? 1.0 / len2 : 0.0;
        extent = Picture::infiniteExtent();
        finish();
        // With dy zero the term cy * dy drops out of t, and with inv zero t is fixed at 1. Either
        // way t does not depend on y, so one row can stand for the others.
        rowsRepeat = dy == 0 || inv == 0;
    }
    void render(const Ctx&, const IRect& r, float* dst, int stride) const override {
        float d[4];
        for (int k = 0; k < 4; ++k)
            d[k] = c1[k] - c0[k];
        const float stepX = float(dx * inv);
        for (int y = 0; y < r.h; ++y) {
            float* o = rowPtr(dst, stride, y);
            const double cy = r.y + y + 0.5 - py;
            // The pixel centre projected onto the line from p0 to p1, in double because r.x and
            // r.y may be large. Each pixel then adds i steps to this start rather than one step to
            // its neighbour, so rounding does not build up along the row.
            const double t0 = ((r.x + 0.5 - px) * dx + cy * dy) * inv;
            for (int i = 0; i < r.w; ++i) {
                // Degenerate gradient (both points equal): the far colour everywhere.
                float t = inv == 0 ? 1.0f : std::clamp(float(t0) + stepX * float(i), 0.0f, 1.0f);
                // The ends are premultiplied and so is the blend, alpha being treated like the
                // colour channels.
                for (int k = 0; k < 4; ++k)
                    o[4 * i + k] = c0[k] + d[k] * t;
            }
        }
    }
};

// ---- crop and clamp ----

struct CropNode final : Node {
    NodePtr child;
    CropNode(NodePtr c, const QRectF& rect) : child(std::move(c)) {
        extent = child->extent.intersected(rect);
        // An infinite child sets no limit, so the rectangle alone is the extent.
        if (Picture::isInfinite(child->extent)) extent = rect.normalized();
        // A pixel is kept or dropped whole by its centre, with no partial coverage at the edge: a
        // left edge at 2.4 keeps pixel 2 (centre 2.5), one at 2.6 drops it. Bounds are set here
        // directly, in place of finish().
        bounds = intersect(centreBounds(rect.normalized()), child->bounds);
        // Keeps the two in step: a crop with an empty extent must not draw pixels.
        if (extent.isEmpty()) bounds = {};
        hasBarrier = child->hasBarrier;
    }
    void childRois(const IRect& r, std::vector<std::pair<const Node*, IRect>>& out) const override {
        out.push_back({child.get(), intersect(r, bounds)});
    }
    void render(const Ctx& ctx, const IRect& r, float* dst, int stride) const override {
        zeroOutside(r, bounds, dst, stride);
        const IRect in = intersect(r, bounds);
        if (in.empty()) return;
        // The child draws straight into the caller's buffer: the pointer moves to pixel (in.x,
        // in.y) and the stride stays the caller's, so no copy is made.
        child->render(ctx, in, rowPtr(dst, stride, in.y - r.y) + 4 * (in.x - r.x), stride);
    }
    bool storeBytes(const IRect& r, const ByteRows& out) const override {
        const IRect in = intersect(r, bounds);
        // The margin is cleared first. If the child then cannot store bytes, false tells the
        // caller to disregard what was written. An empty overlap is a success, the zeros being the
        // whole answer.
        zeroBytesOutside(r, in, out);
        return in.empty() || storeBytesOf(child.get(), in, out.within(r, in));
    }
    IRect costlyPart() const override { return intersect(costlyPartOf(child.get()), bounds); }
    bool blankIn(const IRect& r) const override {
        // The child is asked about the cropped part only, since it may well draw in r outside the
        // crop.
        const IRect in = intersect(r, bounds);
        return in.empty() || child->blankIn(in);
    }
};

struct ClampNode final : Node {
    NodePtr child;
    explicit ClampNode(NodePtr c) : child(std::move(c)) {
        // Only a finite child with pixels has edges to repeat. An empty or infinite one passes
        // through with its own extent and bounds, and render makes the same distinction.
        if (!child->bounds.empty() && !Picture::isInfinite(child->extent)) {
            extent = Picture::infiniteExtent();
            bounds = {-kBig, -kBig, 2 * kBig, 2 * kBig};
        } else {
            extent = child->extent;
            bounds = child->bounds;
        }
        hasBarrier = child->hasBarrier;
    }
    // The child pixels that drawing r reads: both ends of r moved to the nearest pixel inside the
    // child's bounds. With child columns 0..9, a request for columns -3..1 needs 0..1, and one for
    // 12..16 needs column 9 alone. For non-empty r and bounds the result has at least one pixel.
    IRect need(const IRect& r) const {
        const IRect& b = child->bounds;
        if (b.empty() || r.empty()) return {};
        const int x0 = std::clamp(r.x, b.x, b.right() - 1),
                  x1 = std::clamp(r.right() - 1, b.x, b.right() - 1);
        const int y0 = std::clamp(r.y, b.y, b.top() - 1), y1 = std::clamp(r.top() - 1, b.y, b.top() - 1);
        return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
    }
    void childRois(const IRect& r, std::vector<std::pair<const Node*, IRect>>& out) const override {
        out.push_back({child.get(), need(r)});
    }
    void render(const Ctx& ctx, const IRect& r, float* dst, int stride) const override {
        if (Picture::isInfinite(child->extent) || child->bounds.empty()) {
            child->render(ctx, r, dst, stride);
            return;
        }
        // When r overlaps the child no scratch is needed: the overlap is drawn where it belongs
        // and serves as the source for the rest.
        if (const IRect in = intersect(r, child->bounds); !in.empty()) {
            // The part inside drawn in place, then its edge columns and rows repeated outwards.
            child->render(ctx, in, rowPtr(dst, stride, in.y - r.y) + 4 * (in.x - r.x), stride);
            const int left = in.x - r.x, right = in.right() - r.x;
            // Columns come before rows: the drawn rows must reach the full width of r before they
            // are copied up and down, or the corners would be left unset.
            for (int y = in.y - r.y; y < in.top() - r.y; ++y) {
                float* o = rowPtr(dst, stride, y);
                for (int i = 0; i < left; ++i)
                    std::memcpy(o + 4 * i, o + 4 * left, 16);
                for (int i = right; i < r.w; ++i)
                    std::memcpy(o + 4 * i, o + 4 * (right - 1), 16);
            }
            for (int y = 0; y < r.h; ++y) {
                // Rows outside the drawn part take its nearest row. If rows 2..5 of 8 were drawn,
                // rows 0 and 1 copy row 2, and rows 6 and 7 copy row 5. A drawn row maps to
                // itself, so no source row is overwritten.
                const int from = std::clamp(y, in.y - r.y, in.top() - r.y - 1);
                if (from != y)
                    std::memcpy(rowPtr(dst, stride, y), rowPtr(dst, stride, from), sizeof(float) * 4 * size_t(r.w));
            }
            return;
        }
        // Here r misses the child's bounds, so what it needs is a strip one pixel thick along an
        // edge, or a single corner pixel. It is drawn aside and spread over r.
        const IRect n = need(r);
        Scratch tmp(size_t(n.area()) * 4);
        child->render(ctx, n, tmp.data(), n.w * 4);
        // Each output row is split in three: left columns repeating the first source pixel, mid
        // columns copied one to one, the rest repeating the last. With child columns 0..9 and r
        // covering columns -3..1 above it, left is 3, mid is 2 and nothing remains on the right.
        const int left = std::clamp(n.x - r.x, 0, r.w); // columns copying the first source column
        const int mid = std::clamp(n.right() - std::max(r.x, n.x), 0, r.w - left);
        for (int y = 0; y < r.h; ++y) {
            const int sy = std::clamp(r.y + y, n.y, n.top() - 1) - n.y;
            const float* s = tmp.data() + qsizetype(sy) * n.w * 4;
            float* o = rowPtr(dst, stride, y);
            for (int i = 0; i < left; ++i)
                std::memcpy(o + 4 * i, s, 16);
            const int sx0 = std::max(r.x, n.x) - n.x;
            std::memcpy(o + 4 * left, s + 4 * sx0, sizeof(float) * 4 * size_t(mid));
            const float* last = s + 4 * (n.w - 1);
            for (int i = left + mid; i < r.w; ++i)
                std::memcpy(o + 4 * i, last, 16);
        }
    }
};

// ---- compositing ----

struct OverNode final : Node {
    NodePtr fg, bg;
    OverNode(NodePtr f, NodePtr b) : fg(std::move(f)), bg(std::move(b)) {
        // Empty sides are sorted out first because QRectF::united() ignores only null rectangles:
        // one with no width but some height would still stretch the union.
        extent = fg->extent.isEmpty()   ? bg->extent
                 : bg->extent.isEmpty() ? fg->extent
                                        : fg->extent.united(bg->extent);
        // Set to the infinite extent itself, so that isInfinite() still holds for nodes that test
        // this one.
        if (Picture::isInfinite(fg->extent) || Picture::isInfinite(bg->extent))
            extent = Picture::infiniteExtent();
        bounds = unite(fg->bounds, bg->bounds);
        hasBarrier = fg->hasBarrier || bg->hasBarrier;
    }
    void childRois(const IRect& r, std::vector<std::pair<const Node*, IRect>>& out) const override {
        // Both sides are asked for their own part of r, even where an opaque foreground will hide
        // the background.
        out.push_back({fg.get(), intersect(r, fg->bounds)});
        out.push_back({bg.get(), intersect(r, bg->bounds)});
    }
    IRect costlyPart() const override { return unite(costlyPartOf(fg.get()), costlyPartOf(bg.get())); }
    bool blankIn(const IRect& r) const override {
        return intersect(r, bounds).empty() || (fg->blankIn(r) && bg->blankIn(r));
    }
    // Whether the two may draw no pixel of r both: each then draws its own pixels as they are.
    bool apartIn(const IRect& r) const { return intersect(intersect(fg->bounds, bg->bounds), r).empty(); }
    // Over what is transparent, a picture is itself: fg + 0 (1 - alpha) is fg to the bit.
    bool storeBytes(const IRect& r, const ByteRows& out) const override {
        if (fg->blankIn(r)) return storeBytesOf(bg.get(), r, out);
        if (bg->blankIn(r)) return storeBytesOf(fg.get(), r, out);
        if (apartIn(r)) {
            // Pictures side by side (a layer's parts around what a frame draws again).
            const IRect rf = intersect(r, fg->bounds);
            // The background goes first because it stores the whole of r, transparent pixels
            // included. In the other order it would wipe out the foreground. The foreground then
            // writes only its own box, where the background has nothing.
            return storeBytesOf(bg.get(), r, out) && storeBytesOf(fg.get(), rf, out.within(r, rf));
        }
        // bitmapOf sets the offsets only when it returns a bitmap, so they may be read only once
        // fb or bb is known to be non-null.
        int ox, oy, bx, by;
        const Bitmap* fb = bitmapOf(fg.get(), &ox, &oy);
        const Bitmap* bb = bitmapOf(bg.get(), &bx, &by);
        // The one-pass kernel takes a single byte order for both inputs and reads full rows of r.w
        // pixels, so the two must agree in order and each cover r. Otherwise the caller renders
        // through floats.
        if (!fb || !bb || fb->bgra != bb->bgra || !fg->bounds.contains(r) || !bg->bounds.contains(r))
            return false;
        float bias[4];
        for (int y = r.y; y < r.top(); ++y) {
            // The pattern is taken at the row's first pixel, r.x, since the kernel picks entry i &
            // 3 counting from there. Without dither bias stays unset and null is passed.
            if (out.dither) ditherPattern(r.x, y, bias);
            overToBytes(fb->row0 + qsizetype(y - oy) * fb->stride + qsizetype(r.x - ox) * 4,
                        bb->row0 + qsizetype(y - by) * bb->stride + qsizetype(r.x - bx) * 4, r.w, fb->bgra,
                        out.bgra, out.dither ? bias : nullptr, out.row(r, y));
        }
        return true;
    }
    void render(const Ctx& ctx, const IRect& r, float* dst, int stride) const override {
        const IRect rf = intersect(r, fg->bounds);
        int ox, oy, bx, by;
        const Bitmap* fb = bitmapOf(fg.get(), &ox, &oy);
        const Bitmap* bb = bitmapOf(bg.get(), &bx, &by);
        if (fb && bb && fb->bgra == bb->bgra && fg->bounds.contains(r) && bg->bounds.contains(r)) {
            // Two bitmaps covering the whole rectangle: one pass over both sets of bytes.
            for (int y = r.y; y < r.top(); ++y) {
                const uint8_t* f = fb->row0 + qsizetype(y - oy) * fb->stride + qsizetype(r.x - ox) * 4;
                const uint8_t* b = bb->row0 + qsizetype(y - by) * bb->stride + qsizetype(r.x - bx) * 4;
                overRow(f, b, r.w, fb->bgra, rowPtr(dst, stride, y - r.y));
            }
            return;
        }
        // The foreground fills the whole of r, transparent pixels included, so the background need
        // not be drawn or cleared first.
        if (bg->blankIn(r)) {
            // Nothing under the foreground here (a baked layer beside what it frames, a screen inside the
            // parts around it).
            fg->render(ctx, r, dst, stride);
            return;
        }
        // Drawing the background over all of r also clears what lies outside it. The foreground
        // must therefore come second, and may write in place since the two boxes share no pixel of
        // r.
        if (apartIn(r)) {
            // Side by side, the background transparent under the foreground: the foreground drawn in place.
            bg->render(ctx, r, dst, stride);
            if (!fg->blankIn(rf))
                fg->render(ctx, rf, rowPtr(dst, stride, rf.y - r.y) + 4 * (rf.x - r.x), stride);
            return;
        }
        // A bitmap foreground is left to the path further down, which reads its bytes directly.
        // The cast also limits this to a bare colour: a filtered colour is another node type and
        // takes the general path.
        if (const auto* solid = dynamic_cast<const SolidNode*>(bg.get());
            solid && !fb && !rf.empty() && !fg->blankIn(rf)) {
            // Over one colour (the bars around a fitted recording): the colour drawn around the picture
            // only, the picture drawn in place and the colour put under it, instead of drawn aside and laid
            // over a tile of the colour. The same pixels, to the bit.
            const IRect around[4] = {{r.x, r.y, r.w, rf.y - r.y},
                                     {r.x, rf.top(), r.w, r.top() - rf.top()},
                                     {r.x, rf.y, rf.x - r.x, rf.h},
                                     {rf.right(), rf.y, r.right() - rf.right(), rf.h}};
            // The strips lie below, above, left and right of rf, the side ones spanning only rf's
            // rows, so each pixel is drawn once. For a 10 x 10 r and a 5 x 4 rf at (2, 3) they
            // hold 30, 30, 8 and 12 pixels, which with rf's 20 makes 100. Where rf touches an edge
            // of r the strip is empty.
            for (const IRect& part : around)
                if (!part.empty())
                    solid->render(ctx, part, rowPtr(dst, stride, part.y - r.y) + 4 * (part.x - r.x), stride);
            float* inside = rowPtr(dst, stride, rf.y - r.y) + 4 * (rf.x - r.x);
            fg->render(ctx, rf, inside, stride);
            for (int y = 0; y < rf.h; ++y)
                overColourRow(rowPtr(inside, stride, y), rf.w, solid->c);
            return;
        }
        // The general case: the background is laid down over all of r, then the foreground is
        // composited within its own box, where it can change something.
        bg->render(ctx, r, dst, stride);
        if (rf.empty() || fg->blankIn(rf)) return;
        if (const Bitmap* b = fb) {
            // Straight from the foreground's bytes: no float copy of it.
            for (int y = rf.y; y < rf.top(); ++y) {
                const uint8_t* s = b->row0 + qsizetype(y - oy) * b->stride + qsizetype(rf.x - ox) * 4;
                float* o = rowPtr(dst, stride, y - r.y) + 4 * (rf.x - r.x);
                overRow(s, rf.w, b->bgra, o);
            }
            return;
        }
        // The foreground needs a buffer of its own because render overwrites its target. Drawn in
        // place, it would destroy the background it has to be laid over.
        Scratch tmp(size_t(rf.area()) * 4);
        fg->render(ctx, rf, tmp.data(), rf.w * 4);
        for (int y = 0; y < rf.h; ++y) {
            const float* s = tmp.data() + qsizetype(y) * rf.w * 4;
            float* o = rowPtr(dst, stride, rf.y - r.y + y) + 4 * (rf.x - r.x);
            overRow(s, rf.w, o);
        }
    }
};

// Fades from background to input by the mask's weight. Where the mask is transparent the weight is
// 0 and the background stays as it is, so the input matters only inside the mask's bounds.
struct BlendNode final : Node {
    NodePtr input, background, mask;
    bool alphaMask;
    BlendNode(NodePtr i, NodePtr b, NodePtr m, bool alpha)
        : input(std::move(i)), background(std::move(b)), mask(std::move(m)), alphaMask(alpha) {
        const IRect inB = intersect(input->bounds, mask->bounds);
        bounds = unite(inB, background->bounds);
        QRectF ie = input->extent.intersected(mask->extent);
        // An infinite side puts no limit on the overlap, so the other side's extent is taken. If
        // both are infinite, ie ends up infinite too.
        if (Picture::isInfinite(input->extent)) ie = mask->extent;
        if (Picture::isInfinite(mask->extent)) ie = input->extent;
        if (ie.isEmpty())
            extent = background->extent;
        else if (background->extent.isEmpty())
            extent = ie;
        else
            extent = ie.united(background->extent);
        if (Picture::isInfinite(ie) || Picture::isInfinite(background->extent))
            extent = Picture::infiniteExtent();
        hasBarrier = input->hasBarrier || background->hasBarrier || mask->hasBarrier;
    }
    void childRois(const IRect& r, std::vector<std::pair<const Node*, IRect>>& out) const override {
        const IRect rm = intersect(r, mask->bounds);
        out.push_back({background.get(), intersect(r, background->bounds)});
        out.push_back({mask.get(), rm});
        // The input is asked only for what lies under the mask, so barriers and bakes below it are
        // not planned for pixels the mask hides.
        out.push_back({input.get(), intersect(rm, input->bounds)});
    }
    // Input, background and mask all bitmaps covering r: one pass over their bytes, nothing drawn first.
    bool renderBytes(const IRect& r, float* dst, int stride) const {
        int fx, fy, bx, by, mx, my;
        const Bitmap* fb = bitmapOf(input.get(), &fx, &fy);
        const Bitmap* bb = bitmapOf(background.get(), &bx, &by);
        const Bitmap* mb = bitmapOf(mask.get(), &mx, &my);
        // Unlike the source-over pass, the three bitmaps may differ in byte order, as BlendOrder
        // carries a flag for each. All three must cover r, because the kernel reads full rows from
        // each.
        if (!fb || !bb || !mb || !input->bounds.contains(r) || !background->bounds.contains(r) ||
            !mask->bounds.contains(r))
            return false;
        const BlendOrder order{fb->bgra, bb->bgra, mb->bgra, alphaMask};
        auto at = [&](const Bitmap* b, int ox, int oy, int y) {
            return b->row0 + qsizetype(y - oy) * b->stride + qsizetype(r.x - ox) * 4;
        };
        for (int y = r.y; y < r.top(); ++y)
            blendRow(at(fb, fx, fy, y), at(bb, bx, by, y), at(mb, mx, my, y), r.w, order,
                     rowPtr(dst, stride, y - r.y));
        return true;
    }
    void render(const Ctx& ctx, const IRect& r, float* dst, int stride) const override {
        if (renderBytes(r, dst, stride)) return;
        // The background is drawn over all of r first. The blend then reads it back from dst and
        // changes only the pixels under the mask.
        background->render(ctx, r, dst, stride);
        const IRect rm = intersect(r, mask->bounds);
        if (rm.empty()) return;
        // An input or mask whose rows are all the same (a colour, a fold's column greys) is drawn for one
        // row, read for every row.
        const bool inputRow = input->rowsRepeat;
        // Only rowsRepeat will do for the input, not rowsRepeatInBounds: rm is cut to the mask's
        // bounds and may reach past the input's, where its rows would differ.
        Scratch in(size_t(inputRow ? rm.w : rm.area()) * 4);
        input->render(ctx, {rm.x, rm.y, rm.w, inputRow ? 1 : rm.h}, in.data(), rm.w * 4);
        // A step of 0 makes each output row read the single input row that was drawn.
        const qsizetype inStep = inputRow ? 0 : qsizetype(rm.w) * 4;
        int mx, my;
        if (const Bitmap* mb = bitmapOf(mask.get(), &mx, &my)) {
            // The mask read straight from its bytes.
            for (int y = 0; y < rm.h; ++y) {
                const uint8_t* mk =
                    mb->row0 + qsizetype(rm.y + y - my) * mb->stride + qsizetype(rm.x - mx) * 4;
                blendRow(in.data() + qsizetype(y) * inStep, mk, rm.w, mb->bgra, alphaMask,
                         rowPtr(dst, stride, rm.y - r.y + y) + 4 * (rm.x - r.x));
            }
            return;
        }
        // For the mask the weaker rowsRepeatInBounds is enough, because rm lies wholly inside the
        // mask's bounds.
        const bool maskRow = mask->rowsRepeat || mask->rowsRepeatInBounds;
        Scratch m(size_t(maskRow ? rm.w : rm.area()) * 4);
        mask->render(ctx, {rm.x, rm.y, rm.w, maskRow ? 1 : rm.h}, m.data(), rm.w * 4);
        // Each pixel's weight, or each column's once when the mask's rows are all the same.
        Scratch weights(size_t(maskRow ? rm.w : 0));
        // Luma is taken from premultiplied colour, so a half-transparent white weighs 0.5 and pure
        // opaque red 0.299. The clamp keeps a mask with values outside 0..1 from pushing the blend
        // beyond its two ends.
        auto weightOf = [&](const float* q) {
            const float a = alphaMask ? q[3] : 0.299f * q[0] + 0.587f * q[1] + 0.114f * q[2];
            return std::clamp(a, 0.0f, 1.0f);
        };
        if (maskRow)
            for (int i = 0; i < rm.w; ++i)
                weights.data()[i] = weightOf(m.data() + 4 * i);
        for (int y = 0; y < rm.h; ++y) {
            const float* mk = m.data() + qsizetype(y) * rm.w * 4;
            const float* s = in.data() + qsizetype(y) * inStep;
            float* o = rowPtr(dst, stride, rm.y - r.y + y) + 4 * (rm.x - r.x);
            for (int i = 0; i < rm.w; ++i) {
                const float a = maskRow ? weights.data()[i] : weightOf(mk + 4 * i);
                const v4 d = loadF(o + 4 * i);
                // Alpha is blended along with the colour. With background 0.2, input 1 and weight
                // 0.25 the result is 0.2 + 0.8 × 0.25 = 0.4.
                storeF(o + 4 * i, d + (loadF(s + 4 * i) - d) * splat(a));
            }
        }
    }
};

// ---- colour filters (on straight colour) ----

struct ColorNode : Node {
    NodePtr child;
    explicit ColorNode(NodePtr c) : child(std::move(c)) {
        extent = child->extent;
        // The filter does not widen the picture: pixels outside the child's bounds stay
        // transparent, even under a matrix whose bias would give them colour.
        bounds = child->bounds;
        hasBarrier = child->hasBarrier;
        // apply is given pixels without their position, so equal rows come out equal and the
        // child's flag carries over.
        rowsRepeat = child->rowsRepeat;
    }
    void childRois(const IRect& r, std::vector<std::pair<const Node*, IRect>>& out) const override {
        out.push_back({child.get(), intersect(r, bounds)});
    }
    // Filters n pixels in place, premultiplied on the way in and out. Implementations get a run of
    // one row within bounds and must not depend on where it lies.
    virtual void apply(float* px, int n) const = 0;
    void render(const Ctx& ctx, const IRect& r, float* dst, int stride) const override {
        // The call below asks for a height of 1, which fails this test, so the recursion goes one
        // level deep.
        if (rowsRepeat && r.h > 1) {
            // One row filtered, the rest copies: a fold's gamma ramp costs a row a tile.
            render(ctx, {r.x, r.y, r.w, 1}, dst, stride);
            for (int y = 1; y < r.h; ++y)
                std::memcpy(rowPtr(dst, stride, y), dst, sizeof(float) * 4 * size_t(r.w));
            return;
        }
        // The child fills all of r, clearing what it does not reach. Only the part inside bounds
        // is then filtered.
        child->render(ctx, r, dst, stride);
        const IRect in = intersect(r, bounds);
        for (int y = in.y; y < in.top(); ++y)
            apply(rowPtr(dst, stride, y - r.y) + 4 * (in.x - r.x), in.w);
    }
};

struct ColorMatrixNode final : ColorNode {
    std::array<std::array<float, 4>, 5> m; // rows R, G, B, A, bias
    bool alphaOnly;
    ColorMatrixNode(NodePtr c, const std::array<std::array<float, 4>, 5>& mat)
        : ColorNode(std::move(c)), m(mat) {
        const std::array<std::array<float, 4>, 5> id{
            {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}, {0, 0, 0, 0}}};
        // True when the matrix differs from the identity at most in the alpha-to-alpha entry. The
        // comparison is exact, so a matrix that is merely close to the identity takes the full
        // path.
        alphaOnly = true;
        for (int i = 0; i < 5; ++i)
            for (int k = 0; k < 4; ++k)
                if (!(i == 3 && k == 3) && m[i][k] != id[i][k]) alphaOnly = false;
    }
    void apply(float* p, int n) const override {
        if (alphaOnly) {
            // Scaling alpha alone keeps the straight colour, so in premultiplied form the four
            // channels share one factor. Straight 0.8 at alpha 0.5 is stored as 0.4; with f = 0.5
            // it becomes 0.2 at alpha 0.25, which is still 0.8 straight.
            const float f = m[3][3];
            for (int i = 0; i < 4 * n; ++i)
                p[i] *= f;
            return;
        }
        colorMatrixRow(p, n, m);
    }
};

struct ColorClampNode final : ColorNode {
    std::array<float, 4> lo, hi;
    ColorClampNode(NodePtr c, const std::array<float, 4>& l, const std::array<float, 4>& h)
        : ColorNode(std::move(c)), lo(l), hi(h) {}
    void apply(float* p, int n) const override { colorClampRow(p, n, lo, hi); }
};

struct GammaNode final : ColorNode {
    float power;
    GammaNode(NodePtr c, float p) : ColorNode(std::move(c)), power(p) {}
    void apply(float* p, int n) const override {
        // The kernel accepts only a power above zero. Other values go through the plain loop
        // below.
        if (power > 0) {
            gammaRow(p, n, power);
            return;
        }
        for (int i = 0; i < n; ++i) {
            float* q = p + 4 * i;
            const float a = q[3];
            // Skipped to avoid dividing by zero, and a transparent pixel has no straight colour to
            // raise.
            if (a <= 0) continue;
            const float ia = 1.0f / a;
            // Colour is divided by alpha, raised, and multiplied back, with alpha itself
            // untouched. Negative values become 0 first, as std::pow gives NaN for a negative base
            // with a fractional exponent. A power of 0 turns each channel into 1 × a, which is
            // white at the pixel's alpha.
            for (int k = 0; k < 3; ++k)
                q[k] = std::pow(std::max(0.0f, q[k] * ia), power) * a;
        }
    }
};

} // namespace

NodePtr makeBitmap(Bitmap bitmap, int ox, int oy) {
    return std::make_shared<BitmapNode>(std::move(bitmap), ox, oy);
}

// Recognises a bare bitmap node only, not one wrapped in a crop or filter. The pointer returned
// refers into the node and lasts no longer than it does. On null the offsets are left untouched.
const Bitmap* bitmapOf(const Node* n, int* ox, int* oy) {
    if (const auto* b = dynamic_cast<const BitmapNode*>(n)) {
        *ox = b->ox, *oy = b->oy;
        return &b->bm;
    }
    return nullptr;
}

IRect costlyPartOf(const Node* n) {
    int ox, oy;
    // A null node is accepted and has no costly part. The offsets are needed only to make the
    // bitmapOf call.
    if (!n || n->rowsRepeat || n->rowsRepeatInBounds || bitmapOf(n, &ox, &oy)) return {};
    return n->costlyPart();
}

ByteInput byteInputOf(const Node* n) {
    ByteInput in;
    // Looks through one clamp and remembers it, so the reader can repeat the bitmap's edges itself
    // instead of having them drawn.
    if (const auto* c = dynamic_cast<const ClampNode*>(n)) n = c->child.get(), in.clamped = true;
    in.bitmap = bitmapOf(n, &in.ox, &in.oy);
    // Returns a fresh value rather than in, so that the clamped flag is dropped along with the
    // bitmap when there are no bytes to read.
    if (!in.bitmap || in.bitmap->width <= 0 || in.bitmap->height <= 0) return {};
    return in;
}

NodePtr makeSolid(const std::array<float, 4>& c) {
    return std::make_shared<SolidNode>(c);
}
NodePtr makeGradient(QPointF p0, const std::array<float, 4>& c0, QPointF p1, const std::array<float, 4>& c1) {
    return std::make_shared<GradientNode>(p0, c0, p1, c1);
}
NodePtr makeCrop(NodePtr child, const QRectF& rect) {
    // A whole-pixel crop of a bitmap is a smaller bitmap over the same bytes: warps then sample its bytes
    // instead of a float copy of the crop.
    int ox, oy;
    if (const Bitmap* b = bitmapOf(child.get(), &ox, &oy)) {
        const QRectF r = rect.normalized();
        // The size test comes first and also rejects NaN and infinity, so the conversions to int
        // below stay in range. A rectangle with a fractional edge falls through to CropNode.
        auto whole = [](double v) { return std::abs(v) < kBig && v == std::floor(v); };
        if (whole(r.left()) && whole(r.top()) && whole(r.right()) && whole(r.bottom())) {
            // Cut to the child's bounds so that the smaller bitmap does not point outside the
            // pixels it was taken from.
            const IRect in =
                intersect(IRect{int(r.left()), int(r.top()), int(r.width()), int(r.height())}, child->bounds);
            if (!in.empty()) {
                // The copy brings along the shared owner and pending work, so the cropped bitmap
                // keeps the pixels alive and renders still wait for a bake in progress.
                Bitmap part = *b;
                // Only the starting address and size change, the stride stays. For a bitmap at (0,
                // 0) cropped from (3, 2), row0 moves by two strides plus 12 bytes, and the new
                // node is placed at (3, 2) so the picture does not shift.
                part.row0 = b->row0 + qsizetype(in.y - oy) * b->stride + qsizetype(in.x - ox) * 4;
                part.width = in.w;
                part.height = in.h;
                return makeBitmap(std::move(part), in.x, in.y);
            }
        }
    }
    return std::make_shared<CropNode>(std::move(child), rect);
}

NodePtr makeClamp(NodePtr child) {
    return std::make_shared<ClampNode>(std::move(child));
}
NodePtr makeOver(NodePtr fg, NodePtr bg) {
    return std::make_shared<OverNode>(std::move(fg), std::move(bg));
}
NodePtr makeBlend(NodePtr input, NodePtr background, NodePtr mask, bool alphaMask) {
    return std::make_shared<BlendNode>(std::move(input), std::move(background), std::move(mask), alphaMask);
}
NodePtr makeColorMatrix(NodePtr child, const std::array<std::array<float, 4>, 5>& m) {
    return std::make_shared<ColorMatrixNode>(std::move(child), m);
}
NodePtr makeColorClamp(NodePtr child, const std::array<float, 4>& lo, const std::array<float, 4>& hi) {
    return std::make_shared<ColorClampNode>(std::move(child), lo, hi);
}
NodePtr makeGamma(NodePtr child, float power) {
    return std::make_shared<GammaNode>(std::move(child), power);
}

} // namespace brisma::picture_detail
