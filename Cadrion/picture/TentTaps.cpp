// The separable filter's taps: a tent that widens with the shrink, turning into the area filter at large
// shrinks, where a tent reads about twice the pixels the area does and blurs more than the footprint.
#include "Cadrion/picture/TentTaps.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace brisma {

namespace {

// The tent turns into the area filter between these shrinks, each output's weights a blend of the two, so
// that a zoom or a fold passing through them changes no pixel by a step. No face the engine draws at
// 720 × 1280 or 1080 × 1920 straddles them: a face square to the canvas drawn straight and the texture it
// stands for in a fold shrink the recording by 6.2 and 5.2 (both area) or by 4.1 to 4.5 and 3.5 to 3.7
// (both tent); the tent's textures by 3.5, or by 5.12 and more; the flat phone's and the tabletop's by less
// than 4.4.
constexpr double kAreaFrom = 4.6, kAreaAt = 5.1;

// The area filter's share of the blend at a shrink.
double areaShare(double shrink) {
    return std::clamp((shrink - kAreaFrom) / (kAreaAt - kAreaFrom), 0.0, 1.0);
}

} // namespace

void makeTentTaps(TentTaps& t, int count, double start, double step, int size) {
    // Output position i has its centre at source coordinate start + step * i. The tent has radius R, at least
    // a pixel's; the area filter weighs each source pixel by its share of the footprint, half as wide.
    const double shrink = std::abs(step), area = areaShare(shrink);
    const double R = std::max(1.0, shrink), half = 0.5 * (shrink + 1);
    const double reach = area < 1 ? R : half;
    t.n = int(std::ceil(2 * reach)) + 1;
    t.idx.assign(size_t(count) * t.n, 0);
    t.w.assign(size_t(count) * t.n, 0.0f);
    std::vector<double> tent(size_t(t.n)), box(size_t(t.n));
    const double inv = 1.0 / shrink;
    for (int i = 0; i < count; ++i) {
        const double c = start + step * i;
        const double cover = std::clamp(0.5 + std::min(c, size - c) * inv, 0.0, 1.0);
        const int j0 = int(std::ceil(c - 0.5 - reach));
        double tentSum = 0, boxSum = 0;
        int* idx = t.idx.data() + size_t(i) * t.n;
        for (int k = 0; k < t.n; ++k) {
            const double d = std::abs((j0 + k + 0.5) - c);
            tent[size_t(k)] = area < 1 ? std::max(0.0, 1.0 - d / R) : 0.0;
            box[size_t(k)] = area > 0 ? std::clamp(half - d, 0.0, 1.0) : 0.0;
            tentSum += tent[size_t(k)], boxSum += box[size_t(k)];
            idx[k] = std::clamp(j0 + k, 0, size - 1);
        }
        const double tentScale = tentSum > 0 && cover > 0 ? (1 - area) * cover / tentSum : 0.0;
        const double boxScale = boxSum > 0 && cover > 0 ? area * cover / boxSum : 0.0;
        float* w = t.w.data() + size_t(i) * t.n;
        for (int k = 0; k < t.n; ++k)
            w[k] = area == 0 ? float(double(float(tent[size_t(k)])) * tentScale)
                             : float(tent[size_t(k)] * tentScale + box[size_t(k)] * boxScale);
    }
}

} // namespace brisma
