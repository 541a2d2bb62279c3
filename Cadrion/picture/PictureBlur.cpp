// Gaussian blur of float buffers: a true kernel for small deviations, three box passes (running sums, exact
// to the variance) for large ones, each separable and split across the pool.
#include "Cadrion/picture/PictureKernels.h"
#include "Cadrion/picture/PictureNode.h"
#include "Cadrion/picture/PixelMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace brisma::picture_detail {

namespace {

constexpr double kKernelLimit = 3.0; // below this deviation the real kernel is cheap and more exact

struct Plan {
    bool kernel = false;
    std::vector<float> weights; // kernel: taps -radius..radius
    int radius = 0;
    int boxes[3] = {0, 0, 0}; // box radii of the three passes
};

Plan planFor(double sigma) {
    Plan p;
    if (sigma < kKernelLimit) {
        p.kernel = true;
        p.radius = std::max(1, int(std::ceil(sigma * 3.0)));
        p.weights.resize(size_t(2 * p.radius + 1));
        double sum = 0;
        for (int i = -p.radius; i <= p.radius; ++i) {
            const double w = sigma > 0.05 ? std::exp(-0.5 * i * i / (sigma * sigma)) : (i == 0 ? 1.0 : 0.0);
            p.weights[size_t(i + p.radius)] = float(w);
            sum += w;
        }
        for (float& w : p.weights)
            w = float(w / sum);
        return p;
    }
    // Box widths whose three passes give the variance sigma² (two neighbouring odd widths).
    const double ideal = std::sqrt(12.0 * sigma * sigma / 3.0 + 1.0);
    int wl = int(std::floor(ideal));
    if (wl % 2 == 0) --wl;
    const int wu = wl + 2;
    const double mIdeal = (12.0 * sigma * sigma - 3.0 * wl * wl - 12.0 * wl - 9.0) / (-4.0 * wl - 4.0);
    const int m = int(std::lround(mIdeal));
    for (int i = 0; i < 3; ++i)
        p.boxes[i] = ((i < m ? wl : wu) - 1) / 2;
    p.radius = p.boxes[0] + p.boxes[1] + p.boxes[2];
    return p;
}

// Every tap is one SIMD pass along contiguous floats: along the whole line when its samples follow each
// other (a row's pixels), else along each output sample (a row of a strip of columns).
void kernelPass(const float* in, qsizetype inStep, float* out, qsizetype outStep, int n, const Plan& p,
                int width) {
    const int taps = 2 * p.radius + 1;
    if (inStep == width && outStep == width) {
        const int count = n * width;
        std::fill(out, out + count, 0.0f);
        for (int k = 0; k < taps; ++k)
            accumulateRow(in + qsizetype(k) * width, count, p.weights[size_t(k)], out);
        return;
    }
    for (int i = 0; i < n; ++i) {
        float* o = out + qsizetype(i) * outStep;
        std::fill(o, o + width, 0.0f);
        for (int k = 0; k < taps; ++k)
            accumulateRow(in + qsizetype(i + k) * inStep, width, p.weights[size_t(k)], o);
    }
}

void boxPasses(const float* in, qsizetype inStep, float* out, qsizetype outStep, int n, const Plan& p,
               int width, float* tmpA, float* tmpB, float* acc) {
    const int r0 = p.boxes[0], r1 = p.boxes[1], r2 = p.boxes[2];
    const int n0 = n + 2 * (r1 + r2), n1 = n + 2 * r2;
    boxPass(in, inStep, tmpA, width, n0, r0, width, acc);
    boxPass(tmpA, width, tmpB, width, n1, r1, width, acc);
    boxPass(tmpB, width, out, outStep, n, r2, width, acc);
}

// Floats of scratch a line of `width`-float samples needs: two lines and an accumulator.
size_t lineFloats(int samples, int width) {
    return size_t(samples) * size_t(width) * 2 + size_t(width);
}

// Blurs a line: in has n + 2 * p.radius samples, out gets n.
void blurLine(const float* in, qsizetype inStep, float* out, qsizetype outStep, int n, const Plan& p,
              int width, float* scratch) {
    if (p.kernel) {
        kernelPass(in, inStep, out, outStep, n, p, width);
        return;
    }
    const size_t line = size_t(n + 2 * p.radius) * size_t(width);
    float* a = scratch;
    float* b = a + line;
    float* acc = b + line;
    boxPasses(in, inStep, out, outStep, n, p, width, a, b, acc);
}

// The box passes along rows, over a band of rows side by side: a sample holds one pixel of every row, so
// that the running sums of all rows advance together instead of in one short chain a row. in holds the
// rows' n + 2 radius pixels (rows inStride floats apart), out gets n.
void boxRows(const float* in, qsizetype inStride, int rows, int n, const Plan& p, float* out,
             qsizetype outStride) {
    const int span = n + 2 * p.radius, width = 4 * rows;
    Scratch side(size_t(span) * size_t(width));
    Scratch blurred(size_t(n) * size_t(width));
    for (int k = 0; k < rows; ++k)
        for (int x = 0; x < span; ++x)
            std::memcpy(side.data() + (qsizetype(x) * rows + k) * 4, in + k * inStride + 4 * x, 16);
    Scratch line(lineFloats(span, width));
    blurLine(side.data(), width, blurred.data(), width, n, p, width, line.data());
    for (int k = 0; k < rows; ++k)
        for (int x = 0; x < n; ++x)
            std::memcpy(out + k * outStride + 4 * x, blurred.data() + (qsizetype(x) * rows + k) * 4, 16);
}

// The pass along rows of a band: rows rows of n + 2 radius pixels (inStride floats apart) give n each.
void rowPass(const float* in, qsizetype inStride, int rows, int n, const Plan& p, float* out,
             qsizetype outStride) {
    if (!p.kernel) {
        boxRows(in, inStride, rows, n, p, out, outStride);
        return;
    }
    Scratch line(lineFloats(n + 2 * p.radius, 4));
    for (int k = 0; k < rows; ++k)
        blurLine(in + qsizetype(k) * inStride, 4, out + qsizetype(k) * outStride, 4, n, p, 4, line.data());
}

// The pass down the columns: mid holds h + 2 radius rows of w pixels, out gets h rows.
void columnPass(const float* mid, float* out, int w, int h, const Plan& p, int maxThreads) {
    const qsizetype stride = qsizetype(w) * 4;
    if (p.kernel) {
        // The real kernel's vertical pass reads whole rows, a band of output rows per task.
        const int rowsPerBand = 8;
        parallelFor((h + rowsPerBand - 1) / rowsPerBand,
                    [&](int t) {
                        const int i0 = t * rowsPerBand, rows = std::min(h, i0 + rowsPerBand) - i0;
                        kernelPass(mid + qsizetype(i0) * stride, stride, out + qsizetype(i0) * stride, stride,
                                   rows, p, int(stride));
                    },
                    maxThreads);
        return;
    }
    // Box passes over strips of columns, so that the inner loop runs along contiguous floats. 8 pixels = 32
    // floats keep the passes' lines in the core's cache; a small grid is cut into strips of 4, so that every
    // worker gets a few.
    const int strip = w >= 24 * workerCount() ? 8 : 4;
    const int hRows = h + 2 * p.radius;
    parallelFor((w + strip - 1) / strip,
                [&](int s) {
                    const int c0 = s * strip;
                    const int width = std::min(strip, w - c0) * 4;
                    Scratch line(lineFloats(hRows, width));
                    blurLine(mid + qsizetype(c0) * 4, stride, out + qsizetype(c0) * 4, stride, h, p, width,
                             line.data());
                },
                maxThreads);
}

// Sums down rows y0 .. y0 + rows - 1 of a byte input at every column of inRect, in 0..255 and the bitmap's
// byte order: the bitmap's own columns from its bytes, the others repeating its edge columns or nothing.
void byteColumnSums(const ByteInput& in, const IRect& inRect, int y0, int rows, float* sums) {
    const Bitmap& b = *in.bitmap;
    const uint8_t* from[16];
    float ones[16];
    int taps = 0;
    for (int y = y0; y < y0 + rows; ++y) {
        int by = y - in.oy;
        if (by < 0 || by >= b.height) {
            if (!in.clamped) continue;
            by = std::clamp(by, 0, b.height - 1);
        }
        from[taps] = b.row0 + qsizetype(by) * b.stride, ones[taps++] = 1.0f;
    }
    const int bx0 = inRect.x - in.ox, bx1 = inRect.right() - in.ox; // inRect's columns in the bitmap
    const bool beside = bx0 >= b.width || bx1 <= 0;
    if (!taps || (beside && !in.clamped)) {
        std::memset(sums, 0, sizeof(float) * 4 * size_t(inRect.w));
        return;
    }
    // The bitmap's columns inRect holds (its nearest edge column when it holds none), then the edges
    // repeated outwards.
    const int lo = std::clamp(bx0, 0, b.width - 1), hi = std::clamp(bx1, lo + 1, b.width);
    for (int k = 0; k < taps; ++k)
        from[k] += qsizetype(lo) * 4;
    if (beside) {
        float edge[4];
        weightedRows(from, ones, taps, 4, edge);
        for (int x = 0; x < inRect.w; ++x)
            std::memcpy(sums + 4 * x, edge, sizeof edge);
        return;
    }
    const int first = lo - bx0, last = hi - bx0; // where they lie in sums
    weightedRows(from, ones, taps, 4 * (last - first), sums + 4 * first);
    const v4 edge0 = in.clamped ? loadF(sums + 4 * first) : splat(0);
    const v4 edge1 = in.clamped ? loadF(sums + 4 * (last - 1)) : splat(0);
    for (int x = 0; x < first; ++x)
        storeF(sums + 4 * x, edge0);
    for (int x = last; x < inRect.w; ++x)
        storeF(sums + 4 * x, edge1);
}

// The f x f cells of grid row j into cells (inRect.w / f rounded up of them): each the mean of the input
// pixels it holds (those at the right and top edge hold fewer).
void averageCells(const RowSource& source, const ByteInput& bytes, const IRect& inRect, int f, int j,
                  float* cells) {
    const int y0 = inRect.y + j * f;
    const int rows = std::min(f, inRect.top() - y0);
    Scratch sums(size_t(inRect.w) * 4);
    float scale = 1.0f;
    bool bgra = false;
    if (bytes.bitmap) {
        byteColumnSums(bytes, inRect, y0, rows, sums.data());
        scale = 1.0f / 255.0f, bgra = bytes.bitmap->bgra;
    } else {
        // Down the cells' rows first, whole rows at once, then across each cell's columns.
        Scratch band(size_t(rows) * size_t(inRect.w) * 4);
        source(y0, rows, band.data());
        const float* from[16];
        float ones[16];
        for (int y = 0; y < rows; ++y)
            from[y] = band.data() + qsizetype(y) * inRect.w * 4, ones[y] = 1.0f;
        weightedRows(from, ones, rows, inRect.w * 4, sums.data());
    }
    const int lw = (inRect.w + f - 1) / f;
    for (int i = 0; i < lw; ++i) {
        const int x0 = i * f, cols = std::min(f, inRect.w - x0);
        v4 sum = splat(0);
        for (int x = 0; x < cols; ++x)
            sum += loadF(sums.data() + 4 * (x0 + x));
        sum *= splat(scale / float(rows * cols));
        if (bgra) sum = __builtin_shufflevector(sum, sum, 2, 1, 0, 3);
        storeF(cells + 4 * i, sum);
    }
}

} // namespace

// Large deviations are blurred on a grid reduced by f (a power of two) and drawn back bilinearly: the result
// has no detail finer than sigma, and the work falls by f squared.
int reduction(double sigma) {
    int f = 1;
    while (f < 16 && sigma / (2 * f) >= 5.0)
        f *= 2;
    return f;
}

// The deviation left for the reduced grid, in its own cells: the averaging into cells and the bilinear
// drawing back blur a little already.
double reducedSigma(double sigma, int f) {
    const double own = (double(f) * f - 1) / 12.0 + double(f) * f / 6.0;
    return std::sqrt(std::max(1.0, sigma * sigma - own)) / f;
}

int blurMargin(double sigma) {
    if (sigma <= 0) return 0;
    const int f = reduction(sigma);
    return planFor(sigma).radius + (f > 1 ? 2 * f : 0);
}

void gaussianBlurBuffer(const float* in, const IRect& inRect, float* out, const IRect& outRect, double sigma,
                        int maxThreads) {
    const qsizetype stride = qsizetype(inRect.w) * 4;
    gaussianBlur(
        [&](int y, int rows, float* dst) {
            std::memcpy(dst, in + qsizetype(y - inRect.y) * stride,
                        sizeof(float) * size_t(rows) * size_t(stride));
        },
        inRect, out, outRect, sigma, maxThreads);
}

std::unique_ptr<ReducedGrid> reducedBlur(const RowSource& source, const IRect& inRect, double sigma,
                                         int maxThreads, const ByteInput& bytes) {
    const int f = reduction(sigma);
    if (f <= 1) return nullptr;
    const int lw = (inRect.w + f - 1) / f, lh = (inRect.h + f - 1) / f;
    const Plan p = planFor(reducedSigma(sigma, f));
    const int lm = p.radius;
    if (lw <= 2 * lm + 1 || lh <= 2 * lm + 1) return nullptr;
    auto g = std::make_unique<ReducedGrid>();
    g->w = lw - 2 * lm;
    g->h = lh - 2 * lm;
    g->f = f;
    g->x0 = inRect.x + double(lm) * f;
    g->y0 = inRect.y + double(lm) * f;
    // The input averaged into f x f cells and blurred along the grid's rows band by band, in one go: a
    // band's rows need no other band. The grid's margin cells are used up by the blur.
    const qsizetype stride = qsizetype(g->w) * 4;
    Scratch mid(size_t(lh) * size_t(stride)); // kept by this thread: no fresh pages every render
    const int rowsPerTask = 4;                // the row pass's samples are four rows' pixels: one vector wide
    parallelFor((lh + rowsPerTask - 1) / rowsPerTask,
                [&](int t) {
                    const int j0 = t * rowsPerTask, rows = std::min(lh, j0 + rowsPerTask) - j0;
                    Scratch cells(size_t(rows) * size_t(lw) * 4);
                    for (int k = 0; k < rows; ++k)
                        averageCells(source, bytes, inRect, f, j0 + k, cells.data() + qsizetype(k) * lw * 4);
                    rowPass(cells.data(), qsizetype(lw) * 4, rows, g->w, p,
                            mid.data() + qsizetype(j0) * stride, stride);
                },
                maxThreads);
    g->cells.allocate(size_t(g->w) * size_t(g->h) * 4);
    columnPass(mid.data(), g->cells.data(), g->w, g->h, p, maxThreads);
    return g;
}

void drawReduced(const ReducedGrid& g, const IRect& r, float* dst, int stride) {
    const float inv = 1.0f / float(g.f);
    const int gw = g.w, gh = g.h;
    // Every row reads the same two cells and weights at each column: found once, for the SIMD pass along
    // the row.
    std::vector<int> cells(size_t(r.w) * 2);
    std::vector<float> weights(size_t(r.w) * 2);
    const float u0 = float((r.x + 0.5 - g.x0) * inv);
    const int next = gw > 1 ? 1 : 0; // a single column is its own neighbour
    for (int x = 0; x < r.w; ++x) {
        const float fx = std::clamp(u0 + float(x) * inv - 0.5f, 0.0f, float(gw - 1));
        const int x0 = std::min(int(fx), std::max(0, gw - 2));
        const float w = std::min(fx - float(x0), 1.0f);
        cells[2 * size_t(x)] = x0, cells[2 * size_t(x) + 1] = x0 + next;
        weights[2 * size_t(x)] = 1.0f - w, weights[2 * size_t(x) + 1] = w;
    }
    const RowTaps taps = groupTaps(cells.data(), weights.data(), 2, r.w);
    const auto [lo, hi] = std::minmax_element(taps.start.begin(), taps.start.end());
    const int first = *lo, span = *hi + taps.window - first;
    // Cells past the grid's last column only ever take weight 0.
    const int held = std::min(span, gw - first);
    // The grid rows r reads, each resampled along the row once (f output rows share each): an output row
    // is then the blend of two of them.
    auto gridRow = [&](int y) {
        const float fy = std::clamp(float((r.y + y + 0.5 - g.y0) * inv) - 0.5f, 0.0f, float(gh - 1));
        return std::pair{std::min(int(fy), std::max(0, gh - 2)), fy};
    };
    const int row0 = gridRow(0).first, rows = std::min(gridRow(r.h - 1).first + 1, gh - 1) - row0 + 1;
    Scratch across(size_t(rows) * size_t(r.w) * 4);
    Scratch line(size_t(span) * 4);
    std::memset(line.data() + 4 * held, 0, sizeof(float) * 4 * size_t(span - held));
    const float* base = g.cells.data() + 4 * first;
    for (int k = 0; k < rows; ++k) {
        const float* cellsRow = base + qsizetype(row0 + k) * gw * 4;
        if (held < span) std::memcpy(line.data(), cellsRow, sizeof(float) * 4 * size_t(held));
        resampleRow(held < span ? line.data() : cellsRow, first, taps, 0, r.w, false,
                    across.data() + qsizetype(k) * r.w * 4);
    }
    for (int y = 0; y < r.h; ++y) {
        const auto [y0, fy] = gridRow(y);
        const int y1 = std::min(y0 + 1, gh - 1);
        const float* a = across.data() + qsizetype(y0 - row0) * r.w * 4;
        const float* b = across.data() + qsizetype(y1 - row0) * r.w * 4;
        lerpRow(a, b, std::min(fy - float(y0), 1.0f), 4 * r.w, dst + qsizetype(y) * stride);
    }
}

void gaussianBlur(const RowSource& source, const IRect& inRect, float* out, const IRect& outRect,
                  double sigma, int maxThreads) {
    if (auto g = reducedBlur(source, inRect, sigma, maxThreads)) {
        // Drawn back at full size over the output, in bands.
        const int bands = std::max(1, outRect.h / 16);
        parallelFor(
            bands,
            [&](int b) {
                const int y0 = outRect.h * b / bands, y1 = outRect.h * (b + 1) / bands;
                drawReduced(*g, IRect{outRect.x, outRect.y + y0, outRect.w, y1 - y0},
                            out + qsizetype(y0) * outRect.w * 4, outRect.w * 4);
            },
            maxThreads);
        return;
    }
    const Plan p = planFor(sigma);
    const int m = p.radius;
    const qsizetype inStride = qsizetype(inRect.w) * 4;
    const qsizetype outStride = qsizetype(outRect.w) * 4;
    // Horizontal pass, band by band as the input is drawn: rows outRect.y - m .. outRect.top() + m, the
    // columns of outRect only.
    const int hRows = outRect.h + 2 * m;
    FloatBuffer mid;
    mid.allocate(size_t(hRows) * size_t(outStride));
    const int x0 = outRect.x - m - inRect.x;
    const int firstRow = outRect.y - m;
    const int rowsPerTask = 8;
    parallelFor((hRows + rowsPerTask - 1) / rowsPerTask,
                [&](int t) {
                    const int row0 = t * rowsPerTask;
                    const int rows = std::min(hRows, row0 + rowsPerTask) - row0;
                    Scratch band(size_t(rows) * size_t(inStride));
                    source(firstRow + row0, rows, band.data());
                    rowPass(band.data() + qsizetype(x0) * 4, inStride, rows, outRect.w, p,
                            mid.data() + qsizetype(row0) * outStride, outStride);
                },
                maxThreads);
    columnPass(mid.data(), out, outRect.w, outRect.h, p, maxThreads);
}

} // namespace brisma::picture_detail
