// The foldable at rest drawn over its baked still layer against the same frame composed whole, along one
// sequence that changes the pose, the background, the colour and the phone's place and zooms: every change
// must bring a new layer, and every frame must match within the dither's noise.

#include "Cadrion/engine/Composer.h"
#include "Cadrion/model/BezelInfo.h"
#include "Cadrion/model/CadrionProject.h"
#include "tests/engine/ComposerFixtures.h"

#include <QImage>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using namespace brisma;
using namespace brisma::testing;

namespace {

// The foldable in two colours, plain frames drawn by the composer (no pictures in the folder).
BezelCatalogue duoCatalogue() {
    QList<BezelInfo> entries;
    for (const char* colour : {"Black", "Silver"})
        for (const auto& [screen, w, hole] :
             {std::tuple{"cover", 600, QList<int>{36, 36, 528, 768}},
              std::tuple{"innerLandscape", 1200, QList<int>{36, 36, 1128, 768}},
              std::tuple{"outerOpen", 1200, QList<int>{636, 36, 528, 768}}}) {
            BezelInfo b;
            b.file = QStringLiteral("duo-%1-%2.png").arg(colour, screen);
            b.model = CadrionProject::kDuoDevice;
            b.color = colour;
            b.width = w;
            b.height = 840;
            b.hole = hole;
            b.radius = 40;
            b.screen = screen;
            entries.append(b);
        }
    return BezelCatalogue(entries);
}

// A recording whose every pixel differs from its neighbours, so that a sample read from the wrong place or
// a stale frame shows.
Picture noise(int w, int h, int seed) {
    QImage image(w, h, QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const unsigned n = unsigned(x * 7919 + y * 104729 + seed * 15485863) * 2654435761u;
            image.setPixel(x, y, qRgba(n >> 24, (n >> 16) & 255, 60 + (n >> 10) % 120, 255));
        }
    return Picture::fromImage(image);
}

struct Step {
    const char* what;
    double time;
    std::function<void(CadrionProject&)> change;
    int seed;   // the recording's frame
    bool still; // at rest and unzoomed: the frame is its live rectangle over the layer
};

std::function<void(CadrionProject&)> pose(DuoPose pose) {
    return [pose](CadrionProject& q) { q.duoPoseName = rawValue(pose); };
}

// One sequence through the poses that changes the look, moves the phone and zooms; each step changes the
// project the steps after it see.
std::vector<Step> sequence() {
    return {
        {"open", 0.5, {}, 1, true},
        {"open, the next frame", 0.6, {}, 2, true},
        {"book", 1, pose(DuoPose::Book), 3, true},
        {"closed", 1, pose(DuoPose::Closed), 4, true},
        {"turned a quarter in handheld", 1, pose(DuoPose::Handheld), 5, true},
        {"tabletop", 1, pose(DuoPose::Tabletop), 6, true},
        {"tent", 1, pose(DuoPose::Tent), 7, true},
        {"tent, the next frame", 1.1, {}, 8, true},
        {"another background", 2, [](CadrionProject& q) { q.background = QStringLiteral("solid:#FF6633"); },
         9, true},
        {"another colour", 2, [](CadrionProject& q) { q.color = QStringLiteral("Silver"); }, 10, true},
        {"moved", 2, [](CadrionProject& q) { q.deviceX = 0.12, q.deviceY = -0.07; }, 11, true},
        {"filling its screen", 2, [](CadrionProject& q) { q.duoFill = true; }, 12, true},
        {"zoomed", 11.5, {}, 13, false},
        {"after the zoom", 14, {}, 14, true},
        {"open portrait", 14, pose(DuoPose::OpenPortrait), 15, true},
    };
}

CadrionProject sequenceProject() {
    CadrionProject p;
    p.device = CadrionProject::kDuoDevice;
    p.color = QStringLiteral("Black");
    p.background = QStringLiteral("deep-wave");
    p.cleanStatusBar = false;
    p.duration = 20;
    p.trimEnd = 20;
    p.duoStyleName = QStringLiteral("3d");
    p.duoPoseName = rawValue(DuoPose::Open);
    ZoomItem zoom;
    zoom.id = QUuid::createUuid();
    zoom.start = 10, zoom.duration = 3, zoom.scale = 1.8, zoom.x = 0.4, zoom.y = 0.3;
    zoom.zoomsBackground = false;
    p.zooms = {zoom};
    return p;
}

class DuoStillLayer : public ::testing::Test {
protected:
    void SetUp() override { composer.useCatalogue(duoCatalogue(), dir.path()); }

    QTemporaryDir dir;
    Composer composer;
    const QSize canvas{320, 400};
};

} // namespace

TEST_F(DuoStillLayer, FramesOverTheBakedLayerMatchTheFramesComposedWhole) {
    CadrionProject p = sequenceProject();
    for (const Step& step : sequence()) {
        SCOPED_TRACE(step.what);
        if (step.change) step.change(p);
        const Picture main = noise(236, 512, step.seed);
        const QImage layered = render(composer.composite(p, step.time, canvas, main, {}, {}), canvas);
        if (step.seed == 1) {
            ASSERT_EQ(composer.cacheSizes().duoLayers, 1);
        }
        const QImage whole = render(composedWhole(composer, p, step.time, canvas, main, {}), canvas);
        const Difference d = compare(layered, whole);
        // The layer is stored in 8 bits once: where the faces let the background through in part (their
        // outlines), that rounding shows as a level or two.
        EXPECT_LE(d.largest, 2);
        EXPECT_LT(d.pixels, canvas.width() * canvas.height() / 50);
    }
}

// An export renders and converts only the live rectangle and takes the rest from the layer: pasted
// together they must be the frame rendered whole, dither and all.
TEST_F(DuoStillLayer, TheLiveRectangleOverTheLayerIsTheWholeFrame) {
    CadrionProject p = sequenceProject();
    for (const Step& step : sequence()) {
        SCOPED_TRACE(step.what);
        if (step.change) step.change(p);
        const Composer::LayeredFrame layered =
            composer.compositeLayered(p, step.time, canvas, noise(236, 512, step.seed), {}, {});
        ASSERT_EQ(!layered.still.isNull(), step.still);
        if (!step.still) continue;
        // The recording is drawn where it lies, not over the whole canvas.
        EXPECT_LT(qint64(layered.live.width()) * layered.live.height(),
                  qint64(canvas.width()) * canvas.height());
        const Difference d =
            compare(pastedOverStill(layered, canvas, composer.context),
                    layered.frame.toImage(QRect(QPoint(0, 0), canvas), false, composer.context));
        EXPECT_EQ(d.largest, 0) << d.pixels << " pixels differ";
    }
}

// What the composer keeps per look (the layers, the faces without a recording, the frame and mask of the
// faces drawn straight onto the canvas) must be what the look draws: each frame of the sequence, drawn by
// a composer that has drawn every step before it, is the frame a composer draws from nothing.
TEST_F(DuoStillLayer, KeptPartsDrawWhatAComposerDrawsFromNothing) {
    CadrionProject p = sequenceProject();
    p.cleanStatusBar = true;
    for (const Step& step : sequence()) {
        SCOPED_TRACE(step.what);
        if (step.change) step.change(p);
        const Picture main = noise(236, 512, step.seed);
        const QImage kept = render(composer.composite(p, step.time, canvas, main, {}, {}), canvas);
        Composer fresh;
        fresh.useCatalogue(duoCatalogue(), dir.path());
        const QImage drawn = render(fresh.composite(p, step.time, canvas, main, {}, {}), canvas);
        const Difference d = compare(kept, drawn);
        EXPECT_EQ(d.largest, 0) << d.pixels << " pixels differ";
        EXPECT_LE(composer.cacheSizes().duoOnCanvas, 7);
    }
}

// A rig's look is kept for its canvas, the sizes of its recordings and whether it cleans their status bars:
// a frame of another canvas, of a recording placed otherwise or with the status bar left as it is, is drawn
// as a composer that has drawn nothing draws it.
TEST_F(DuoStillLayer, AKeptLookIsOnlyTheLookOfItsCanvasRecordingSizeAndStatusBar) {
    struct Case {
        const char* what;
        DuoPose pose;
        QSize canvas;
        QSize recording;
        bool clean;
    };
    const Case cases[] = {
        {"tabletop", DuoPose::Tabletop, canvas, {236, 512}, true},
        {"a larger canvas", DuoPose::Tabletop, {400, 500}, {236, 512}, true},
        {"a wider recording", DuoPose::Tabletop, {400, 500}, {256, 512}, true},
        {"open portrait", DuoPose::OpenPortrait, {400, 500}, {236, 512}, true},
        {"its status bar as recorded", DuoPose::OpenPortrait, {400, 500}, {236, 512}, false},
        {"tent, its cover screen turned", DuoPose::Tent, {400, 500}, {256, 512}, false},
        {"tent on the first canvas", DuoPose::Tent, canvas, {256, 512}, false},
        {"the first recording again, cleaned", DuoPose::Tent, canvas, {236, 512}, true},
    };
    CadrionProject p = sequenceProject();
    int seed = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        p.duoPoseName = rawValue(c.pose);
        p.cleanStatusBar = c.clean;
        const Picture main = noise(c.recording.width(), c.recording.height(), ++seed);
        const QImage kept = render(composer.composite(p, 1, c.canvas, main, {}, {}), c.canvas);
        Composer fresh;
        fresh.useCatalogue(duoCatalogue(), dir.path());
        const QImage drawn = render(fresh.composite(p, 1, c.canvas, main, {}, {}), c.canvas);
        const Difference d = compare(kept, drawn);
        EXPECT_EQ(d.largest, 0) << d.pixels << " pixels differ";
        EXPECT_LE(composer.cacheSizes().duoLooks, 5);
    }
}
