#pragma once

// The one painter of the rendering engine: canvas backgrounds, zooms, the clean status bar, device layers
// and pictures, and the assembly of a whole frame. Everything that depends only on a project's settings and
// a canvas size is made once, baked into pixels and cached; per frame only the screen content is placed and
// the layers are composited. Results are picture recipes: the caller renders them (with `context`).

#include "Cadrion/engine/PreviewMove.h"
#include "Cadrion/picture/Picture.h"

#include <QHash>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <QTransform>
#include <QUuid>
#include <array>
#include <cmath>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

class QPainter;
class QColor;

namespace brisma {

struct BezelInfo;
class BezelCatalogue;
struct CadrionProject;
struct RigLayer;
struct DuoStillLook;

// The engine's errors (domain "Brisma"); the message is the whole text the interface shows.
class EngineError {
public:
    enum Code {
        NoPicture = 1,         // the project's media give no video track
        ExportUnavailable = 2, // no export session can be made
        FrameNotDrawn = 4,     // the compositor cannot draw a request
    };
    explicit EngineError(Code code) : code_(code) {}
    static QString domain() { return QStringLiteral("Brisma"); }
    Code code() const { return code_; }
    QString message() const { return message(code_); }
    static QString message(Code code);

private:
    Code code_;
};

// Nearest whole number, halves away from zero: the rounding of every pixel position and size.
inline double nearest(double v) {
    return std::round(v);
}

// One phone prepared for one canvas. Pictures are baked and placed in canvas coordinates (y up).
struct DeviceLayer {
    Picture bezel; // the frame, transparent inside the screen opening
    Picture mask;  // opaque white over the screen's rounded shape, transparent elsewhere
    QRectF screen; // the screen opening on the canvas, whole pixels
    QRectF island; // the camera island as fractions of the opening, from its top-left corner
};

// How a device layer sits on its canvas.
struct DevicePlacement {
    bool centred = true;
    QRectF rect; // top-left-origin canvas coordinates; only its origin and height are used

    static DevicePlacement centre() { return {}; }
    static DevicePlacement inRect(const QRectF& r) { return {false, r}; }
};

// The zoom in force at a moment: magnification about (x, y), fractions of the canvas, y from the top.
struct ZoomState {
    double scale = 1;
    double x = 0.5;
    double y = 0.5;
    bool includesBackground = true;
};

// A cache that is emptied whole, just before an insert, once it holds more than its bound: it never holds
// more than bound + 1 entries. A negative bound never empties. Not thread-safe: the Composer's lock guards
// its own.
template <class T, class Key = QString> class LayerCache {
public:
    explicit LayerCache(qsizetype bound) : bound_(bound) {}
    const T* find(const Key& key) const {
        auto it = items_.constFind(key);
        return it == items_.constEnd() ? nullptr : &it.value();
    }
    bool contains(const Key& key) const { return items_.contains(key); }
    void insert(const Key& key, T value) {
        if (bound_ >= 0 && items_.size() > bound_) items_.clear();
        items_.insert(key, std::move(value));
    }
    qsizetype size() const { return items_.size(); }
    qsizetype bound() const { return bound_; }
    void clear() { items_.clear(); }

private:
    QHash<Key, T> items_;
    qsizetype bound_;
};

class Composer {
public:
    // The process-wide instance, created on first use and never destroyed.
    static Composer& shared();

    Composer();
    Composer(const Composer&) = delete;
    Composer& operator=(const Composer&) = delete;

    // How every picture of the engine is rendered (all cores, dithered 8-bit stores).
    RenderOptions context;

    // ---- the caches, each call taking the lock itself ---------------------------------------------------
    // How many entries the caches hold now.
    struct CacheSizes {
        qsizetype backgrounds = 0, devices = 0, rigs = 0, rigScales = 0, glyphs = 0, patchMasks = 0,
                  darkGlyphs = 0, duoParts = 0, stills = 0, duoStills = 0, duoShown = 0, duoLayers = 0,
                  duoTurned = 0, duoOnCanvas = 0, duoClear = 0, duoLooks = 0;
    };
    CacheSizes cacheSizes() const;
    // The foldable's rig layer of one pose and its fit scale, by key: null or nothing when not made yet.
    std::shared_ptr<const RigLayer> cachedRig(const QString& key) const;
    void keepRig(const QString& key, std::shared_ptr<const RigLayer> layer);
    std::optional<double> cachedRigScale(const QString& key) const;
    void keepRigScale(const QString& key, double scale);
    // A part of a foldable screen layer's frame or mask that a folding face draws, by key: kept, its
    // bitmap keeps the pyramid its warp shrinks it through from one frame to the next. Nothing when not
    // made yet.
    std::optional<Picture> cachedDuoPart(const QString& key) const;
    void keepDuoPart(const QString& key, const Picture& part);
    // A face of the foldable's still rig as it looks without a recording, warped onto the canvas, by key
    // (DuoStillFaces.h): only the recording's window of it is warped again per frame. Nothing when not made
    // yet.
    std::optional<Picture> cachedDuoStill(const QString& key) const;
    void keepDuoStill(const QString& key, const Picture& face);
    // The parts of such a face's window the nearer faces leave to show, by key (none: they hide it):
    // nothing when not told yet.
    std::optional<std::vector<QRect>> cachedDuoShown(const QString& key) const;
    void keepDuoShown(const QString& key, const std::vector<QRect>& shown);

    // All a still rig's frames work out of their look alone (DuoRendering.cpp), by key: null when not made
    // yet.
    std::shared_ptr<const DuoStillLook> cachedDuoLook(const QString& key) const;
    void keepDuoLook(const QString& key, std::shared_ptr<const DuoStillLook> look);

    // The device-frame catalogue this composer draws from: the process's own unless replaced (tests use
    // fixture lists; `resources` is then where their frame pictures lie).
    void useCatalogue(const BezelCatalogue& catalogue, const QString& resources);
    std::optional<BezelInfo> lookupBezel(const QString& model, const QString& color,
                                         const std::optional<QString>& screen = std::nullopt) const;
    // The frame picture of an entry (its `file` without the extension, as a PNG); empty when missing.
    QString bezelPicturePath(const BezelInfo& entry) const;

    // The same picture rendered once into pixel memory at the same place (its extent rounded outward);
    // returned unchanged when empty, infinite or more than 8192 pixels on a side.
    Picture bake(const Picture& picture) const;
    // The pictures rendered in one render, each returned at its own place (its extent rounded outward):
    // one render shares every core among them where bakes one after another would wait for each. With
    // footprints, each also with the levels a perspective warp shrinking it by up to footprints[i] samples,
    // made by the same render. Undithered, for pictures that are resampled again. Empty and infinite
    // pictures, and those more than 8192 pixels wide or high, come back unchanged. The cuts follow them:
    // parts of the bakes with levels of their own (Picture::bakedTogether).
    std::vector<Picture> bakeTogether(const std::vector<Picture>& pictures,
                                      const std::vector<double>& footprints = {},
                                      const std::vector<Picture::BakeCut>& cuts = {}) const;

    // ---- frame assembly -----------------------------------------------------------------------------
    // One finished canvas picture with extent exactly (0, 0, W, H).
    Picture composite(const CadrionProject& project, double time, QSize size, const Picture& main,
                      const std::optional<Picture>& cover, const std::optional<PreviewMove>& move);
    // The same frame and, for a phone at rest and unzoomed, the baked still layer it shows outside
    // `live` (top-left canvas pixels, even position and size): there the frame's pixels are the still's.
    struct LayeredFrame {
        Picture frame;
        QImage still; // null when the whole frame changes
        QRect live;
        // Within `live`, where the frame is the content alone (top-left canvas pixels); may be empty.
        QRect clear = {};
    };
    LayeredFrame compositeLayered(const CadrionProject& project, double time, QSize size, const Picture& main,
                                  const std::optional<Picture>& cover,
                                  const std::optional<PreviewMove>& move);

    // Everything of a frame but the background, on a transparent canvas; may be the empty picture.
    Picture foreground(const Picture& content, const std::optional<Picture>& cover,
                       const CadrionProject& project, double time, QSize size,
                       const std::optional<PreviewMove>& move);

    // ---- background ---------------------------------------------------------------------------------
    // Where project folders live ("image:" backgrounds are read from <folder>/<ID>/). The store sets it at
    // start-up when it keeps projects elsewhere.
    static QString defaultProjectsFolder();
    void setProjectsFolder(const QString& folder);
    // The canvas background, extent (0, 0, W, H). Holds `lock` for its whole computation.
    Picture background(const CadrionProject& project, QSize size);
    // The cache keys: the picture before the pattern, and the finished picture.
    static QString backgroundBaseKey(const CadrionProject& project, QSize size);
    static QString backgroundKey(const CadrionProject& project, QSize size);
    // An image drawn to fill W × H, centred, the overflow cut off equally on both sides.
    static Picture aspectFill(const QImage& image, QSize size);
    // The automatic pattern colour over a picture: white on dark (luminance ≤ 0.6), black on light.
    static bool prefersBlackPattern(const Picture& base, QSize size);

    // ---- zoom -----------------------------------------------------------------------------------------
    static std::optional<ZoomState> zoom(const CadrionProject& project, double time);

    // ---- clean status bar -----------------------------------------------------------------------------
    // The screen picture with its status bar replaced by a clean one (portrait phone screens only).
    Picture cleanStatusBar(const Picture& screen, const CadrionProject& project, const QRectF& island,
                           double time);
    // A patch's ramp and where it reads the rows above and below it and what it covers, of a screen's
    // extent.
    struct PatchPlan {
        Picture ramp;
        QRectF above, below, crop;
    };
    // What that cleaning works out from the screen's extent alone: where the patches, the strip and the
    // band lie, the patch mask and, for a plan kept for many frames, both colours' glyphs. `cleans` is
    // false where nothing is cleaned.
    struct StatusBarPlan {
        bool cleans = false;
        std::array<QRectF, 3> rects;
        std::array<PatchPlan, 3> patches;
        QRectF strip, band, below;
        Picture mask;
        QSize glyphScreen;
        QRectF island;
        QPointF glyphsAt;
        std::array<Picture, 2> glyphs; // light, dark, placed; empty: looked up when drawn
    };
    StatusBarPlan statusBarPlan(const QRectF& extent, const CadrionProject& project, const QRectF& island,
                                bool withGlyphs = true);
    // cleanStatusBar with a plan made for this screen's extent and island.
    Picture cleanStatusBar(const Picture& screen, const StatusBarPlan& plan, const CadrionProject& project,
                           double time);
    // The three patch rectangles A (centre), B (left), C (right) of a W × H screen, y up.
    static std::array<QRectF, 3> statusBarRects(double width, double height);
    Picture statusBarPatch(const QRectF& rect, double scale, const Picture& screen) const;
    static PatchPlan statusBarPatchPlan(const QRectF& rect, double scale, const QRectF& extent);
    static Picture statusBarPatch(const PatchPlan& plan, const Picture& screen);
    bool prefersDarkGlyphs(const Picture& strip, const CadrionProject& project, qint64 halfSecond);
    Picture statusBarGlyphs(int width, int height, const QRectF& island, bool dark);
    // The glyphs of one colour where a plan places them.
    Picture placedGlyphs(const StatusBarPlan& plan, bool dark);
    Picture patchMask(double scale, const QRectF& extent, const std::array<QRectF, 3>& rects);
    // Draws clock, signal, Wi-Fi and battery; painter origin top left, y down.
    static void drawStatusBar(QPainter& painter, const QColor& color, double scale, double left,
                              double centerY, double right, double width);

    // ---- device layer ---------------------------------------------------------------------------------
    // The island used when a frame picture has none: fractions of the screen opening.
    static constexpr QRectF kDefaultIsland{0.346, 0.0164, 0.3085, 0.0404};

    // From the cache or newly built; always returns a layer. `screen` is the variant name (empty: none).
    DeviceLayer deviceLayer(const CadrionProject& project, QSize size, const QString& screen = {},
                            const DevicePlacement& placement = DevicePlacement::centre());
    static QString deviceKey(const CadrionProject& project, QSize size, const QString& screen,
                             const DevicePlacement& placement, bool landscape);
    // Whether a layer is drawn on its side: centred, not the foldable, and the project's landscape.
    static bool layerIsLandscape(const CadrionProject& project, const DevicePlacement& placement);
    // Builds a layer without the cache.
    DeviceLayer makeDeviceLayer(const CadrionProject& project, QSize size, const QString& screen,
                                const DevicePlacement& placement, bool landscape) const;
    // The picture turned a quarter turn counter-clockwise when landscape (extent back at the origin), then
    // moved by `at`.
    static Picture place(const Picture& picture, bool landscape, QPointF at);
    // The camera island of a frame picture (fractions of the opening `hole`, top-left pixel coordinates).
    static std::optional<QRectF> findIsland(const QImage& frame, const QRectF& hole);

    // ---- device picture -------------------------------------------------------------------------------
    // The device offset: (nearest(W × deviceX), nearest(−H × deviceY)).
    static QPointF deviceOffset(const CadrionProject& project, QSize size);
    // The phone of `layer` with `content` in its screen, moved by `offset`.
    Picture composeDevice(const Picture& content, const DeviceLayer& layer, QPointF offset,
                          const CadrionProject& project, double time);
    // What composeDevice shows inside the screen's rectangle, before the screen's mask and the frame.
    Picture screenContent(const Picture& content, const DeviceLayer& layer, QPointF offset,
                          const CadrionProject& project, double time);
    // The layer's device with `picture` in its screen turned by `quarterTurns`, unmoved (the foldable's
    // fit-or-fill rule and fixed island). `content`, when given, receives where the picture lands: outside
    // it the texture is the same whatever the picture.
    Picture duoScreenTexture(const DeviceLayer& layer, const Picture& picture, int quarterTurns,
                             const CadrionProject& project, double time, QRectF* content = nullptr);
    // The same texture in the frame its quarter turns turn back, where the picture stands upright: its
    // pixels are duoScreenTexture's turned back exactly, drawn without turning the picture (a picture
    // turned inside a render is drawn whole once more, then copied). The frame and mask are turned once per
    // look and kept under `layerKey`. `toTexture` carries this frame onto duoScreenTexture's (a quarter
    // turn about the origin); `content` is where the picture lands, in this frame.
    struct UprightTexture {
        Picture picture;
        QTransform toTexture;
        QRectF content;
    };
    UprightTexture duoUprightTexture(const DeviceLayer& layer, const QString& layerKey,
                                     const Picture& picture, int quarterTurns, const CadrionProject& project,
                                     double time);
    // How a recording of one extent is placed into such a texture and its status bar cleaned.
    struct PlacedLook {
        bool places = false; // false: the picture is taken as it is (empty or infinite)
        QTransform upright;
        StatusBarPlan bar;
    };
    // The frame its quarter turns turn back, with the screen's centre, size and offset.
    struct UprightFrame {
        Picture bezel;
        Picture mask;
        QRectF screen;
        QTransform toTexture;
    };
    // What duoUprightTexture works out of the look alone, for a recording of `extent`; the texture of such
    // a recording is then made from it alone.
    struct UprightLook {
        UprightFrame frame;
        QRectF clear; // where the frame leaves the screen clear and the mask is opaque
        PlacedLook placed;
        bool fit = true;
    };
    UprightLook duoUprightLook(const DeviceLayer& layer, const QString& layerKey, const QRectF& extent,
                               int quarterTurns, const CadrionProject& project);
    UprightTexture duoUprightTexture(const UprightLook& look, const Picture& picture,
                                     const CadrionProject& project, double time);
    // A still face square to the canvas, drawn straight onto it instead of through the upright texture:
    // `toCanvas` (a scale and a move) carries the texture's whole pixels `half` onto the canvas. The
    // picture is resampled once from its own pixels and cleaned at the face's own resolution; the half's
    // frame and mask are scaled onto the canvas once per look and kept.
    Picture duoFaceOnCanvas(const DeviceLayer& layer, const QString& layerKey, const Picture& picture,
                            int quarterTurns, const CadrionProject& project, double time, const QRectF& half,
                            const QTransform& toCanvas);
    // The frame and mask of a still face square to the canvas, scaled onto it.
    struct CanvasFrame {
        Picture bezel;
        Picture mask;
        QRectF clear; // where the frame leaves the screen clear and the mask is opaque
    };
    // What duoFaceOnCanvas works out of the look alone, for a recording of `extent`.
    struct CanvasLook {
        CanvasFrame parts;
        QRect screen; // whole canvas pixels around the screen
        PlacedLook placed;
        bool fit = true;
    };
    CanvasLook duoCanvasLook(const DeviceLayer& layer, const QString& layerKey, const QRectF& extent,
                             int quarterTurns, const CadrionProject& project, const QRectF& half,
                             const QTransform& toCanvas);
    Picture duoFaceOnCanvas(const CanvasLook& look, const Picture& picture, const CadrionProject& project,
                            double time);

    // ---- device turn ----------------------------------------------------------------------------------
    Picture turningDevice(const TurnMove& move, const Picture& content, QPointF offset,
                          const CadrionProject& project, double time, QSize size);
    // Builds every layer a turn of the project's phone draws on a canvas of `size`, either way, so that
    // its first frames cost what the rest do (building one reads and scales the frame picture, tens of
    // milliseconds). Nothing for the foldable, which never turns.
    void prepareTurn(const CadrionProject& project, QSize size);
    // Builds the layers every frame of the project on a canvas of `size` draws from (its background and,
    // for a flat phone, its device and still layers), so that an export's first frames need not wait for
    // them. Frames drawn meanwhile build what is not ready yet themselves.
    void prepareFrames(const CadrionProject& project, QSize size);
    // Where every unzoomed frame of the project on a canvas of `size` draws a recording of `recording`
    // pixels, when that is one and the same shrink in all of them (a phone other than the foldable, the
    // recording upright in it): the transform of the recording's extent onto the canvas. Nothing otherwise;
    // a turn while previewing is not the project's and is not looked at.
    std::optional<QTransform> drawnPlacement(const CadrionProject& project, QSize size, QSize recording);
    // The frame of compositeLayered for a recording that comes already drawnPlacement's transform drawn
    // (`placed`: its pixels where that puts them, its extent the recording's transformed). Nothing when the
    // project does not draw it so at `time`.
    std::optional<LayeredFrame> compositePlaced(const CadrionProject& project, double time, QSize size,
                                                const Picture& placed);

    // ---- turning screen picture -----------------------------------------------------------------------
    // The recording drawn into the layer's screen at angle `angle` (degrees counter-clockwise), prepared at
    // quarter turns q0 and q1 and mixed by `mix`; opaque black where it does not reach, cropped to the
    // screen.
    Picture screenPicture(const Picture& picture, const DeviceLayer& layer, const CadrionProject& project,
                          int q0, int q1, double time, double angle, double mix);
    // The fit or fill scale of a w × h picture turned by `angle` inside `screen`.
    static double contentScale(const CadrionProject& project, double angle, const QRectF& screen,
                               QSizeF size);
    // Fit (black bars) for the foldable unless it fills; fill for every other device.
    static bool fits(const CadrionProject& project);

private:
    // A flat phone (or flat foldable) at rest: its layer and the picture its screen shows.
    struct FlatDevice {
        DeviceLayer layer;
        Picture picture;
        QString screen; // the layer's variant
    };
    // Nothing for the three-dimensional foldable and a phone turning at `time`.
    std::optional<FlatDevice> flatDevice(const Picture& content, const std::optional<Picture>& cover,
                                         const CadrionProject& project, double time, QSize size,
                                         const std::optional<PreviewMove>& move);
    // The background with the frame over it and the screen's shape cut out, baked once per look, canvas
    // and device offset, in pieces around the part of the screen it leaves clear: an unzoomed frame is
    // these over the screen's content.
    struct StillLayer {
        std::vector<Picture> pieces;
        QImage baked; // the pieces' pixels, whole
        QRect live;   // the screen's rectangle grown to even pixels, top-left canvas coordinates
        QRect clear;  // the part the pieces leave out, top-left canvas coordinates; may be empty
    };
    StillLayer stillLayer(const CadrionProject& project, QSize size, const FlatDevice& device,
                          QPointF offset);
    // The screen's content of an unzoomed flat phone's frame under its still layer.
    LayeredFrame underStill(Picture content, const StillLayer& still, QSize size) const;
    // A rectangle (y up) in top-left canvas pixels, grown to even edges so whole 4:2:0 chroma blocks lie
    // in it or out of it; empty when the canvas cuts it to an odd edge.
    static QRect evenLive(const QRectF& rect, QSize size);
    // The foldable's still layer: the background with the rig's faces as they look without a recording.
    struct DuoLayer {
        Picture picture;
        QImage baked; // its pixels
        Picture back; // the background under it
        // The windows the layer last framed (within `live`), cut into parts apart from one another, each
        // with the background in it; and the layer's own pixels everywhere else.
        QRect live;
        std::vector<QRect> windows;
        std::vector<std::pair<QRectF, Picture>> drawn;
        Picture around;
    };
    // An unzoomed frame of the three-dimensional foldable at rest: its baked layer with only the pixels the
    // recording reaches drawn over it, given as a part over that layer. Nothing for any other frame, or
    // when the catalogue cannot draw it.
    std::optional<LayeredFrame> duoStillFrame(const Picture& content, const std::optional<Picture>& cover,
                                              const CadrionProject& project, double time, QSize size,
                                              const std::optional<PreviewMove>& move);
    // The three-dimensional foldable; the empty picture when it cannot be drawn.
    Picture duoForeground(const Picture& content, const std::optional<Picture>& cover,
                          const CadrionProject& project, double time, QSize size,
                          const std::optional<PreviewMove>& move);
    Picture baseBackground(const QString& background, const CadrionProject& project, QSize size,
                           const QString& key);
    // Where placeContent puts a picture of extent `e`: the upright placement (scale and move) and the
    // exact quarter turn after it.
    static std::pair<QTransform, QTransform> placement(const QRectF& e, double scale, int quarterTurns,
                                                       QPointF centre);
    // The transform screenAtBase applies to a picture that needs no status-bar pass (a wide one).
    static QTransform screenTransform(const QRectF& e, const DeviceLayer& layer,
                                      const CadrionProject& project, int q, double angle);
    // The content scaled by `scale`, cleaned upright, then turned by `quarterTurns` and centred on `centre`,
    // resampled once.
    Picture placeContent(const Picture& content, double scale, int quarterTurns, QPointF centre,
                         const CadrionProject& project, const QRectF& island, double time);
    Picture screenAtBase(const Picture& picture, const DeviceLayer& layer, const CadrionProject& project,
                         int q, double time, double angle);
    // The upright texture's frame, mask and screen, turned back once per look and kept.
    UprightFrame uprightFrame(const DeviceLayer& layer, const QString& layerKey, int quarterTurns);
    // The largest rectangle of the upright frame's screen that its frame leaves clear and its mask opaque,
    // whole pixels, found once per look; empty when there is none.
    QRectF clearScreen(const QString& layerKey, int quarterTurns, const UprightFrame& frame);
    PlacedLook placedLook(const QRectF& extent, const DeviceLayer& layer, const UprightFrame& frame,
                          int quarterTurns, const CadrionProject& project, const QTransform& then = {});
    Picture placed(const PlacedLook& look, const Picture& picture, const CadrionProject& project,
                   double time);

    // Guards the caches below and nothing else; no other lock of the engine is taken while it is held.
    mutable std::mutex lock;
    LayerCache<Picture> backgrounds{16};                  // background key and base key
    LayerCache<DeviceLayer> devices{16};                  // device key
    LayerCache<std::shared_ptr<const RigLayer>> rigs{12}; // foldable rig layers of one pose
    LayerCache<double> rigScales{12};                     // fit scales of the foldable
    LayerCache<Picture> duoParts{32};                     // frame and mask halves of the foldable's faces
    LayerCache<StillLayer> stills{4};                     // canvas-sized still layers of flat phones
    LayerCache<Picture> duoStills{32};                    // the still rigs' faces without a recording
    LayerCache<std::vector<QRect>> duoShown{64};          // what nearer still faces leave of a window
    LayerCache<DuoLayer> duoLayers{2};                    // canvas-sized still layers of the foldable's rigs
    LayerCache<Picture> duoTurned{2};                     // one screen's frame and mask turned back, upright
    LayerCache<Picture> glyphs{-1};                       // status-bar glyph pictures, never emptied
    LayerCache<Picture> patchMasks{64};                   // status-bar patch masks
    LayerCache<bool, std::pair<QUuid, qint64>> darkGlyphs{4000}; // dark glyphs per project and half second
    QHash<QUuid, bool> lastDark;                          // the latest decision per project, never emptied
    // The frame and mask of still faces square to the canvas, scaled onto it: a pair is the size of its
    // face, at 4K at most about 1080 × 1510 pixels each with the device filling the canvas (13 MB a pair),
    // so seven pairs hold about 90 MB.
    LayerCache<CanvasFrame> duoOnCanvas{6};
    LayerCache<QRectF> duoClear{8}; // the clear part of a screen texture's frame, per look and turn
    // Still rigs' looks: each holds its screens' frames and masks and its faces without a recording, most of
    // them shared with the caches above; at 4K about 60 MB a look of its own when those have let them go.
    LayerCache<std::shared_ptr<const DuoStillLook>> duoLooks{4};

    QString projectsFolder_;                          // guarded by lock; empty: the default folder
    std::shared_ptr<const BezelCatalogue> catalogue_; // null: the process's catalogue
    QString catalogueResources_;
};

} // namespace brisma
