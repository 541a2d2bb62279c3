#pragma once

// The CPU image layer: immutable picture recipes rendered on demand into premultiplied RGBA buffers.
//
// Space: pixels, origin at the bottom left, y up. Pixel (x, y) covers [x, x+1] x [y, y+1]; its centre is
// (x + 0.5, y + 0.5). A bitmap placed at the origin covers (0, 0, width, height), its top row at the top.
// Colours are sRGB with premultiplied alpha; intermediates are float, stored results 8-bit.
//
// Extent: the rectangle outside which a picture is transparent. Colours, gradients and clamped pictures have
// an infinite extent (isInfinite()); the empty picture has an empty extent. Operations never evaluate
// pixels: rendering pulls only the requested rectangle through the recipe (plus the margin a filter needs),
// so an infinite or hugely scaled picture never allocates more than what is asked of it.
//
// Thread safety: a Picture is an immutable value, cheap to copy (a shared pointer); any number of threads
// may build on and render the same picture at once. Renders are split into tiles on a shared thread pool;
// the calling thread takes part, so rendering from a pool thread cannot deadlock.

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QTransform>
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

namespace brisma {

namespace picture_detail {
struct Node;
}

// Memory layout of 8-bit pixels (four bytes per pixel in this order, premultiplied) or of float pixels.
enum class PixelFormat {
    RGBA8,   // bytes R, G, B, A: QImage::Format_RGBA8888_Premultiplied
    BGRA8,   // bytes B, G, R, A: QImage::Format_ARGB32_Premultiplied on little-endian, video BGRA buffers
    RGBA32F, // four floats R, G, B, A, premultiplied, 0..1 (not clamped above 1)
};

// A caller's pixel buffer. Rows run from the top of the rendered region down, as in a QImage.
struct RenderTarget {
    void* data = nullptr;
    int width = 0;
    int height = 0;
    qsizetype bytesPerLine = 0;
    PixelFormat format = PixelFormat::RGBA8;
};

struct RenderOptions {
    // Worker threads to use; 0 uses every core.
    int maxThreads = 0;
    // Adds a tiny ordered dither when storing 8-bit pixels, hiding the steps of slow gradients.
    bool dither = false;
};

class Picture {
public:
    // The empty picture: empty extent, transparent everywhere.
    Picture();

    // ---- makers -------------------------------------------------------------------------------------
    // A bitmap, placed with its bottom-left corner at origin (the y-flip happens here, once). Any QImage
    // format is accepted; RGBA8888_Premultiplied and ARGB32_Premultiplied are used without a copy.
    static Picture fromImage(const QImage& image, QPointF origin = {0, 0});
    // A premultiplied buffer of the caller's, rows from the top down (a decoded video frame). With an
    // owner the pixels are used in place and the owner is kept alive as long as the picture; without
    // one they are copied.
    static Picture fromRgba(const void* data, int width, int height, qsizetype bytesPerLine,
                            PixelFormat format, std::shared_ptr<const void> owner = {},
                            QPointF origin = {0, 0});
    // One colour everywhere (infinite extent). QColor is straight alpha; it is premultiplied here.
    static Picture solid(const QColor& color);
    // Premultiplied float colour everywhere (infinite extent).
    static Picture solid(float r, float g, float b, float a);
    // Two-point linear gradient (infinite extent): c0 at and before p0, c1 at and beyond p1 along p0→p1,
    // interpolated linearly in between; constant across the perpendicular direction.
    static Picture linearGradient(QPointF p0, const QColor& c0, QPointF p1, const QColor& c1);
    // Opaque greys that change along x only: column area.x() + i is greys[i] (clamped to 0..1) over the
    // rows of area, transparent outside it. Empty unless there is one grey per column.
    static Picture columnGreys(const QRect& area, std::vector<float> greys);

    static QRectF infiniteExtent();
    static bool isInfinite(const QRectF& rect);

    // ---- properties ---------------------------------------------------------------------------------
    QRectF extent() const;
    bool isEmpty() const;
    bool isInfinite() const;
    // True when the picture is a plain bitmap (fromImage, fromRgba, baked), possibly moved or cropped by
    // whole pixels.
    bool isBitmap() const;

    // ---- geometry -----------------------------------------------------------------------------------
    // Keeps what lies inside rect (pixels whose centres lie inside), the extent becomes extent ∩ rect.
    Picture cropped(const QRectF& rect) const;
    // Affine transform of the plane (y-up): a point p of this picture appears at transform.map(p).
    // Scales and moves are resampled by rows and columns with a tent filter that widens to the footprint
    // when shrinking (an area filter); rotations and shears sample bilinearly, trilinearly from an
    // area-averaged pyramid when shrinking. The picture's edges stay crisp and anti-aliased at any scale
    // (pixel coverage, not transparent bleed). Whole-pixel moves and quarter turns copy pixels exactly.
    // Transforms of transforms are folded into one, so a picture is resampled once.
    Picture transformed(const QTransform& transform) const;
    Picture translated(qreal dx, qreal dy) const;
    Picture scaled(qreal sx, qreal sy) const; // about the origin
    // Counter-clockwise rotation by degrees about a point.
    Picture rotated(qreal degrees, QPointF about = {0, 0}) const;
    // Moves the picture so that its extent starts at point.
    Picture movedTo(QPointF point) const;
    // Perspective transform mapping the rectangle source onto the quad (in y-up space: topLeft is the image
    // of (source.minX, source.maxY), bottomRight of (source.maxX, source.minY)). The whole picture is
    // transformed, not only source; crop first to limit it.
    Picture perspective(const QRectF& source, QPointF topLeft, QPointF topRight, QPointF bottomRight,
                        QPointF bottomLeft) const;
    // EXIF orientation 1..8 (1 up, 2 up mirrored, 3 down = half turn, 4 down mirrored, 5 left mirrored,
    // 6 right = quarter turn clockwise, 7 right mirrored, 8 left = quarter turn counter-clockwise).
    // The result's extent starts where this picture's extent starts.
    Picture oriented(int exifOrientation) const;
    // Quarter turns counter-clockwise (q modulo 4: 0 up, 1 left, 2 down, 3 right); q may be negative.
    Picture quarterTurned(int quarterTurns) const;
    static int orientationForQuarterTurns(int quarterTurns);
    // Edge pixels repeated outward without limit (infinite extent).
    Picture clampedToExtent() const;

    // ---- compositing --------------------------------------------------------------------------------
    // Source-over: this picture over background. Extent: the union.
    Picture over(const Picture& background) const;
    // this × m + background × (1 − m), m the luminance (0.299 R + 0.587 G + 0.114 B) of mask.
    Picture blendWithMask(const Picture& background, const Picture& mask) const;
    // this × m + background × (1 − m), m the alpha of mask.
    Picture blendWithAlphaMask(const Picture& background, const Picture& mask) const;

    // ---- filters ------------------------------------------------------------------------------------
    // Gaussian blur of standard deviation sigma; the extent grows by the blur's reach, about 3 sigma. Large
    // deviations are computed on a grid reduced to a fifth of sigma or finer and drawn back smoothly.
    // Transparent surroundings bleed in: clamp to the extent first to keep the borders.
    Picture gaussianBlur(double sigma) const;
    // Blur whose standard deviation at each pixel is radius × the mask's luminance there (0 keeps the
    // pixel, 1 blurs it by radius).
    Picture maskedVariableBlur(const Picture& mask, double radius) const;
    // On straight (unpremultiplied) colour: out = (r·R, g·G, b·B, a·A dot the colour) + bias, premultiplied
    // again. Each vector is (of R, of G, of B, of A).
    Picture colorMatrix(const std::array<float, 4>& r, const std::array<float, 4>& g,
                        const std::array<float, 4>& b, const std::array<float, 4>& a,
                        const std::array<float, 4>& bias = {0, 0, 0, 0}) const;
    // The alpha multiplied by factor (a colour matrix with alpha vector (0, 0, 0, factor)).
    Picture multipliedAlpha(float factor) const;
    // Straight colour components clamped to [min, max] per channel (R, G, B, A).
    Picture colorClamp(const std::array<float, 4>& min = {0, 0, 0, 0},
                       const std::array<float, 4>& max = {1, 1, 1, 1}) const;
    // Straight colour raised to power (alpha unchanged).
    Picture gamma(float power) const;
    // The premultiplied average of the pixels whose centres lie in rect, as a 1 × 1 picture at
    // (floor rect.x, floor rect.y).
    Picture areaAverage(const QRectF& rect) const;
    // The same average, computed now: premultiplied R, G, B, A in 0..1.
    std::array<float, 4> averageColor(const QRectF& rect) const;

    // ---- rendering ----------------------------------------------------------------------------------
    // Renders region (y-up pixel space, region.y() the bottom row) into target, whose size must be
    // region's; the target's first row receives the region's top row. Pixels outside the extent are
    // transparent. Returns false (and writes nothing) when the target does not fit.
    bool render(const QRect& region, const RenderTarget& target, const RenderOptions& options = {}) const;
    // The region as a QImage in Format_RGBA8888_Premultiplied (or ARGB32_Premultiplied with bgra).
    QImage toImage(const QRect& region, bool bgra = false, const RenderOptions& options = {}) const;
    // The extent rounded outward to whole pixels (empty for an infinite or empty picture).
    QRect pixelExtent() const;
    // Renders the extent rounded outward once into 8-bit pixels and returns a bitmap picture of them at the
    // same place. Returned unchanged when that is empty, infinite, or wider or higher than maxSide.
    Picture baked(int maxSide = 8192, const RenderOptions& options = {}) const;
    // Several pictures baked at once, in one pool phase for all of them, each at its own place as baked()
    // would bake it (undithered), and with the halvings prepareLevels(footprints[i]) would make, made by
    // the tiles that draw the pixels they halve: a frame's slanted halves then need no phase of their own
    // for their levels. A footprint of 0, or none, makes no levels. Empty and infinite pictures, and those
    // wider or higher than maxSide, come back unchanged. After the pictures come the cuts: each the part
    // of a picture's bake within a rectangle, a bitmap over the same bytes, with the levels of its own
    // that its picture's footprint asks for (made by the same tiles where its corner lies on a whole
    // block of the deepest of them, else afterwards).
    // It returns before the pixels are drawn: the bake runs on the pool while the caller goes on building
    // on the results. Every reader of their pixels (a render, toImage, averageColor, prepareLevels, a bake
    // of a picture made of them) first waits for the bake, drawing its remaining pieces itself, so that
    // none sees half-drawn pixels and none waits on a pool that is busy or is its own thread.
    struct BakeCut {
        size_t picture = 0;
        QRect rect;
    };
    static std::vector<Picture> bakedTogether(const std::vector<Picture>& pictures,
                                              const std::vector<double>& footprints, int maxThreads = 0,
                                              const std::vector<BakeCut>& cuts = {}, int maxSide = 8192);
    // Makes now the halvings through which a warp shrinking this bitmap by up to `footprint` source pixels
    // per output pixel samples it, on up to maxThreads threads (0: every core). A warp's render otherwise
    // makes them on first need, one pool phase a level, and shares them with every later render either
    // way. Does nothing for a picture that is not a plain bitmap.
    void prepareLevels(double footprint, int maxThreads = 0) const;
    // prepareLevels of several pictures at once (footprints[i] for pictures[i]), their halvings handed out
    // to the pool together: a frame's slanted halves, baked together, then make theirs in one pool phase
    // instead of one phase or more each.
    static void prepareLevels(const std::vector<Picture>& pictures, const std::vector<double>& footprints,
                              int maxThreads = 0);

    // Identity of the recipe (two copies of one picture compare equal; equal pixels need not).
    bool operator==(const Picture& other) const { return node_ == other.node_; }
    bool operator!=(const Picture& other) const { return node_ != other.node_; }

    // Worker threads of the shared pool (default: every core). For benchmarks.
    static void setThreadCount(int threads);
    static int threadCount();

    explicit Picture(std::shared_ptr<const picture_detail::Node> node);
    const std::shared_ptr<const picture_detail::Node>& node() const { return node_; }

private:
    std::shared_ptr<const picture_detail::Node> node_;
};

} // namespace brisma
