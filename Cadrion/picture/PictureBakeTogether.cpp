// Several pictures baked in one pool phase, each tile halving the pixels it has just stored into its
// bitmap's levels: the levels a warp then samples cost no phase of their own, and a tile halves pixels
// still in its core's cache. The phase runs on while the caller goes on building what reads the bitmaps.
// Tiles are whole blocks of the deepest level made, so that each level's pixels come from the tile's own
// pixels alone, as a whole-bitmap halving would make them. A part cut from a bake on such a block has its own
// levels made by the same tiles.
#include "Cadrion/picture/Picture.h"
#include "Cadrion/picture/PictureBitmapNode.h"

#include <algorithm>
#include <optional>

namespace brisma {

using namespace picture_detail;

namespace {

// A bitmap whose levels a bake's tiles make: the bake's own, or a part cut from its pixels.
struct Leveled {
    std::shared_ptr<BitmapNode> bitmap;
    IRect rect;     // in the bake's place
    int levels = 0; // halvings the tiles make
};

struct Baking {
    size_t index = 0;                 // of the picture
    IRect place;                      // in the block the pictures are drawn side by side in
    QRect extent;                     // where the picture lies
    std::shared_ptr<uint8_t[]> bytes; // rows from the top down
    std::vector<Leveled> leveled;     // the bake's own bitmap first
    int levels() const { return leveled.front().levels; }
};

// Lays out the levels up to those a perspective warp shrinking the bitmap by up to `footprint` asks for
// (it allows a quarter more); how many there are to make.
int layOutLevels(const BitmapNode& bitmap, double footprint) {
    const int levels = levelsFor(float(footprint) * 1.25f);
    if (levels <= 0) return 0;
    layOut(bitmap.mips, bitmap.grid());
    return std::min(levels, bitmap.mips.laidOut - 1);
}

// Levels 1 .. out.levels of the part of tile (in the bake's place) inside out, from the pixels below them:
// the tile's own alone.
void halveTile(const Leveled& out, const IRect& tile) {
    const IRect part = intersect(tile, out.rect);
    if (part.empty()) return;
    const Pyramid<uint8_t>& mips = out.bitmap->mips;
    int x0 = part.x - out.rect.x, x1 = part.right() - out.rect.x, y0 = part.y - out.rect.y,
        y1 = part.top() - out.rect.y;
    for (int l = 1; l <= out.levels; ++l) {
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
    const int block = 1 << b.levels();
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

// A bitmap over part of b's bytes: `in`, inside b's extent.
std::shared_ptr<BitmapNode> bitmapOver(const Baking& b, const IRect& in) {
    const BitmapNode& whole = *b.leveled.front().bitmap;
    Bitmap bm = whole.bm;
    bm.row0 = whole.bm.row0 + qsizetype(in.y - whole.oy) * whole.bm.stride + qsizetype(in.x - whole.ox) * 4;
    bm.width = in.w, bm.height = in.h;
    return std::make_shared<BitmapNode>(std::move(bm), in.x, in.y);
}

// The part a cut asks of b, as a bitmap whose levels b's tiles make; none when it holds nothing of b or its
// corner is not on a whole block of b's levels.
std::optional<Leveled> cutOf(const Baking& b, const QRect& rect, double footprint) {
    const QRect in = rect & b.extent;
    const int block = 1 << b.levels();
    if (in.isEmpty() || (in.x() - b.extent.x()) % block != 0 || (in.y() - b.extent.y()) % block != 0)
        return std::nullopt;
    Leveled cut;
    cut.bitmap = bitmapOver(b, fromQRect(in));
    cut.rect = {b.place.x + in.x() - b.extent.x(), b.place.y + in.y() - b.extent.y(), in.width(),
                in.height()};
    cut.levels = std::min(layOutLevels(*cut.bitmap, footprint), b.levels());
    return cut;
}

// Picture i, whose pixel extent is r, to bake at x in the block by `work`.
Baking bakingFor(size_t i, const QRect& r, int x, double footprint, std::shared_ptr<const PoolWork> work) {
    Baking b;
    b.index = i;
    b.place = {x, 0, r.width(), r.height()};
    b.extent = r;
    b.bytes.reset(new uint8_t[size_t(r.width()) * size_t(r.height()) * 4]);
    Bitmap bm;
    bm.row0 = b.bytes.get() + qsizetype(r.height() - 1) * r.width() * 4;
    bm.stride = -qsizetype(r.width()) * 4;
    bm.width = r.width(), bm.height = r.height();
    bm.owner = b.bytes;
    bm.pending = std::move(work);
    Leveled own;
    own.bitmap = std::make_shared<BitmapNode>(std::move(bm), r.x(), r.y());
    own.rect = b.place;
    own.levels = layOutLevels(*own.bitmap, footprint);
    b.leveled.push_back(std::move(own));
    return b;
}

// What a bake's pieces read and write, kept until the last of them has run.
struct BakeState {
    Picture block;
    Ctx ctx;
    std::vector<Baking> bakings;
    std::vector<std::pair<size_t, IRect>> tiles;
};

// Starts drawing the block's region into the bakings' bytes and their levels, in one pool phase that runs
// on while the caller goes on: `work`, which the bakings' bitmaps wait for before their pixels are read.
void startBake(PoolWork& work, const Picture& block, const IRect& region, const std::vector<Baking>& bakings,
               qint64 area, int maxThreads) {
    auto state = std::make_shared<BakeState>();
    state->block = block;
    state->ctx.maxThreads = maxThreads;
    state->bakings = bakings;
    plan(state->ctx, block.node().get(), region);
    // As finely as a render cuts a part costly all over, shared among the pictures by their areas.
    const qint64 pieces =
        std::max<qint64>(area / 16384, std::min<qint64>(8 * workersFor(maxThreads), area / 2048));
    std::vector<std::pair<size_t, IRect>>& tiles = state->tiles;
    for (size_t k = 0; k < bakings.size(); ++k)
        cutTiles(bakings[k], std::max<qint64>(1, pieces * bakings[k].place.area() / area), tiles, k);
    // The part tiles at the edges last, to fill the gaps at the end of the phase.
    std::stable_sort(tiles.begin(), tiles.end(),
                     [](const auto& a, const auto& b) { return a.second.area() > b.second.area(); });
    // The levels count as made from now: nobody reads them before the pixels they are made from.
    for (const Baking& b : bakings)
        for (const Leveled& out : b.leveled)
            if (out.levels > 0) {
                out.bitmap->mips.count = out.levels + 1;
                out.bitmap->mipCount.store(out.levels + 1, std::memory_order_release);
            }
    const int count = int(tiles.size());
    work.start(
        count,
        [state = std::move(state)](int i) {
            const auto& [k, tile] = state->tiles[size_t(i)];
            const Baking& b = state->bakings[k];
            drawTile(state->ctx, state->block.node().get(), b, tile);
            for (const Leveled& out : b.leveled)
                halveTile(out, tile);
        },
        maxThreads);
}

} // namespace

std::vector<Picture> Picture::bakedTogether(const std::vector<Picture>& pictures,
                                            const std::vector<double>& footprints, int maxThreads,
                                            const std::vector<BakeCut>& cuts, int maxSide) {
    auto footprintOf = [&](size_t i) { return i < footprints.size() ? footprints[i] : 0.0; };
    // Each is drawn moved by whole pixels onto a block beside the others, as one render of them all would
    // draw it, and its bitmap placed back where it was.
    std::vector<Baking> bakings;
    std::vector<int> bakingOf(pictures.size(), -1);
    const auto work = std::make_shared<PoolWork>();
    Picture block;
    int x = 0, height = 0;
    qint64 area = 0;
    for (size_t i = 0; i < pictures.size(); ++i) {
        const Picture& picture = pictures[i];
        if (picture.isEmpty() || picture.isInfinite()) continue;
        const QRect r = picture.pixelExtent();
        if (r.width() < 1 || r.height() < 1 || r.width() > maxSide || r.height() > maxSide) continue;
        block = picture.translated(x - r.x(), -r.y()).over(block);
        bakingOf[i] = int(bakings.size());
        bakings.push_back(bakingFor(i, r, x, footprintOf(i), work));
        x += r.width();
        height = std::max(height, r.height());
        area += bakings.back().place.area();
    }
    std::vector<Picture> result = pictures;
    // Cuts whose levels the tiles make; the others are cut from the bitmaps afterwards.
    std::vector<std::pair<int, size_t>> leveledCut(cuts.size(), {-1, 0});
    for (size_t c = 0; c < cuts.size(); ++c) {
        const int k = cuts[c].picture < pictures.size() ? bakingOf[cuts[c].picture] : -1;
        if (k < 0) continue;
        if (std::optional<Leveled> cut =
                cutOf(bakings[size_t(k)], cuts[c].rect, footprintOf(cuts[c].picture))) {
            leveledCut[c] = {k, bakings[size_t(k)].leveled.size()};
            bakings[size_t(k)].leveled.push_back(std::move(*cut));
        }
    }
    if (!bakings.empty()) {
        startBake(*work, block, {0, 0, x, height}, bakings, area, maxThreads);
        for (const Baking& b : bakings)
            result[b.index] = Picture(b.leveled.front().bitmap);
    }
    std::vector<Picture> rest;
    std::vector<double> restFootprints;
    for (size_t c = 0; c < cuts.size(); ++c) {
        const auto [k, at] = leveledCut[c];
        if (k >= 0) {
            result.push_back(Picture(bakings[size_t(k)].leveled[at].bitmap));
            continue;
        }
        const size_t from = std::min(cuts[c].picture, pictures.size());
        result.push_back(from < pictures.size() ? result[from].cropped(QRectF(cuts[c].rect)) : Picture());
        rest.push_back(result.back());
        restFootprints.push_back(footprintOf(from));
    }
    prepareLevels(rest, restFootprints, maxThreads);
    return result;
}

} // namespace brisma
