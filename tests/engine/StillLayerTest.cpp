// A flat phone's frame drawn over its baked still layer against the same frame composed whole, along one
// sequence that zooms, turns, moves the phone and changes the background: every change must bring a new
// still layer, and every frame must match within the dither's noise.

#include "Cadrion/engine/Composer.h"
#include "Cadrion/model/CadrionProject.h"
#include "tests/engine/ComposerFixtures.h"

#include <gtest/gtest.h>

using namespace brisma;
using namespace brisma::testing;

namespace {

ZoomItem zoomItem(double start, double duration, double scale, bool background) {
    ZoomItem z;
    z.id = QUuid::createUuid();
    z.start = start;
    z.duration = duration;
    z.scale = scale;
    z.x = 0.4;
    z.y = 0.3;
    z.zoomsBackground = background;
    return z;
}

struct Step {
    const char* what;
    double time;
    std::function<void(CadrionProject&)> change;
    std::optional<PreviewMove> move;
    bool still; // a flat phone at rest and unzoomed: the frame is its live rectangle over the still
};

// One sequence that zooms, turns, moves the phone and changes its look; each step changes the project
// the steps after it see.
std::vector<Step> sequence() {
    const PreviewMove turn = TurnMove{0, 0, 90, 6};
    return {
        {"at rest", 0.5, {}, {}, true},
        {"zooming in", 2.3, {}, {}, false},
        {"zoomed", 3.5, {}, {}, false},
        {"after the zoom", 5.5, {}, {}, true},
        {"turning", 6.4, {}, turn, false},
        {"turned", 7.5, [](CadrionProject& q) { q.landscape = true; }, turn, true},
        {"moved", 8, [](CadrionProject& q) { q.deviceX = 0.12, q.deviceY = -0.07; }, {}, true},
        {"another background",
         8,
         [](CadrionProject& q) { q.background = QStringLiteral("solid:#FF6633"); },
         {},
         true},
        {"another colour",
         8,
         [](CadrionProject& q) { q.device = QStringLiteral("iPhone Air"), q.color = "Sky Blue"; },
         {},
         true},
        {"zoomed without the background", 11.5, {}, {}, false},
        {"flat foldable",
         14,
         [](CadrionProject& q) {
             q.device = CadrionProject::kDuoDevice, q.color = QStringLiteral("Black");
             q.duoStyleName = QStringLiteral("flat");
         },
         {},
         true},
        {"flat foldable zoomed", 3.5, {}, {}, false},
    };
}

CadrionProject sequenceProject() {
    CadrionProject p = project();
    p.background = QStringLiteral("deep-wave");
    p.zooms = {zoomItem(2, 3, 1.8, true), zoomItem(10, 3, 2, false)};
    return p;
}

// One composer with the fixture frames, a canvas and a recording.
class StillLayer : public ::testing::Test {
protected:
    void SetUp() override { catalogue.install(composer); }

    FixtureCatalogue catalogue;
    Composer composer;
    const QSize canvas{216, 384};
    const Picture main = recording(236, 512, QColor(230, 200, 40));
};

} // namespace

TEST_F(StillLayer, FramesOverTheBakedLayerMatchTheFramesComposedWhole) {
    CadrionProject p = sequenceProject();
    for (const Step& step : sequence()) {
        if (step.change) step.change(p);
        const QImage baked = render(composer.composite(p, step.time, canvas, main, {}, step.move), canvas);
        const QImage whole = render(composedWhole(composer, p, step.time, canvas, main, step.move), canvas);
        const Difference d = compare(baked, whole);
        // The still layer is stored in 8 bits once: where it lets the screen through in part (the
        // screen's rounded edge), that rounding shows as a level or two.
        EXPECT_LE(d.largest, 2) << step.what;
        EXPECT_LT(d.pixels, canvas.width() * canvas.height() / 50) << step.what;
    }
}

// An export renders and converts only the live rectangle and takes the rest from the still: pasted
// together they must be the frame rendered whole, dither and all.
TEST_F(StillLayer, TheLiveRectangleOverTheStillIsTheWholeFrame) {
    CadrionProject p = sequenceProject();
    for (const Step& step : sequence()) {
        SCOPED_TRACE(step.what);
        if (step.change) step.change(p);
        const Composer::LayeredFrame layered =
            composer.compositeLayered(p, step.time, canvas, main, {}, step.move);
        ASSERT_EQ(!layered.still.isNull(), step.still);
        if (!step.still) continue;
        const Difference d =
            compare(pastedOverStill(layered, canvas, composer.context),
                    layered.frame.toImage(QRect(QPoint(0, 0), canvas), false, composer.context));
        EXPECT_EQ(d.largest, 0) << d.pixels << " pixels differ";
    }
}

// An export prepares its frames' layers while its decoder and encoders start: a frame drawn after that
// must find every layer it draws from, and be the frame drawn by a composer that built them itself.
TEST_F(StillLayer, PreparedLayersAreTheOnesTheFramesDrawFrom) {
    CadrionProject p = sequenceProject();
    for (const Step& step : sequence()) {
        SCOPED_TRACE(step.what);
        if (step.change) step.change(p);
        if (step.move && step.time < std::get<TurnMove>(*step.move).start + kMoveDuration) continue;
        Composer prepared, unprepared;
        catalogue.install(prepared);
        catalogue.install(unprepared);
        prepared.prepareFrames(p, canvas);
        const Composer::CacheSizes before = prepared.cacheSizes();
        const QImage frame = render(prepared.composite(p, step.time, canvas, main, {}, step.move), canvas);
        const Composer::CacheSizes after = prepared.cacheSizes();
        EXPECT_EQ(after.backgrounds, before.backgrounds);
        EXPECT_EQ(after.devices, before.devices);
        EXPECT_EQ(after.stills, before.stills);
        const QImage built = render(unprepared.composite(p, step.time, canvas, main, {}, step.move), canvas);
        EXPECT_EQ(compare(frame, built).largest, 0);
    }
}
