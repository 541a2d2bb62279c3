// Opaque greys that change along x only: a mask whose value is known per column (a horizontal ramp worked
// out once per column instead of per pixel).
#include "Cadrion/picture/PictureNode.h"
#include "Cadrion/picture/PixelMath.h"

#include <algorithm>
#include <cstring>

namespace brisma {

namespace picture_detail {
namespace {

struct ColumnGreysNode final : Node {
    IRect area;
    std::vector<float> greys; // one per column of area
    ColumnGreysNode(const QRect& a, std::vector<float> g) : area(fromQRect(a)), greys(std::move(g)) {
        extent = QRectF(a);
        finish();
        rowsRepeatInBounds = true;
    }
    void render(const Ctx&, const IRect& r, float* dst, int stride) const override {
        zeroOutside(r, area, dst, stride);
        const IRect in = intersect(r, area);
        if (in.empty()) return;
        const float* g = greys.data() + (in.x - area.x);
        float* first = rowPtr(dst, stride, in.y - r.y) + 4 * (in.x - r.x);
        for (int i = 0; i < in.w; ++i)
            storeF(first + 4 * i, v4{g[i], g[i], g[i], 1.0f});
        for (int y = in.y + 1; y < in.top(); ++y)
            std::memcpy(rowPtr(dst, stride, y - r.y) + 4 * (in.x - r.x), first,
                        sizeof(float) * 4 * size_t(in.w));
    }
};

} // namespace
} // namespace picture_detail

Picture Picture::columnGreys(const QRect& area, std::vector<float> greys) {
    if (area.isEmpty() || greys.size() != size_t(area.width())) return {};
    for (float& g : greys)
        g = std::clamp(g, 0.0f, 1.0f);
    return Picture(std::make_shared<picture_detail::ColumnGreysNode>(area, std::move(greys)));
}

} // namespace brisma
