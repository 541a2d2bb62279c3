#include "ComposerFixtures.h"

#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace brisma;
using namespace brisma::testing;

namespace {

ZoomItem zoomItem(double start, double duration, double scale) {
    ZoomItem z;
    z.id = QUuid::createUuid();
    z.start = start;
    z.duration = duration;
    z.scale = scale;
    return z;
}

} // namespace

TEST(Zoom, RampsInHoldsAndRampsOut) {
    CadrionProject p = project();
    EXPECT_FALSE(Composer::zoom(p, 1));
    p.zooms = {zoomItem(2, 3, 2)};
    struct Case {
        double t;
        double scale;
    };
    const Case cases[] = {{2, 1}, {2.4, 1.5}, {2.8, 2}, {3.5, 2}, {4.2, 2}, {4.6, 1.5}, {5, 1}};
    for (const Case& c : cases) {
        const auto z = Composer::zoom(p, c.t);
        ASSERT_TRUE(z) << c.t;
        EXPECT_NEAR(z->scale, c.scale, 1e-9) << c.t;
        EXPECT_TRUE(z->includesBackground);
    }
    EXPECT_FALSE(Composer::zoom(p, 5.0001));
    EXPECT_FALSE(Composer::zoom(p, 1.9999));

    // No transition: the 0.05 s floor. Overlaps: the earlier zoom governs, then the later one jumps in.
    p.zooms = {zoomItem(1, 4, 2), zoomItem(3, 5, 3)};
    p.zooms[0].transitionTime = 0;
    EXPECT_NEAR(Composer::zoom(p, 1.025)->scale, 1.5, 1e-9);
    EXPECT_NEAR(Composer::zoom(p, 4)->scale, 2, 1e-9);
    EXPECT_NEAR(Composer::zoom(p, 5.01)->scale, 3, 1e-9);
}

class CompositeTest : public ::testing::Test {
protected:
    void SetUp() override { catalogue.install(composer); }
    FixtureCatalogue catalogue;
    Composer composer;
    const QSize canvas{108, 192};
    const Picture main = recording(118, 256);
};

TEST_F(CompositeTest, ZoomMagnifiesAboutTheAnchor) {
    CadrionProject p = project();
    const QImage plain = render(composer.composite(p, 0, canvas, main, {}, {}), canvas);
    EXPECT_EQ(composer.composite(p, 0, canvas, main, {}, {}).extent(), QRectF(0, 0, 108, 192));

    // Within 0.001 of 1: exactly the unzoomed frame.
    p.zooms = {zoomItem(0, 10, 1.0005)};
    EXPECT_EQ(render(composer.composite(p, 5, canvas, main, {}, {}), canvas), plain);

    // Scale 2 about the centre, the device alone: the background stays, the device doubles about the
    // anchor (the recording's red middle line moves twice as far from the centre row).
    p.deviceScale = 0.4;
    p.zooms.clear();
    const QImage small = render(composer.composite(p, 0, canvas, main, {}, {}), canvas);
    p.zooms = {zoomItem(0, 10, 2)};
    p.zooms[0].zoomsBackground = false;
    const QImage deviceOnly = render(composer.composite(p, 5, canvas, main, {}, {}), canvas);
    EXPECT_EQ(deviceOnly.pixel(0, 0), small.pixel(0, 0));
    EXPECT_EQ(deviceOnly.pixel(107, 191), small.pixel(107, 191));
    auto redRow = [](const QImage& image) {
        for (int y = 0; y < image.height(); ++y)
            if (qRed(image.pixel(54, y)) > 150 && qGreen(image.pixel(54, y)) < 120) return y;
        return -1;
    };
    ASSERT_GE(redRow(small), 0);
    EXPECT_NEAR(redRow(deviceOnly) - 96, 2 * (redRow(small) - 96), 2);
    // Where the background showed beside the small device, the magnified device shows now.
    EXPECT_NE(deviceOnly.pixel(20, 96), small.pixel(20, 96));

    // Focus y = 0 anchors at the top edge: the top-centre pixel stays, the magnified picture grows down.
    p.zooms[0].zoomsBackground = true;
    p.zooms[0].y = 0;
    const QImage top = render(composer.composite(p, 5, canvas, main, {}, {}), canvas);
    EXPECT_EQ(top.pixel(54, 0), plain.pixel(54, 0));
}

TEST_F(CompositeTest, AbsurdZoomsNeitherFailNorGrow) {
    CadrionProject p = project();
    for (double scale : {0.0, -2.0, 1e12, std::numeric_limits<double>::infinity(), std::nan("")}) {
        p.zooms = {zoomItem(0, 10, scale)};
        const Picture frame = composer.composite(p, 5, canvas, main, {}, {});
        // Never beyond the canvas; a reduced canvas leaves its border transparent.
        EXPECT_TRUE(QRectF(0, 0, 108, 192).contains(frame.extent())) << scale;
        EXPECT_EQ(render(frame, canvas).size(), canvas) << scale;
    }
}

TEST_F(CompositeTest, FramesDrawnOnManyThreadsAtOnceMatchOneThread) {
    // Frame threads share the caches: every thread's picture equals the one drawn alone.
    std::vector<CadrionProject> projects;
    for (const char* background : {"light-wave", "solid:#FF6633", "dusk", "mint"}) {
        CadrionProject p = project();
        p.background = QString::fromLatin1(background);
        p.cleanStatusBar = true;
        p.bgPattern = QStringLiteral("dots");
        projects.push_back(p);
    }
    std::vector<QImage> expected;
    {
        Composer alone;
        catalogue.install(alone);
        for (const CadrionProject& p : projects)
            expected.push_back(render(alone.composite(p, 0.2, canvas, main, {}, {}), canvas));
    }
    std::vector<std::thread> threads;
    std::atomic<int> mismatches{0};
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&, i] {
            for (int k = 0; k < 6; ++k) {
                const size_t which = size_t(i + k) % projects.size();
                if (render(composer.composite(projects[which], 0.2, canvas, main, {}, {}), canvas) !=
                    expected[which])
                    ++mismatches;
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(mismatches.load(), 0);
}
