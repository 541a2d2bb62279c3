// Gaussian blur of float buffers: a true kernel for small deviations, three box passes (running sums, exact
// to the variance) for large ones, each separable and split across the pool.
#include "Cadrion/picture/PictureNode.h"

#include <algorithm>
#include <cmath>
#include <cstring>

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

// One box pass along a line of n outputs: out[i] = mean of in[i .. i + 2r] (in holds n + 2r samples). Each
// sample is `width` floats; samples are `inStep` / `outStep` floats apart.
void boxPass(const float* in, qsizetype inStep, float* out, qsizetype outStep, int n, int r, int width,
             float* acc) {
    const float scale = 1.0f / float(2 * r + 1);
    for (int c = 0; c < width; ++c)
        acc[c] = 0;
    for (int k = 0; k < 2 * r; ++k) {
        const float* s = in + qsizetype(k) * inStep;
        for (int c = 0; c < width; ++c)
            acc[c] += s[c];
    }
    for (int i = 0; i < n; ++i) {
        const float* add = in + qsizetype(i + 2 * r) * inStep;
        const float* sub = in + qsizetype(i) * inStep;
        float* o = out + qsizetype(i) * outStep;
        for (int c = 0; c < width; ++c) {
            acc[c] += add[c];
            o[c] = acc[c] * scale;
            acc[c] -= sub[c];
        }
    }
}

void kernelPass(const float* in, qsizetype inStep, float* out, qsizetype outStep, int n, const Plan& p,
                int width) {
    const int taps = 2 * p.radius + 1;
    for (int i = 0; i < n; ++i) {
        float* o = out + qsizetype(i) * outStep;
        for (int c = 0; c < width; ++c)
            o[c] = 0;
        for (int k = 0; k < taps; ++k) {
            const float w = p.weights[size_t(k)];
            const float* s = in + qsizetype(i + k) * inStep;
            for (int c = 0; c < width; ++c)
                o[c] += w * s[c];
        }
    }
}

// Blurs a line: in has n + 2 * p.radius samples, out gets n. tmp holds two lines of n + 2 * radius samples.
void blurLine(const float* in, qsizetype inStep, float* out, qsizetype outStep, int n, const Plan& p,
              int width, float* tmpA, float* tmpB, float* acc) {
    if (p.kernel) {
        kernelPass(in, inStep, out, outStep, n, p, width);
        return;
    }
    const int r0 = p.boxes[0], r1 = p.boxes[1], r2 = p.boxes[2];
    const int n0 = n + 2 * (r1 + r2), n1 = n + 2 * r2;
    boxPass(in, inStep, tmpA, width, n0, r0, width, acc);
    boxPass(tmpA, width, tmpB, width, n1, r1, width, acc);
    boxPass(tmpB, width, out, outStep, n, r2, width, acc);
}

} // namespace

int blurMargin(double sigma) {
    return sigma <= 0 ? 0 : planFor(sigma).radius;
}

void gaussianBlurBuffer(const float* in, const IRect& inRect, float* out, const IRect& outRect, double sigma,
                        int maxThreads) {
    const Plan p = planFor(sigma);
    const int m = p.radius;
    const qsizetype inStride = qsizetype(inRect.w) * 4;
    const qsizetype outStride = qsizetype(outRect.w) * 4;
    // Horizontal pass: rows outRect.y - m .. outRect.top() + m, columns of outRect only.
    const int hRows = outRect.h + 2 * m;
    std::vector<float> mid(size_t(hRows) * outStride);
    const int x0 = outRect.x - m - inRect.x;
    const int y0 = outRect.y - m - inRect.y;
    const int rowsPerTask = 8;
    parallelFor((hRows + rowsPerTask - 1) / rowsPerTask,
                [&](int t) {
                    const int lineLen = outRect.w + 2 * m;
                    Scratch tmp(size_t(lineLen) * 4 * 2 + 4);
                    float* a = tmp.data();
                    float* b = a + size_t(lineLen) * 4;
                    float acc[4];
                    for (int row = t * rowsPerTask; row < std::min(hRows, (t + 1) * rowsPerTask); ++row) {
                        const float* src = in + qsizetype(y0 + row) * inStride + qsizetype(x0) * 4;
                        blurLine(src, 4, mid.data() + qsizetype(row) * outStride, 4, outRect.w, p, 4, a, b,
                                 acc);
                    }
                },
                maxThreads);
    // Vertical pass over strips of columns, so that the inner loop runs along contiguous floats.
    const int strip = 32;
    const int strips = (outRect.w + strip - 1) / strip;
    parallelFor(
        strips,
        [&](int s) {
            const int c0 = s * strip;
            const int cw = std::min(strip, outRect.w - c0);
            const int width = cw * 4;
            const int lineLen = hRows;
            Scratch tmp(size_t(lineLen) * size_t(width) * 2 + size_t(width));
            float* a = tmp.data();
            float* b = a + size_t(lineLen) * width;
            float* acc = b + size_t(lineLen) * width;
            blurLine(mid.data() + qsizetype(c0) * 4, outStride, out + qsizetype(c0) * 4, outStride, outRect.h,
                     p, width, a, b, acc);
        },
        maxThreads);
}

} // namespace brisma::picture_detail
