// Several pictures baked in one pool phase, each tile halving the pixels it has just stored into its
// bitmap's levels: the levels a warp then samples cost no phase of their own, and a tile halves pixels
// still in its core's cache. Tiles are whole blocks of the deepest level made, so that each level's pixels
// come from the tile's own pixels alone, as a whole-bitmap halving would make them.
#include "Cadrion/picture/Picture.h"
#include "Cadrion/picture/PictureBitmapNode.h"

#include <algorithm>

namespace brisma {

using namespace picture_detail;

namespace {

struct Baking {
    size_t index = 0; // of the picture
    IRect place;      // in the block the pictures are drawn side by side in
    std::shared_ptr<BitmapNode> bitmap;
    std::shared_ptr<uint8_t[]> bytes; // rows from the top down
    int levels = 0;                   // halvings its tiles make
};

// Levels 1 .. b.levels of tile (in block space) from the pixels below them, the tile's own alone.
void halveTile(const Baking& b, const IRect& tile) {
    const Pyramid<uint8_t>& mips = b.bitmap->mips;
    int x0 = tile.x - b.place.x, x1 = tile.right() - b.place.x, y0 = tile.y - b.place.y,
        y1 = tile.top() - b.place.y;
    for (int l = 1; l <= b.levels; ++l) {
        const Grid &src = mips.levels[size_t(l - 1)], &dst = mips.levels[size_t(l)];
        // The tile's part of level l: its corners are on even pixels of level l - 1 but at the bitmap's
        // right or top edge, where the halving repeats the last column or row as it does whole.
        x0 /= 2, x1 = (x1 + 1) / 2, y0 /= 2, y1 = (y1 + 1) / 2;
        const auto* from = static_cast<const uint8_t*>(src.row0) + qsizetype(8) * x0;
        auto* store = static_cast<uint8_t*>(const_cast<void*>(dst.row0)) + qsizetype(4) * x0;
        for (int j = y0; j < y1; ++j) {
            const int r0 = std::min(2 * j, src.h - 1), r1 = std::min(2 * j + 1, src.h - 1);
            halveRow(from + qsizetype(r0) * src.stride, from + qsizetype(r1) * src.stride, src.w - 2 * x0,
                     x1 - x0, store + qsizetype(j) * dst.stride);
        }
    }
}

// Tiles of b's place as a render's fine cut makes them, each a whole number of blocks of its deepest level
// (but at the place's right and top edges): `pieces` of them or more.
void cutTiles(const Baking& b, qint64 pieces, std::vector<std::pair<size_t, IRect>>& tiles, size_t k) {
    const IRect& p = b.place;
    const int block = 1 << b.levels;
    auto whole = [block](int v) { return (v + block - 1) / block * block; };
    const int tw = p.w <= std::max(512, block) ? p.w : whole(256);
    const int nx = (p.w + tw - 1) / tw;
    const int rows = int(std::max<qint64>(1, (pieces + nx - 1) / nx));
    const int th = whole(std::clamp((p.h + rows - 1) / rows, 1, 64));
    for (int y = p.y; y < p.top(); y += th)
        for (int x = p.x; x < p.right(); x += tw)
            tiles.push_back({k, {x, y, std::min(tw, p.right() - x), std::min(th, p.top() - y)}});
}

// Draws one tile of the block into b's bytes, as a render of the block would store it.
void drawTile(const Ctx& ctx, const Node* root, const Baking& b, const IRect& tile) {
    const qsizetype bytesPerLine = qsizetype(b.place.w) * 4;
    ByteRows out;
    out.bytesPerLine = bytesPerLine;
    out.top = b.bytes.get() + qsizetype(b.place.top() - tile.top()) * bytesPerLine +
              qsizetype(tile.x - b.place.x) * 4;
    const RenderTarget target{b.bytes.get(), b.place.w, b.place.h, bytesPerLine, PixelFormat::RGBA8};
    if (root->blankIn(tile)) {
        storeTile(b.place, target, tile, nullptr, false);
        return;
    }
    if (root->storeBytes(tile, out)) return;
    Scratch buf(size_t(tile.w) * tile.h * 4);
    root->render(ctx, tile, buf.data(), tile.w * 4);
    storeTile(b.place, target, tile, buf.data(), false);
}

} // namespace

std::vector<Picture> Picture::bakedTogether(const std::vector<Picture>& pictures,
                                            const std::vector<double>& footprints, int maxThreads,
                                            int maxSide) {
    // Each is drawn moved by whole pixels onto a block beside the others, as one render of them all would
    // draw it, and its bitmap placed back where it was.
    std::vector<Baking> bakings;
    Picture block;
    int x = 0, height = 0;
    qint64 area = 0;
    for (size_t i = 0; i < pictures.size(); ++i) {
        const Picture& picture = pictures[i];
        if (picture.isEmpty() || picture.isInfinite()) continue;
        const QRect r = picture.pixelExtent();
        if (r.width() < 1 || r.height() < 1 || r.width() > maxSide || r.height() > maxSide) continue;
        Baking b;
        b.index = i;
        b.place = {x, 0, r.width(), r.height()};
        b.bytes.reset(new uint8_t[size_t(r.width()) * size_t(r.height()) * 4]);
        Bitmap bm;
        bm.row0 = b.bytes.get() + qsizetype(r.height() - 1) * r.width() * 4;
        bm.stride = -qsizetype(r.width()) * 4;
        bm.width = r.width(), bm.height = r.height();
        bm.owner = b.bytes;
        b.bitmap = std::make_shared<BitmapNode>(std::move(bm), r.x(), r.y());
        // The levels a perspective warp asks for at this footprint (it allows a quarter more).
        const double footprint = i < footprints.size() ? footprints[i] : 0;
        if (const int levels = levelsFor(float(footprint) * 1.25f); levels > 0) {
            layOut(b.bitmap->mips, b.bitmap->grid());
            b.levels = std::min(levels, b.bitmap->mips.laidOut - 1);
        }
        block = picture.translated(x - r.x(), -r.y()).over(block);
        x += r.width();
        height = std::max(height, r.height());
        area += b.place.area();
        bakings.push_back(std::move(b));
    }
    std::vector<Picture> result = pictures;
    if (bakings.empty()) return result;

    Ctx ctx;
    ctx.maxThreads = maxThreads;
    const Node* root = block.node().get();
    plan(ctx, root, {0, 0, x, height});
    // As finely as a render cuts a part costly all over, shared among the pictures by their areas.
    const qint64 pieces =
        std::max<qint64>(area / 16384, std::min<qint64>(8 * workersFor(maxThreads), area / 2048));
    std::vector<std::pair<size_t, IRect>> tiles;
    for (size_t k = 0; k < bakings.size(); ++k)
        cutTiles(bakings[k], std::max<qint64>(1, pieces * bakings[k].place.area() / area), tiles, k);
    // The part tiles at the edges last, to fill the gaps at the end of the phase.
    std::stable_sort(tiles.begin(), tiles.end(),
                     [](const auto& a, const auto& b) { return a.second.area() > b.second.area(); });
    parallelFor(
        int(tiles.size()),
        [&](int i) {
            const auto& [k, tile] = tiles[size_t(i)];
            drawTile(ctx, root, bakings[k], tile);
            halveTile(bakings[k], tile);
        },
        maxThreads);

    for (Baking& b : bakings) {
        if (b.levels > 0) {
            b.bitmap->mips.count = b.levels + 1;
            b.bitmap->mipCount.store(b.levels + 1, std::memory_order_release);
        }
        result[b.index] = Picture(std::move(b.bitmap));
    }
    return result;
}

} // namespace brisma
