#pragma once

// Internals of the picture layer: the recipe nodes and the machinery that renders them.
// Pixels inside the layer are float RGBA, premultiplied, rows from the bottom up (y-up), stored with a stride
// given in floats.

#include "Cadrion/picture/Picture.h"

#include <QRectF>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace brisma::picture_detail {

// A whole-pixel rectangle in y-up space: pixels x .. x+w-1, y .. y+h-1.
struct IRect {
    int x = 0, y = 0, w = 0, h = 0;
    bool empty() const { return w <= 0 || h <= 0; }
    int right() const { return x + w; }
    int top() const { return y + h; }
    qint64 area() const { return empty() ? 0 : qint64(w) * h; }
    bool contains(const IRect& o) const {
        return o.empty() || (!empty() && o.x >= x && o.y >= y && o.right() <= right() && o.top() <= top());
    }
    bool operator==(const IRect&) const = default;
};

// Stands for "everywhere" in whole pixels; far beyond any canvas, far below int overflow.
constexpr int kBig = 1 << 28;

IRect intersect(const IRect& a, const IRect& b);
IRect unite(const IRect& a, const IRect& b);
IRect outset(const IRect& r, int m);
IRect fromQRect(const QRect& r);
// The extent rounded outward; the infinite extent gives the huge rectangle.
IRect outwardBounds(const QRectF& extent);
// The pixels whose centres lie inside rect.
IRect centreBounds(const QRectF& rect);

struct Node;
class PoolWork;

// One render call's results of filters that need their whole input at once (blurs, averages): computed
// before the tiles are drawn, then read by every tile. Written only while planning, read-only after.
// Float pixels left uninitialised on allocation (big buffers are written whole right after). Large blocks are
// recycled across renders: a fresh one costs a page fault a page, more than the blur that fills it.
class FloatBuffer {
public:
    FloatBuffer() = default;
    FloatBuffer(const FloatBuffer&) = delete;
    FloatBuffer& operator=(const FloatBuffer&) = delete;
    ~FloatBuffer() { release(); }
    void allocate(size_t n);
    float* data() { return data_; }
    const float* data() const { return data_; }
    bool empty() const { return size_ == 0; }
    size_t size() const { return size_; }

private:
    void release();
    float* data_ = nullptr;
    size_t size_ = 0, capacity_ = 0;
};

// A large blur kept small: the blurred grid reduced by f, drawn at full size only where a tile asks.
struct ReducedGrid {
    FloatBuffer cells; // w * 4 floats per row
    int w = 0, h = 0;
    int f = 1;
    double x0 = 0, y0 = 0; // full-size position of the grid's cell (0, 0) corner
};

struct Prepared {
    IRect rect;
    FloatBuffer px;                       // rect.w * 4 floats per row; empty means transparent
    std::unique_ptr<ReducedGrid> reduced; // instead of px
};

// Planning makes a slot for every barrier before computing them, several at once: a barrier then writes
// only its own slot (keep), and reads only the slots of barriers below it, computed before it.
struct Ctx {
    int maxThreads = 0;
    std::vector<const PoolWork*> pending; // bakes the tiles may read, set when planning is done
    std::unordered_map<const Node*, std::shared_ptr<Prepared>> prepared;
    const Prepared* find(const Node* n) const {
        auto it = prepared.find(n);
        return it == prepared.end() ? nullptr : it->second.get();
    }
    void keep(const Node* n, std::shared_ptr<Prepared> p) {
        if (auto it = prepared.find(n); it != prepared.end())
            it->second = std::move(p);
        else
            prepared.emplace(n, std::move(p));
    }
};

// Where a render stores a rectangle's 8-bit pixels: rows from the top down, `top` the rectangle's top row at
// its left edge.
struct ByteRows {
    uint8_t* top = nullptr;
    qsizetype bytesPerLine = 0;
    bool bgra = false;
    bool dither = false;
    // Pixel (r.x, y) of rectangle r these rows hold.
    uint8_t* row(const IRect& r, int y) const { return top + qsizetype(r.top() - 1 - y) * bytesPerLine; }
    // The same rows for sub, a part of r.
    ByteRows within(const IRect& r, const IRect& sub) const {
        ByteRows b = *this;
        b.top = row(r, sub.top() - 1) + qsizetype(sub.x - r.x) * 4;
        return b;
    }
};

// Stores one tile of float pixels (null: transparent) into the part of target that region covers, rows
// from the top down, clamped to valid premultiplied values.
void storeTile(const IRect& region, const RenderTarget& target, const IRect& tile, const float* px,
               bool dither);

// The dither a render adds to the colour of pixels x .. x + 3 of row y, in 8-bit steps.
void ditherPattern(int x, int y, float bias[4]);

struct Node {
    QRectF extent;
    IRect bounds;            // pixels that may be non-transparent
    bool barrier = false;    // needs prepare() before tiles are drawn
    bool hasBarrier = false; // this node or one below it is a barrier or has pixels still being drawn
    bool rowsRepeat = false; // every row is the same (a colour, a gradient along x, their colour filters)
    bool rowsRepeatInBounds =
        false; // every row inside bounds is the same, transparent outside (column greys)
    virtual ~Node() = default;

    // Fills every pixel of r (transparent outside the picture) into dst, rows bottom-up, stride in floats.
    virtual void render(const Ctx& ctx, const IRect& r, float* dst, int stride) const = 0;
    // The rectangles this node asks of its children to draw r.
    virtual void childRois(const IRect& r, std::vector<std::pair<const Node*, IRect>>& out) const {
        (void)r;
        (void)out;
    }
    // Barriers compute their result over r into ctx (their children are planned already).
    virtual void prepare(Ctx& ctx, const IRect& r) const {
        (void)ctx;
        (void)r;
    }
    // Whether prepare(ctx, r) reads the pixels of what lies below (else only tiles do).
    virtual bool preparesFromPixels(const IRect& r) const {
        (void)r;
        return true;
    }
    // The work still drawing the pixels this node holds (a bake's), which a render waits for before it
    // reads any; null when there is none.
    virtual const PoolWork* pendingPixels() const { return nullptr; }
    // Where drawing this node costs more than reading pixels: tiles are cut finer there.
    virtual IRect costlyPart() const { return bounds; }
    // True when the node is transparent all over r. Bounds are one box around everything a node may draw:
    // the parts around a device's screen, one over the other, are bounded by the whole device and draw
    // nothing in its middle.
    virtual bool blankIn(const IRect& r) const { return intersect(r, bounds).empty(); }
    // Stores r as a render through floats would, straight from 8-bit pixels, when this node can (a bitmap,
    // two bitmaps one over the other, what crops them or lies beside them); false when it cannot, and what
    // it wrote into out does not count.
    virtual bool storeBytes(const IRect& r, const ByteRows& out) const {
        (void)r;
        (void)out;
        return false;
    }

    void finish(); // sets bounds from extent; call at the end of a constructor
};

using NodePtr = std::shared_ptr<const Node>;

// Computes every barrier below node that drawing r needs, each once over all of it that is asked; those
// that do not read each other at the same time. Before them it waits for the bakes still drawing bitmaps
// that drawing r reads: every render plans before it reads a pixel. With tilesWait, the bakes that only
// tiles read are left in ctx.pending instead, for renderTiles to wait for in the tiles that read them.
void plan(Ctx& ctx, const Node* node, const IRect& r, bool tilesWait = false);
// Whether drawing r of node reads the pixels of a bake still running.
bool readsPending(const Node* node, const IRect& r);

// Runs fn(i) for i in [0, count) on the shared pool; the caller takes part and returns when all are done.
void parallelFor(int count, const std::function<void(int)>& fn, int maxThreads = 0);
int workerCount();
void setWorkerCount(int n);
struct PoolJob;
// Pieces running on the pool while the thread that started them goes on. Whoever needs what they make calls
// wait(): it runs the pieces no thread has taken yet, then waits for the others, so that a wait ends even
// when every pool thread is busy or is the waiting one (no piece may wait for other work itself).
// Thread: start() by the thread that made it, before any other sees it; the rest any. After finished() is
// true, or wait() has returned, every piece's writes are visible.
class PoolWork {
public:
    PoolWork();
    // Hands fn(i) for i in [0, count) to the pool and returns at once (with one worker, after running them
    // all here). fn, and what it holds, is dropped on the thread that runs the last piece.
    void start(int count, std::function<void(int)> fn, int maxThreads = 0);
    bool finished() const;
    void wait() const;

private:
    std::shared_ptr<PoolJob> job_;
};

// The workers a job asking for up to maxThreads (0: every one) gets.
int workersFor(int maxThreads);

// Renders region of node tile by tile on the pool; sink gets each tile's pixels (stride tile.w * 4), or null
// for a tile where the node is blank (transparent: nothing was drawn for it). Tiles that read a bake of
// ctx.pending still running are drawn in a second round, after it: the others fill its end.
// A tile for which direct (when given) returns true is taken as stored by it.
void renderTiles(const Ctx& ctx, const Node* node, const IRect& region,
                 const std::function<void(const IRect& tile, const float* px)>& sink,
                 const std::function<bool(const IRect& tile)>& direct = {});
// storeBytes of node over r, a node missing there (null or blank in r) storing transparent pixels.
bool storeBytesOf(const Node* node, const IRect& r, const ByteRows& out);
// Transparent bytes in r outside inner.
void zeroBytesOutside(const IRect& r, const IRect& inner, const ByteRows& out);
// Renders region into a float buffer of region.w * 4 floats per row (bottom-up), in parallel.
void renderInto(const Ctx& ctx, const Node* node, const IRect& region, float* dst);

// Per-thread scratch memory in stack order: buffers live for the scope that made them.
class Scratch {
public:
    explicit Scratch(size_t floats);
    ~Scratch();
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;
    float* data() const { return p_; }

private:
    float* p_;
};

inline float* rowPtr(float* dst, int stride, int y) {
    return dst + qsizetype(y) * stride;
}

// Zeroes the rows and columns of r (stride in floats) that lie outside inner.
void zeroOutside(const IRect& r, const IRect& inner, float* dst, int stride);
void zeroRect(float* dst, int stride, int w, int h);

// Blurs: in covers inRect, out covers outRect (rows bottom-up, contiguous). inRect must contain outRect
// grown by blurMargin(sigma).
int blurMargin(double sigma);
// The input is pulled in bands: source(y, rows, dst) fills rows y .. y+rows-1 of inRect (stride inRect.w *
// 4).
using RowSource = std::function<void(int y, int rows, float* dst)>;
void gaussianBlur(const RowSource& source, const IRect& inRect, float* out, const IRect& outRect,
                  double sigma, int maxThreads);
void gaussianBlurBuffer(const float* in, const IRect& inRect, float* out, const IRect& outRect, double sigma,
                        int maxThreads);
struct Bitmap;
// An input read as bytes in place of drawing it: a bitmap, with its edges repeated outwards when clamped,
// else transparent beyond it. No bitmap: none.
struct ByteInput {
    const Bitmap* bitmap = nullptr;
    int ox = 0, oy = 0;
    bool clamped = false;
};
ByteInput byteInputOf(const Node* n); // a bitmap node or a clamp of one
// The reduced form of a large blur (null when the deviation is small or the area too narrow), its input
// read from bytes when it is a ByteInput.
std::unique_ptr<ReducedGrid> reducedBlur(const RowSource& source, const IRect& inRect, double sigma,
                                         int maxThreads, const ByteInput& bytes = {});
// Draws rectangle r of a reduced grid at full size (stride in floats).
void drawReduced(const ReducedGrid& g, const IRect& r, float* dst, int stride);

// ---- node factories (PictureNodes.cpp, PictureWarp.cpp, PictureWholeInput.cpp) ----
struct Bitmap {
    // 8-bit premultiplied pixels, row 0 the bottom row (stride may be negative).
    const uint8_t* row0 = nullptr;
    qsizetype stride = 0;
    int width = 0, height = 0;
    bool bgra = false;
    std::shared_ptr<const void> owner;
    // The bake still drawing the pixels (and the levels it lays out); every part of the bitmap shares it.
    std::shared_ptr<const PoolWork> pending;
};

NodePtr makeBitmap(Bitmap bitmap, int ox, int oy);
const Bitmap* bitmapOf(const Node* n, int* ox, int* oy);
// The node's costly part; nothing for pictures that are read rather than drawn (bitmaps, colours, rows
// repeated).
IRect costlyPartOf(const Node* n);
NodePtr makeSolid(const std::array<float, 4>& premultiplied);
NodePtr makeGradient(QPointF p0, const std::array<float, 4>& c0, QPointF p1, const std::array<float, 4>& c1);
NodePtr makeCrop(NodePtr child, const QRectF& rect);
NodePtr makeTransform(NodePtr child, const QTransform& t);
NodePtr makePerspective(NodePtr child, const QRectF& source, const QPointF quad[4]);
NodePtr makeClamp(NodePtr child);
NodePtr makeOver(NodePtr fg, NodePtr bg);
NodePtr makeBlend(NodePtr input, NodePtr background, NodePtr mask, bool alphaMask);
NodePtr makeBlur(NodePtr child, double sigma);
NodePtr makeVariableBlur(NodePtr child, NodePtr mask, double radius);
NodePtr makeColorMatrix(NodePtr child, const std::array<std::array<float, 4>, 5>& m);
NodePtr makeColorClamp(NodePtr child, const std::array<float, 4>& lo, const std::array<float, 4>& hi);
NodePtr makeGamma(NodePtr child, float power);
NodePtr makeAreaAverage(NodePtr child, const QRectF& rect);
std::array<double, 4> averageOf(const Node* node, const IRect& rect, int maxThreads);

} // namespace brisma::picture_detail
