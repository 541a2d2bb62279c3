/*
 * Turns each call on a picture into a node of an immutable recipe graph, and renders such graphs
 * into pixel buffers. The operations settle simple cases themselves (empty, identity, infinite)
 * and pass the rest to node factories, with ptrOf() putting a transparent node where a picture has
 * none. Recipe pixels are worked out in render() and averageColor(); toImage() and baked() go
 * through render(). There each tile reaches the target either as bytes straight from the root node
 * or as floats through storeTile(). Rows run upward in nodes and downward in images, so they are
 * flipped once on the way in and once on the way out.
 */
#include "Cadrion/picture/Picture.h"

#include "Cadrion/picture/PictureKernels.h"
#include "Cadrion/picture/PictureNode.h"
#include "Cadrion/picture/PixelMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace brisma {

using namespace picture_detail;

namespace {

// Finite on purpose: -kInf / 2 + kInf is an ordinary number, where true infinities would give NaN
// in rectangle arithmetic.
constexpr double kInf = 1e15;

// One shared transparent node stands in for the null node of an empty picture, so factories and
// the renderer need no null case.
NodePtr emptyNode() {
    static const NodePtr e = makeSolid({0, 0, 0, 0});
    return e;
}

// The pointer is borrowed: it is valid only while p or another owner keeps the node alive.
const Node* nodeOf(const Picture& p) {
    return p.node() ? p.node().get() : emptyNode().get();
}
NodePtr ptrOf(const Picture& p) {
    return p.node() ? p.node() : emptyNode();
}

std::array<float, 4> premultiplied(const QColor& c) {
    const QColor rgb = c.toRgb();
    const float a = float(rgb.alphaF());
    return {float(rgb.redF()) * a, float(rgb.greenF()) * a, float(rgb.blueF()) * a, a};
}

// 4 x 4 ordered dither, centred on zero, in units of one 8-bit step.
constexpr float kBayer[16] = {0, 8, 2, 10, 12, 4, 14, 6, 3, 11, 1, 9, 15, 7, 13, 5};

// The cast truncates, so the added 0.5 rounds to nearest: 0.5 gives 127.5 + 0.5 = 128. Clamping
// has to precede the cast, since converting an out-of-range float to uint8_t is undefined.
inline uint8_t toByte(float v, float bias) {
    const float s = v * 255.0f + 0.5f + bias;
    return uint8_t(std::clamp(s, 0.0f, 255.0f));
}

} // namespace

namespace picture_detail {
// Copies one tile into its place in the target. px holds tile.w * 4 floats a row without padding,
// bottom row first, while the target starts with the region's top row. With a region covering y 0
// to 99, absY 99 lands in row 0 and absY 64 in row 35.
void storeTile(const IRect& region, const RenderTarget& t, const IRect& tile, const float* px, bool dither) {
    for (int y = 0; y < tile.h; ++y) {
        const int absY = tile.y + y;
        const int row = region.top() - 1 - absY;
        uint8_t* line = static_cast<uint8_t*>(t.data) + qsizetype(row) * t.bytesPerLine;
        // A null px means a wholly transparent tile. It must still be written, because the target
        // may hold uninitialised memory, as a new QImage does.
        if (!px) {
            const size_t bpp = t.format == PixelFormat::RGBA32F ? 16 : 4; // zero bytes: 0.0f or 0
            std::memset(line + bpp * size_t(tile.x - region.x), 0, bpp * size_t(tile.w));
            continue;
        }
        const float* s = px + qsizetype(y) * tile.w * 4;
        const int x0 = tile.x - region.x;
        if (t.format == PixelFormat::RGBA32F) {
            float* o = reinterpret_cast<float*>(line) + qsizetype(x0) * 4;
            for (int i = 0; i < tile.w; ++i) {
                // Colour is limited to the pixel's alpha, which keeps the result validly
                // premultiplied: colour 0.7 at alpha 0.5 is stored as 0.5.
                const float a = std::clamp(s[4 * i + 3], 0.0f, 1.0f);
                for (int k = 0; k < 3; ++k)
                    o[4 * i + k] = std::clamp(s[4 * i + k], 0.0f, a);
                o[4 * i + 3] = a;
            }
            continue;
        }
        uint8_t* o = line + qsizetype(x0) * 4;
        const bool bgra = t.format == PixelFormat::BGRA8;
        float bias[4];
        // The phase comes from absolute picture coordinates, not from the tile's corner, so the
        // pattern runs on unbroken across tile borders.
        if (dither) ditherPattern(tile.x, absY, bias);
        floatsToBytes(s, tile.w, bgra, dither ? bias : nullptr, o);
    }
}

void ditherPattern(int x, int y, float bias[4]) {
    // Phase of the 4 x 4 pattern: column x uses entry (x & 3); rows start on any column.
    const float* bayerRow = kBayer + 4 * (y & 3);
    // Entries 0 to 15 become offsets from -0.469 to +0.469 of a byte step. Staying under half a
    // step, they leave a value that is already a whole byte unchanged after rounding. For x = 5, y
    // = 0 the first entry is 8, giving 0.031. The & 3 also wraps negative coordinates correctly:
    // -1 becomes 3.
    for (int k = 0; k < 4; ++k)
        bias[k] = (bayerRow[(x + k) & 3] - 7.5f) / 16.0f;
}
} // namespace picture_detail

Picture::Picture() = default;
Picture::Picture(std::shared_ptr<const Node> node) : node_(std::move(node)) {}

QRectF Picture::infiniteExtent() {
    return QRectF(-kInf / 2, -kInf / 2, kInf, kInf);
}
// One unbounded side is enough, so a solid colour cropped to an endless strip still counts as
// infinite. The limit of half kInf leaves room for extents that were cut or moved a little.
bool Picture::isInfinite(const QRectF& r) {
    return r.width() >= kInf * 0.5 || r.height() >= kInf * 0.5;
}

// ---- makers ----

Picture Picture::fromImage(const QImage& image, QPointF origin) {
    if (image.isNull() || image.width() <= 0 || image.height() <= 0) return {};
    QImage img = image;
    bool bgra;
    switch (img.format()) {
    case QImage::Format_RGBA8888_Premultiplied:
    case QImage::Format_RGBX8888:
        bgra = false;
        break;
    case QImage::Format_ARGB32_Premultiplied:
    case QImage::Format_RGB32:
        // These formats are native 32-bit words, so their bytes lie in the order B, G, R, A only
        // on a little-endian machine; elsewhere they are converted.
        bgra = QSysInfo::ByteOrder == QSysInfo::LittleEndian;
        if (!bgra) img = img.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
        break;
    default:
        img = img.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
        bgra = false;
        break;
    }
    // This copy shares the pixels and keeps them alive for the bitmap. If the caller later edits
    // its own QImage, that one detaches and the picture stays as it was.
    auto keep = std::make_shared<QImage>(img);
    Bitmap b;
    // The one y-flip: row 0 of the picture is the image's last scan line.
    b.row0 = keep->constScanLine(keep->height() - 1);
    // A negative stride climbs from the last scan line. With 3 lines of 16 bytes, row 0 is at byte
    // 32, row 1 at 16 and row 2 at 0.
    b.stride = -qsizetype(keep->bytesPerLine());
    b.width = keep->width();
    b.height = keep->height();
    b.bgra = bgra;
    b.owner = keep;
    Picture p(makeBitmap(std::move(b), 0, 0));
    if (origin.isNull()) return p;
    return p.translated(origin.x(), origin.y());
}

Picture Picture::fromRgba(const void* data, int width, int height, qsizetype bytesPerLine, PixelFormat format,
                          std::shared_ptr<const void> owner, QPointF origin) {
    if (!data || width <= 0 || height <= 0) return {};
    // Float input is reduced to 8 bits, with values outside 0..1 clamped. The pixels are copied
    // here, so owner is not kept.
    if (format == PixelFormat::RGBA32F) {
        QImage img(width, height, QImage::Format_RGBA8888_Premultiplied);
        for (int y = 0; y < height; ++y) {
            const float* s =
                reinterpret_cast<const float*>(static_cast<const uint8_t*>(data) + y * bytesPerLine);
            uint8_t* o = img.scanLine(y);
            for (int i = 0; i < width * 4; ++i)
                o[i] = toByte(std::clamp(s[i], 0.0f, 1.0f), 0);
        }
        return fromImage(img, origin);
    }
    Bitmap b;
    // With an owner the buffer is read in place, so its pixels must not change while the picture
    // is in use.
    if (owner) {
        b.owner = std::move(owner);
        b.row0 = static_cast<const uint8_t*>(data) + qsizetype(height - 1) * bytesPerLine;
        b.stride = -bytesPerLine;
    } else {
        // The copy reverses the rows and drops line padding, hence the positive, tight stride
        // below.
        auto copy = std::make_shared<std::vector<uint8_t>>(size_t(width) * 4 * size_t(height));
        for (int y = 0; y < height; ++y)
            std::memcpy(copy->data() + size_t(height - 1 - y) * width * 4,
                        static_cast<const uint8_t*>(data) + qsizetype(y) * bytesPerLine, size_t(width) * 4);
        b.row0 = copy->data();
        b.stride = qsizetype(width) * 4;
        b.owner = copy;
    }
    b.width = width;
    b.height = height;
    b.bgra = format == PixelFormat::BGRA8;
    Picture p(makeBitmap(std::move(b), 0, 0));
    return origin.isNull() ? p : p.translated(origin.x(), origin.y());
}

Picture Picture::solid(const QColor& color) {
    return Picture(makeSolid(premultiplied(color)));
}
Picture Picture::solid(float r, float g, float b, float a) {
    return Picture(makeSolid({r, g, b, a}));
}

Picture Picture::linearGradient(QPointF p0, const QColor& c0, QPointF p1, const QColor& c1) {
    return Picture(makeGradient(p0, premultiplied(c0), p1, premultiplied(c1)));
}

// ---- properties ----

QRectF Picture::extent() const {
    return node_ ? node_->extent : QRectF();
}
bool Picture::isEmpty() const {
    return !node_ || node_->bounds.empty();
}
bool Picture::isInfinite() const {
    return isInfinite(extent());
}
bool Picture::isBitmap() const {
    int x, y;
    return node_ && bitmapOf(node_.get(), &x, &y);
}

QRect Picture::pixelExtent() const {
    if (!node_ || isInfinite() || node_->bounds.empty()) return {};
    const IRect b = outwardBounds(extent());
    return QRect(b.x, b.y, b.w, b.h);
}

// ---- geometry ----

Picture Picture::cropped(const QRectF& rect) const {
    if (isEmpty()) return {};
    return Picture(makeCrop(ptrOf(*this), rect));
}

Picture Picture::transformed(const QTransform& t) const {
    if (isEmpty()) return {};
    if (t.isIdentity()) return *this;
    // A transform that flattens the plane, such as scaled(0, 1), leaves no area to show, so the
    // result is empty.
    if (!t.isInvertible()) return {};
    return Picture(makeTransform(ptrOf(*this), t));
}

Picture Picture::translated(qreal dx, qreal dy) const {
    return transformed(QTransform::fromTranslate(dx, dy));
}
Picture Picture::scaled(qreal sx, qreal sy) const {
    return transformed(QTransform::fromScale(sx, sy));
}

Picture Picture::rotated(qreal degrees, QPointF about) const {
    // QTransform::rotate turns counter-clockwise in a y-up space for positive angles.
    QTransform t;
    // QTransform applies the call made last to a point first: about moves to the origin, the turn
    // happens there, and then it moves back.
    t.translate(about.x(), about.y());
    t.rotate(degrees);
    t.translate(-about.x(), -about.y());
    return transformed(t);
}

Picture Picture::movedTo(QPointF point) const {
    // An infinite picture has no corner to place, so it is returned as it is.
    if (isEmpty() || isInfinite()) return *this;
    const QRectF e = extent();
    return translated(point.x() - e.x(), point.y() - e.y());
}

Picture Picture::perspective(const QRectF& source, QPointF tl, QPointF tr, QPointF br, QPointF bl) const {
    if (isEmpty() || source.isEmpty()) return {};
    const QPointF quad[4] = {tl, tr, br, bl};
    NodePtr n = makePerspective(ptrOf(*this), source, quad);
    return n ? Picture(std::move(n)) : Picture();
}

Picture Picture::oriented(int o) const {
    // Values outside 2 to 8 count as upright.
    if (isEmpty() || o <= 1 || o > 8) return *this;
    // The turn or mirror about the origin, then moved so the extent starts where it started.
    QTransform t;
    // The first four arguments map (x, y) to (m11 x + m21 y, m12 x + m22 y). Case 6 thus sends (1,
    // 0) to (0, -1), which is clockwise with y up.
    switch (o) {
    case 2:
        t = QTransform(-1, 0, 0, 1, 0, 0);
        break; // mirror left-right
    case 3:
        t = QTransform(-1, 0, 0, -1, 0, 0);
        break; // half turn
    case 4:
        t = QTransform(1, 0, 0, -1, 0, 0);
        break; // mirror top-bottom
    case 5:
        t = QTransform(0, -1, -1, 0, 0, 0);
        break; // mirrored, then quarter turn counter-clockwise
    case 6:
        t = QTransform(0, -1, 1, 0, 0, 0);
        break; // quarter turn clockwise
    case 7:
        t = QTransform(0, 1, 1, 0, 0, 0);
        break; // mirrored, then quarter turn clockwise
    case 8:
        t = QTransform(0, 1, -1, 0, 0, 0);
        break; // quarter turn counter-clockwise
    }
    if (isInfinite()) return transformed(t);
    const QRectF e = extent();
    const QRectF m = t.mapRect(e);
    // The move is appended, so it acts after the turn. A 4 x 3 extent at the origin under case 6
    // maps to y from -4 to 0; moving it up by 4 gives a 3 x 4 extent at the origin.
    t *= QTransform::fromTranslate(e.x() - m.x(), e.y() - m.y());
    return transformed(t);
}

int Picture::orientationForQuarterTurns(int q) {
    static const int table[4] = {1, 8, 3, 6};
    // The remainder of a negative number is negative in C++, so 4 is added: q = -1 gives index 3,
    // orientation 6, a clockwise quarter turn.
    return table[((q % 4) + 4) % 4];
}

Picture Picture::quarterTurned(int q) const {
    return oriented(orientationForQuarterTurns(q));
}

Picture Picture::clampedToExtent() const {
    if (isEmpty() || isInfinite()) return *this;
    return Picture(makeClamp(ptrOf(*this)));
}

// ---- compositing ----

Picture Picture::over(const Picture& background) const {
    if (isEmpty()) return background;
    if (background.isEmpty()) return *this;
    return Picture(makeOver(ptrOf(*this), ptrOf(background)));
}

Picture Picture::blendWithMask(const Picture& background, const Picture& mask) const {
    // Unlike over(), nothing is skipped for empty pictures: an empty side counts as transparent
    // and still fades the other one where the mask asks for it.
    return Picture(makeBlend(ptrOf(*this), ptrOf(background), ptrOf(mask), false));
}

Picture Picture::blendWithAlphaMask(const Picture& background, const Picture& mask) const {
    return Picture(makeBlend(ptrOf(*this), ptrOf(background), ptrOf(mask), true));
}

// ---- filters ----

Picture Picture::gaussianBlur(double sigma) const {
    // Written as a negated comparison so that a NaN sigma also returns the picture unchanged.
    if (isEmpty() || !(sigma > 0.05)) return *this;
    return Picture(makeBlur(ptrOf(*this), sigma));
}

Picture Picture::maskedVariableBlur(const Picture& mask, double radius) const {
    if (isEmpty() || !(radius > 0.05) || mask.isEmpty()) return *this;
    return Picture(makeVariableBlur(ptrOf(*this), ptrOf(mask), radius));
}

Picture Picture::colorMatrix(const std::array<float, 4>& r, const std::array<float, 4>& g,
                             const std::array<float, 4>& b, const std::array<float, 4>& a,
                             const std::array<float, 4>& bias) const {
    if (isEmpty()) return {};
    return Picture(makeColorMatrix(ptrOf(*this), {r, g, b, a, bias}));
}

Picture Picture::multipliedAlpha(float f) const {
    // Factors above 1 act as 1; this method never raises alpha.
    if (f >= 1.0f) return *this;
    if (f <= 0.0f) return {};
    return colorMatrix({1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, f});
}

Picture Picture::colorClamp(const std::array<float, 4>& lo, const std::array<float, 4>& hi) const {
    if (isEmpty()) return {};
    return Picture(makeColorClamp(ptrOf(*this), lo, hi));
}

Picture Picture::gamma(float power) const {
    if (isEmpty() || power == 1.0f) return *this;
    return Picture(makeGamma(ptrOf(*this), power));
}

Picture Picture::areaAverage(const QRectF& rect) const {
    return Picture(makeAreaAverage(ptrOf(*this), rect));
}

std::array<float, 4> Picture::averageColor(const QRectF& rect) const {
    // Computed at once, whereas areaAverage() only adds a node. normalized() admits negative
    // sides: x 10 with width -4 covers 6 to 10.
    const auto a = averageOf(nodeOf(*this), centreBounds(rect.normalized()), 0);
    return {float(a[0]), float(a[1]), float(a[2]), float(a[3])};
}

// ---- rendering ----

bool Picture::render(const QRect& region, const RenderTarget& t, const RenderOptions& options) const {
    // All checks come before the first write, so a refused target keeps its contents. Lines longer
    // than the pixels need are accepted as padding.
    if (region.isEmpty() || !t.data || t.width != region.width() || t.height != region.height()) return false;
    const int bpp = t.format == PixelFormat::RGBA32F ? 16 : 4;
    if (t.bytesPerLine < qsizetype(t.width) * bpp) return false;
    const IRect r = fromQRect(region);
    Ctx ctx;
    ctx.maxThreads = options.maxThreads;
    const Node* root = nodeOf(*this);
    plan(ctx, root, r, true);
    // Tiles of bitmaps alone go from bytes to bytes.
    const auto direct = [&](const IRect& tile) {
        ByteRows out;
        out.bytesPerLine = t.bytesPerLine;
        // Points at the tile's top-left pixel in the target. With the region's top at 100 and the
        // tile's at 64, that is row 36, the row storeTile() would choose.
        out.top = static_cast<uint8_t*>(t.data) + qsizetype(r.top() - tile.top()) * t.bytesPerLine +
                  qsizetype(tile.x - r.x) * 4;
        out.bgra = t.format == PixelFormat::BGRA8;
        out.dither = options.dither;
        return root->storeBytes(tile, out);
    };
    // Float targets get an empty function, because the direct path addresses four-byte pixels.
    renderTiles(
        ctx, root, r, [&](const IRect& tile, const float* px) { storeTile(r, t, tile, px, options.dither); },
        t.format == PixelFormat::RGBA32F ? std::function<bool(const IRect&)>() : direct);
    return true;
}

QImage Picture::toImage(const QRect& region, bool bgra, const RenderOptions& options) const {
    if (region.isEmpty()) return {};
    QImage img(region.size(),
               bgra ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGBA8888_Premultiplied);
    // The image is null when its memory could not be allocated.
    if (img.isNull()) return {};
    RenderTarget t{img.bits(), img.width(), img.height(), img.bytesPerLine(),
                   bgra ? PixelFormat::BGRA8 : PixelFormat::RGBA8};
    render(region, t, options);
    return img;
}

Picture Picture::baked(int maxSide, const RenderOptions& options) const {
    if (isEmpty() || isInfinite()) return *this;
    const QRect r = pixelExtent();
    // Oversized pictures, and below those whose image cannot be allocated, come back as their
    // recipe, so the caller still has something to draw.
    if (r.width() < 1 || r.height() < 1 || r.width() > maxSide || r.height() > maxSide) return *this;
    QImage img = toImage(r, false, options);
    if (img.isNull()) return *this;
    // The result's extent is the rounded one: a picture spanning x 0.5 to 2.2 becomes a bitmap
    // from 0 to 3, its partly covered edges stored as alpha.
    return fromImage(img, QPointF(r.x(), r.y()));
}

void Picture::setThreadCount(int threads) {
    setWorkerCount(threads);
}
int Picture::threadCount() {
    return workerCount();
}

} // namespace brisma
