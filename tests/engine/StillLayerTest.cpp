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

} // namespace

TEST(StillLayer, FramesOverTheBakedLayerMatchTheFramesComposedWhole) {
    FixtureCatalogue catalogue;
    Composer composer;
    catalogue.install(composer);
    const QSize canvas(216, 384);
    const Picture main = recording(236, 512, QColor(230, 200, 40));

    CadrionProject p = project();
    p.background = QStringLiteral("deep-wave");
    p.zooms = {zoomItem(2, 3, 1.8, true), zoomItem(10, 3, 2, false)};
    const PreviewMove turn = TurnMove{0, 0, 90, 6};

    struct Step {
        const char* what;
        double time;
        std::function<void(CadrionProject&)> change;
        std::optional<PreviewMove> move;
    };
    const std::vector<Step> steps = {
        {"at rest", 0.5, {}, {}},
        {"zooming in", 2.3, {}, {}},
        {"zoomed", 3.5, {}, {}},
        {"after the zoom", 5.5, {}, {}},
        {"turning", 6.4, {}, turn},
        {"turned", 7.5, [](CadrionProject& q) { q.landscape = true; }, turn},
        {"moved", 8, [](CadrionProject& q) { q.deviceX = 0.12, q.deviceY = -0.07; }, {}},
        {"another background",
         8,
         [](CadrionProject& q) { q.background = QStringLiteral("solid:#FF6633"); },
         {}},
        {"another colour",
         8,
         [](CadrionProject& q) { q.device = QStringLiteral("iPhone Air"), q.color = "Sky Blue"; },
         {}},
        {"zoomed without the background", 11.5, {}, {}},
        {"flat foldable",
         14,
         [](CadrionProject& q) {
             q.device = CadrionProject::kDuoDevice, q.color = QStringLiteral("Black");
             q.duoStyleName = QStringLiteral("flat");
         },
         {}},
        {"flat foldable zoomed", 3.5, {}, {}},
    };
    for (const Step& step : steps) {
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
