#include "ComposerFixtures.h"

#include <gtest/gtest.h>

using namespace brisma;
using namespace brisma::testing;

namespace {

double roundHalfAway(double v) {
    return v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5);
}

class DeviceTest : public ::testing::Test {
protected:
    void SetUp() override { catalogue.install(composer); }
    FixtureCatalogue catalogue;
    Composer composer;
};

} // namespace

TEST(DeviceLayerFallback, BuiltInDeviceOnAnEmptyCatalogue) {
    Composer composer;
    QTemporaryDir empty;
    composer.useCatalogue(BezelCatalogue(), empty.path());
    const CadrionProject p = project(); // 0.86

    // The built-in 1350 × 2760 phone, opening (72, 69, 1206, 2622), worked out step by step.
    const double k = std::min(1080 * 0.86 / 1350, 1920 * 0.86 / 2760);
    const double pw = roundHalfAway(1350 * k), ph = roundHalfAway(2760 * k);
    const double x0 = roundHalfAway((1080 - pw) / 2), y0 = roundHalfAway((1920 - ph) / 2);
    const double left = std::floor(72 * k), bottom = std::floor((2760 - 69 - 2622) * k);
    const double right = std::ceil((72 + 1206) * k), top = std::ceil((2760 - 69) * k);
    const QRectF expected(x0 + left, y0 + bottom, right - left, top - bottom);
    EXPECT_EQ(expected, QRectF(179, 176, 722, 1569)); // the arithmetic above, written out

    const DeviceLayer layer = composer.deviceLayer(p, QSize(1080, 1920));
    EXPECT_EQ(layer.screen, expected);
    EXPECT_EQ(layer.bezel.extent(), QRectF(x0, y0, pw, ph));
    EXPECT_EQ(layer.mask.extent(), expected);
    EXPECT_EQ(layer.island, Composer::kDefaultIsland);
    // Cut-out opening, black pill at its top, grey body outside it.
    EXPECT_EQ(pixel(layer.bezel, 540, 960).alpha(), 0);
    EXPECT_EQ(pixel(layer.bezel, 540, int(y0 + ph - (69 + 33 + 55) * k)), QColor(Qt::black));
    EXPECT_GT(pixel(layer.bezel, int(x0 + 10), 960).alpha(), 250);
    EXPECT_EQ(pixel(layer.mask, 540, 960), QColor(Qt::white));
}

TEST_F(DeviceTest, KeysAndCacheHits) {
    CadrionProject p = project();
    p.deviceScale = 0.85;
    EXPECT_EQ(Composer::deviceKey(p, QSize(1080, 1920), {}, DevicePlacement::centre(), false),
              QStringLiteral("iPhone 17 Pro|Cosmic Orange||centre|false|0.85|1080x1920"));
    CadrionProject q = p;
    q.deviceScale = 0.8500000000000001;
    EXPECT_NE(Composer::deviceKey(q, QSize(1080, 1920), {}, DevicePlacement::centre(), false),
              Composer::deviceKey(p, QSize(1080, 1920), {}, DevicePlacement::centre(), false));
    p.deviceScale = 1;
    EXPECT_TRUE(
        Composer::deviceKey(p, QSize(10, 10), {}, DevicePlacement::centre(), false).contains("|1.0|"));

    // The foldable never turns; absent landscape is portrait.
    CadrionProject duo = project(CadrionProject::kDuoDevice, QStringLiteral("Black"));
    duo.landscape = true;
    EXPECT_FALSE(Composer::layerIsLandscape(duo, DevicePlacement::centre()));
    EXPECT_FALSE(Composer::layerIsLandscape(project(), DevicePlacement::centre()));
    p.landscape = true;
    EXPECT_FALSE(Composer::layerIsLandscape(p, DevicePlacement::inRect(QRectF(0, 0, 10, 10))));

    // Same request twice: one entry. Rectangles differing only in width: one entry.
    composer.deviceLayer(project(), QSize(108, 192));
    composer.deviceLayer(project(), QSize(108, 192));
    composer.deviceLayer(project(), QSize(50, 100), {}, DevicePlacement::inRect(QRectF(0, 0, 50, 100)));
    composer.deviceLayer(project(), QSize(50, 100), {}, DevicePlacement::inRect(QRectF(0, 0, 70, 100)));
    EXPECT_EQ(composer.cacheSizes().devices, 2);
}

TEST_F(DeviceTest, DeviceScalesNoEditorWritesStayBounded) {
    const QSize canvas(108, 192);
    for (double scale : {0.0, -1.0, 1e9, std::numeric_limits<double>::infinity(), std::nan("")}) {
        CadrionProject p = project();
        p.deviceScale = scale;
        const DeviceLayer layer = composer.deviceLayer(p, canvas);
        EXPECT_FALSE(layer.bezel.isEmpty()) << scale;
        EXPECT_LE(layer.bezel.extent().height(), 2 * canvas.height()) << scale;
        EXPECT_GE(layer.screen.width(), 1) << scale;
        EXPECT_EQ(render(composer.composite(p, 0, canvas, recording(118, 256), {}, {}), canvas).size(),
                  canvas);
    }
}

TEST_F(DeviceTest, LandscapeLayerCoversTheTurnedPicture) {
    CadrionProject p = project();
    p.landscape = true;
    // 500 × 1000 frame, opening (25, 25, 450, 950): k = min(1080 × 0.86 / 1000, 1920 × 0.86 / 500).
    const double k = 0.9288;
    const double pw = roundHalfAway(500 * k), ph = roundHalfAway(1000 * k); // 464, 929
    const double x0 = roundHalfAway((1080 - ph) / 2), y0 = roundHalfAway((1920 - pw) / 2);
    const DeviceLayer layer = composer.deviceLayer(p, QSize(1080, 1920));
    EXPECT_EQ(layer.bezel.extent(), QRectF(x0, y0, ph, pw));
    // Upright opening (23, 23, 419, 883) turned: (929 − 906, 23, 883, 419).
    EXPECT_EQ(layer.screen, QRectF(x0 + 23, y0 + 23, 883, 419));
    EXPECT_EQ(layer.mask.extent(), layer.screen);
    // The pill (the phone's top) is on the left.
    const QPointF c = layer.screen.center();
    EXPECT_EQ(pixel(layer.bezel, int(layer.screen.left() + 20 * k), int(c.y())).alpha(), 255);
    EXPECT_EQ(pixel(layer.bezel, int(layer.screen.right() - 20 * k), int(c.y())).alpha(), 0);
}

TEST_F(DeviceTest, OffsetsMoveTheWholeDevice) {
    const Picture main = recording(118, 256);
    CadrionProject p = project();
    const QSize canvas(108, 192);
    const Picture still = composer.foreground(main, {}, p, 0, canvas, {});
    p.deviceX = 0.1;
    p.deviceY = 0.1;
    EXPECT_EQ(Composer::deviceOffset(p, QSize(1080, 1920)), QPointF(108, -192));
    const Picture moved = composer.foreground(main, {}, p, 0, canvas, {});
    EXPECT_EQ(moved.extent(), still.extent().translated(11, -19));
    EXPECT_EQ(pixel(moved, 60, 80), pixel(still, 49, 99));
}

TEST_F(DeviceTest, PhonesFillTheScreenAndTheFoldableFits) {
    // A wide recording in a portrait phone fills its screen (cut at the sides, no black anywhere).
    const Picture wide = recording(400, 200, QColor(200, 40, 200));
    CadrionProject phone = project();
    const QSize canvas(216, 384);
    const DeviceLayer layer = composer.deviceLayer(phone, canvas);
    const Picture drawn = composer.foreground(wide, {}, phone, 0, canvas, {});
    const QRectF s = layer.screen;
    for (QPointF at : {QPointF(s.left() + 6, s.center().y() + 20), QPointF(s.center().x(), s.top() + 12),
                       QPointF(s.right() - 6, s.center().y() + 20)})
        EXPECT_GT(pixel(drawn, int(at.x()), int(at.y())).blue(), 150) << at.x() << "," << at.y();

    // A tall recording on the foldable's wide cover screen: fitted, with black bars beside it.
    CadrionProject duo = project(CadrionProject::kDuoDevice, QStringLiteral("Black"));
    duo.duoStyleName = QStringLiteral("flat");
    const Picture tall = recording(118, 256, QColor(200, 40, 200));
    const DeviceLayer duoLayer = composer.deviceLayer(duo, canvas, QStringLiteral("cover"));
    const QRectF d = duoLayer.screen;
    const Picture fitted = composer.foreground(tall, {}, duo, 0, canvas, {});
    const QColor bar = pixel(fitted, int(d.left() + 8), int(d.center().y()));
    EXPECT_EQ(bar, QColor(Qt::black));
    EXPECT_GT(pixel(fitted, int(d.center().x()), int(d.center().y() + 10)).blue(), 150);
    duo.duoFill = true;
    const Picture filled = composer.foreground(tall, {}, duo, 0, canvas, {});
    EXPECT_GT(pixel(filled, int(d.left() + 8), int(d.center().y() + 10)).blue(), 150);

    // A landscape phone shows a portrait recording turned with it, filling the screen.
    phone.landscape = true;
    const DeviceLayer side = composer.deviceLayer(phone, canvas);
    const Picture turned = composer.foreground(tall, {}, phone, 0, canvas, {});
    // The red band runs across the recording, so on its side it runs up the screen's middle column.
    const QColor mid = pixel(turned, int(side.screen.center().x()), int(side.screen.top() + 10));
    EXPECT_GT(mid.red(), 150);
    EXPECT_LT(mid.blue(), 100);
}

TEST(FindIsland, MeasuresThePillAndFallsBack) {
    const QRect hole(10, 10, 100, 200);
    struct Case {
        const char* name;
        QRect pill;
        std::optional<QRectF> island;
    };
    // r1 = 10 + 0.12 × 200 = 34.
    const Case cases[] = {
        {"pill", QRect(45, 14, 30, 8), QRectF(0.35, 0.02, 0.30, 0.04)},
        {"ends at r1", QRect(45, 14, 30, 20), std::nullopt},
        {"one row", QRect(45, 14, 30, 1), std::nullopt},
        {"none", QRect(), std::nullopt},
        {"reaches the opening's side", QRect(0, 14, 120, 8), QRectF(0.01, 0.02, 0.99, 0.04)},
    };
    for (const Case& c : cases) {
        const QImage frame = drawFrame(120, 220, hole, 0, c.pill);
        const auto island = Composer::findIsland(frame, QRectF(hole));
        ASSERT_EQ(island.has_value(), c.island.has_value()) << c.name;
        if (!island) continue;
        EXPECT_NEAR(island->x(), c.island->x(), 1e-9) << c.name;
        EXPECT_NEAR(island->y(), c.island->y(), 1e-9) << c.name;
        EXPECT_NEAR(island->width(), c.island->width(), 1e-9) << c.name;
        EXPECT_NEAR(island->height(), c.island->height(), 1e-9) << c.name;
    }
    // An opening that lies partly outside the picture is scanned only inside it.
    EXPECT_FALSE(Composer::findIsland(drawFrame(120, 220, hole, 0, QRect()), QRectF(100, 210, 500, 900)));
    EXPECT_FALSE(Composer::findIsland(QImage(), QRectF(hole)));
}

TEST_F(DeviceTest, LayerIslandAndAFramePictureOfTheWrongSize) {
    // The fixture phone's pill (200, 40, 100, 24) in the opening (25, 25, 450, 950).
    const DeviceLayer layer = composer.deviceLayer(project(), QSize(108, 192));
    EXPECT_NEAR(layer.island.x(), (199 + 1 - 25) / 450.0, 1e-9);
    EXPECT_NEAR(layer.island.y(), (40 - 25) / 950.0, 1e-9);
    EXPECT_NEAR(layer.island.width(), 100 / 450.0, 1e-9);
    EXPECT_NEAR(layer.island.height(), 24 / 950.0, 1e-9);

    // The list says 500 × 1000 but the file is half that: it is brought to the listed size, not misread.
    FixtureCatalogue small;
    BezelInfo e = entry("small", "iPhone 17 Pro", "Cosmic Orange", 500, 1000, QRect(25, 25, 450, 950), 60);
    small.entries = {e};
    drawFrame(250, 500, QRect(12, 12, 225, 475), 30, QRect(100, 20, 50, 12))
        .save(small.dir.filePath("small.png"));
    Composer other;
    small.install(other);
    const DeviceLayer scaled = other.deviceLayer(project(), QSize(108, 192));
    EXPECT_NEAR(scaled.island.y(), (40 - 25) / 950.0, 0.01);
    EXPECT_EQ(scaled.screen, layer.screen);
}

TEST(TurnMove, EasesWithItsStartingSpeed) {
    const TurnMove straight{0, 0, 90, 1};
    EXPECT_DOUBLE_EQ(straight.angle(1), 0);
    EXPECT_NEAR(straight.angle(1.6), 45, 1e-9);
    EXPECT_DOUBLE_EQ(straight.angle(2.2), 90);
    EXPECT_DOUBLE_EQ(straight.angle(9), 90);
    EXPECT_DOUBLE_EQ(straight.angle(0), 0);

    const TurnMove pushed{30, 100, 90, 0};
    const double h = 1e-5;
    EXPECT_NEAR((pushed.angle(h) - pushed.angle(0)) / h, 100, 0.01);
    EXPECT_DOUBLE_EQ(pushed.angle(1.2), 90);
    EXPECT_NEAR((pushed.angle(1.2) - pushed.angle(1.2 - h)) / h, 0, 0.01);
}

TEST_F(DeviceTest, TurnEndsOnTheStillDevice) {
    const Picture main = recording(256, 118);
    const QSize canvas(108, 192);
    CadrionProject portrait = project(), landscape = project();
    landscape.landscape = true;
    const PreviewMove turn = TurnMove{0, 0, 90, 1};
    EXPECT_EQ(render(composer.foreground(main, {}, portrait, 1, canvas, turn), canvas),
              render(composer.foreground(main, {}, portrait, 1, canvas, {}), canvas));
    EXPECT_EQ(render(composer.foreground(main, {}, landscape, 2.1999999, canvas, turn), canvas),
              render(composer.foreground(main, {}, landscape, 2.1999999, canvas, {}), canvas));
    // Past its end the move is ignored: the project's own orientation.
    EXPECT_EQ(render(composer.foreground(main, {}, portrait, 3, canvas, turn), canvas),
              render(composer.foreground(main, {}, portrait, 3, canvas, {}), canvas));
}

TEST_F(DeviceTest, LandscapeRecordingStaysLevelWhileThePhoneTurns) {
    const Picture main = recording(800, 400, QColor(40, 40, 40));
    const QSize canvas(540, 960);
    CadrionProject p = project();
    p.landscape = true;
    for (double t : {1.3, 1.6, 1.9}) {
        const QImage frame =
            render(composer.foreground(main, {}, p, t, canvas, PreviewMove(TurnMove{0, 0, 90, 1})), canvas);
        // The red band's rows in each column near the middle of the screen.
        double lowest = 1e9, highest = -1e9;
        for (int x = 230; x <= 310; x += 10) {
            double sum = 0, n = 0;
            for (int y = 0; y < frame.height(); ++y) {
                const QRgb c = frame.pixel(x, y);
                if (qRed(c) > 150 && qGreen(c) < 90) sum += y, ++n;
            }
            ASSERT_GT(n, 0) << t << " " << x;
            lowest = std::min(lowest, sum / n);
            highest = std::max(highest, sum / n);
        }
        EXPECT_LT(highest - lowest, 1.5) << t;
    }
}

TEST_F(DeviceTest, TurnMovesWithTheOffsetAndOneRasterOnASquareCanvas) {
    const Picture main = recording(118, 256);
    CadrionProject p = project();
    const PreviewMove turn = TurnMove{0, 0, 90, 0};
    const QSize canvas(200, 200);
    const Picture centred = composer.foreground(main, {}, p, 0.5, canvas, turn);
    p.deviceX = 0.1;
    p.deviceY = -0.05;
    const Picture moved = composer.foreground(main, {}, p, 0.5, canvas, turn);
    EXPECT_NEAR(moved.extent().x() - centred.extent().x(), 20, 1e-6);
    EXPECT_NEAR(moved.extent().y() - centred.extent().y(), 10, 1e-6);
    // On a square canvas both ends share one scale: one upright layer serves the whole turn.
    EXPECT_EQ(composer.cacheSizes().devices, 1);
}

// A turn's frames build no layer of their own once it is prepared: every moment, both ends and the still
// phone it settles on come from the cache.
TEST_F(DeviceTest, APreparedTurnBuildsNoLayerWhileItPlays) {
    struct Case {
        const char* name;
        QSize canvas;
        bool landscape; // the project's orientation
        QSize recording;
        TurnMove move;
        double deviceScale = 0.86;
        QString device = QStringLiteral("iPhone 17 Pro");
    };
    const Case cases[] = {
        {"to landscape", {108, 192}, true, {118, 256}, {0, 0, 90, 0}},
        {"to portrait", {108, 192}, false, {118, 256}, {90, 0, 0, 0}},
        {"wide recording", {108, 192}, true, {256, 118}, {0, 0, 90, 0}},
        {"turned back midway", {108, 192}, false, {118, 256}, {30, -120, 0, 0}},
        {"wide canvas", {192, 108}, true, {118, 256}, {0, 0, 90, 0}},
        {"another phone, smaller", {108, 192}, true, {118, 256}, {0, 0, 90, 0}, 0.5, "iPhone Air"},
    };
    for (const Case& c : cases) {
        Composer fresh;
        catalogue.install(fresh);
        CadrionProject p = project(c.device, c.device == "iPhone Air" ? "Sky Blue" : "Cosmic Orange");
        p.landscape = c.landscape;
        p.deviceScale = c.deviceScale;
        fresh.prepareTurn(p, c.canvas);
        const qsizetype prepared = fresh.cacheSizes().devices;
        EXPECT_GT(prepared, 0) << c.name;
        const Picture main = recording(c.recording.width(), c.recording.height());
        for (double t = 0; t < kMoveDuration + 0.05; t += 1.0 / 60)
            fresh.composite(p, t, c.canvas, main, {}, PreviewMove(c.move));
        fresh.composite(p, kMoveDuration - 0.01, c.canvas, main, {}, PreviewMove(c.move)); // settled
        EXPECT_EQ(fresh.cacheSizes().devices, prepared) << c.name;
    }
    // The foldable never turns: nothing to build.
    Composer fresh;
    catalogue.install(fresh);
    fresh.prepareTurn(project(CadrionProject::kDuoDevice, QStringLiteral("Black")), QSize(108, 192));
    EXPECT_EQ(fresh.cacheSizes().devices, 0);
}

// Preparing a turn may fill the device cache, which then empties whole: the phone on show is still in it
// afterwards, so the frames playing on do not build it again.
TEST_F(DeviceTest, PreparingATurnKeepsThePhoneOnShowCached) {
    const QSize canvas(108, 192);
    const Picture main = recording(118, 256);
    // The most layers the cache holds: it empties on the insert after them.
    qsizetype most = 0;
    for (int i = 0; composer.cacheSizes().devices >= most; ++i) {
        most = composer.cacheSizes().devices;
        composer.deviceLayer(project(), QSize(50 + i, 100));
    }
    for (bool landscape : {false, true}) {
        Composer fresh;
        catalogue.install(fresh);
        CadrionProject p = project();
        p.landscape = landscape;
        fresh.composite(p, 0, canvas, main, {}, {});
        // One short of full: preparing empties the cache on its second insert.
        for (int i = 0; fresh.cacheSizes().devices < most - 1; ++i)
            fresh.deviceLayer(project(), QSize(50 + i, 100));
        fresh.prepareTurn(p, canvas);
        const qsizetype prepared = fresh.cacheSizes().devices;
        fresh.composite(p, 0, canvas, main, {}, {});
        EXPECT_EQ(fresh.cacheSizes().devices, prepared) << landscape;
    }
}

TEST(ContentScale, FitAndFillAtAnAngle) {
    const QRectF screen(0, 0, 300, 600);
    const QSizeF picture(100, 200);
    const CadrionProject phone = project();
    CadrionProject duo = project(CadrionProject::kDuoDevice, QStringLiteral("Black"));
    const double c = std::cos(M_PI / 4);
    EXPECT_NEAR(Composer::contentScale(phone, 0, screen, picture), 3, 1e-12);
    EXPECT_NEAR(Composer::contentScale(phone, 45, screen, picture), (c * 300 + c * 600) / 100, 1e-12);
    EXPECT_NEAR(Composer::contentScale(duo, 45, screen, picture), 300 / (c * 100 + c * 200), 1e-12);
    duo.duoFill = true;
    EXPECT_NEAR(Composer::contentScale(duo, 45, screen, picture), (c * 300 + c * 600) / 100, 1e-12);
}

TEST_F(DeviceTest, ScreenPictureMixesItsBases) {
    CadrionProject duo = project(CadrionProject::kDuoDevice, QStringLiteral("Black"));
    const DeviceLayer layer = composer.deviceLayer(duo, QSize(450, 350), QStringLiteral("cover"));
    const Picture tall = recording(118, 256, QColor(200, 40, 200));
    const QRectF s = layer.screen;
    const Picture upright = composer.screenPicture(tall, layer, duo, 0, 0, 0, 0, 0);
    EXPECT_EQ(upright.extent(), s);
    EXPECT_EQ(pixel(upright, int(s.left() + 4), int(s.center().y())), QColor(Qt::black));
    // On its side the tall recording fills more of the wide screen.
    const Picture side = composer.screenPicture(tall, layer, duo, -1, -1, 0, -90, 0);
    EXPECT_GT(pixel(side, int(s.left() + 4), int(s.center().y() + 30)).blue(), 150);
    // Weights within 0.001 of an end draw that end only.
    EXPECT_EQ(render(composer.screenPicture(tall, layer, duo, 0, -1, 0, -45, 0.9995), QSize(450, 350)),
              render(composer.screenPicture(tall, layer, duo, -1, -1, 0, -45, 0), QSize(450, 350)));
    EXPECT_EQ(render(composer.screenPicture(tall, layer, duo, 0, -1, 0, -45, 0.0005), QSize(450, 350)),
              render(composer.screenPicture(tall, layer, duo, 0, 0, 0, -45, 0), QSize(450, 350)));
}

TEST_F(DeviceTest, DuoScreenTextureTurnsBeforeFitting) {
    CadrionProject duo = project(CadrionProject::kDuoDevice, QStringLiteral("Black"));
    const DeviceLayer layer = composer.deviceLayer(duo, QSize(450, 350), QStringLiteral("cover"));
    const QRectF s = layer.screen;
    const Picture tall = recording(118, 256, QColor(200, 40, 200));
    // On its side the tall recording is wide: it reaches both sides of the wide screen, bars above and below.
    const Picture side = composer.duoScreenTexture(layer, tall, 1, duo, 0);
    EXPECT_GT(pixel(side, int(s.left() + 6), int(s.center().y() + 10)).blue(), 150);
    EXPECT_EQ(pixel(side, int(s.center().x() + 30), int(s.top() + 4)), QColor(Qt::black));
    // Upright it is fitted between bars at the sides; unmoved and framed by the layer's bezel.
    const Picture upright = composer.duoScreenTexture(layer, tall, 0, duo, 0);
    EXPECT_EQ(pixel(upright, int(s.left() + 6), int(s.center().y())), QColor(Qt::black));
    EXPECT_EQ(upright.extent(), layer.bezel.extent());
}
