/*
 * Draws a foldable device through a Composer and checks pixels, placed outlines and cache counts.
 * The main path runs from a project and a pose through rigScale and rigLayer to
 * composer.foreground, whose Picture is rendered to a QImage. The recording is green and the cover
 * video red, so colour counts tell which screen faces the viewer, while the opacity sampled along
 * the hinge tells whether the halves join. Some tests compare against a plainer drawing of the
 * same thing, such as the whole shade or the texture warped once. The fixture loads the catalogue
 * first, because without its pictures nothing is drawn.
 */
#include "Cadrion/engine/DuoRendering.h"

#include "Cadrion/model/BezelInfo.h"
#include "Cadrion/model/CadrionProject.h"
#include "tests/engine/DuoFixtures.h"
#include "tests/support/FloatRender.h"

#include <QDir>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <set>
#include <tuple>

using namespace brisma;
using brisma::testing::duoCatalogue;
using brisma::testing::duoProject;
using float_render::renderFloat;

namespace {

Picture colour(const QColor& c, int w, int h) {
    return Picture::solid(c).cropped(QRectF(0, 0, w, h));
}
// The two colours fall on opposite sides of the limits in countColours: green 200 with red 40
// counts as green, red 220 with green 30 counts as red. Keep them apart if either is changed.
const Picture kWide = colour(QColor(40, 200, 60), 1920, 1080);
const Picture kCover = colour(QColor(220, 30, 30), 1179, 2556);

constexpr QSize kCanvas(640, 480);

QImage render(const Picture& p, QSize size = kCanvas) {
    return p.toImage(QRect(QPoint(0, 0), size));
}

// Writes a picture for a person to look at when BRISMA_DUO_PICTURES names a folder.
void keep(const QImage& image, const QString& name) {
    // An unset variable reads as an empty string, so an ordinary run writes nothing. The result of
    // save is ignored, so a picture that cannot be written does not fail a test.
    const QString folder = qEnvironmentVariable("BRISMA_DUO_PICTURES");
    if (!folder.isEmpty() && QDir().mkpath(folder)) image.save(QDir(folder).filePath(name + ".png"));
}

struct Counts {
    int green = 0, red = 0;
};
Counts countColours(const QImage& image) {
    Counts c;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QColor p = image.pixelColor(x, y);
            // One channel has to be strong and the other weak, so white, grey and black parts
            // count as neither colour. Shaded screen pixels may drop out too, which is why callers
            // compare with a low limit and not with an exact area.
            if (p.green() > 150 && p.red() < 90) ++c.green;
            if (p.red() > 150 && p.green() < 90) ++c.red;
        }
    return c;
}

// The least opacity along the hinge of a rig drawn on the canvas: the line midway between the hinge-side
// edges of the two faces, without its ends (the frame's corners). A seam between the halves shows here.
int hingeOpacity(const QImage& image, const DuoRig& rig, QPointF centre, double scale) {
    // 600 × 840 is one half of the fixture's device, in the units the rig scale multiplies. The
    // points therefore match the drawing only if `scale` comes from rigScale for the same canvas.
    const auto faces = rig.faces(600, 840, 2);
    // The rig's `centre` lands on the middle of the canvas, so the caller must pass the centre
    // that the frame was drawn with.
    const RigPlacement place{QPointF(image.width() / 2.0, image.height() / 2.0), centre, scale};
    QPointF top, bottom;
    for (const DuoRig::Face& f : faces) {
        // Corners run top left, top right, bottom right, bottom left as seen. The left half's
        // inner side has the hinge at its right, corners 1 and 2; seen from outside it is
        // mirrored, so the hinge moves to corners 0 and 3. For the right half it is the other way
        // round.
        const bool firstPair = (f.half == DuoRig::Half::Left) == f.outer; // hinge on the quad's left side
        const auto q = place(f.quad);
        // Each of the two faces adds half of its corner, so the sums end as the midpoints between
        // the faces' hinge corners.
        top += (firstPair ? q[0] : q[1]) / 2;
        bottom += (firstPair ? q[3] : q[2]) / 2;
    }
    // Folded far enough that both halves lie on one side of the hinge, it is the outline's edge instead.
    auto side = [&](const DuoRig::Face& f) {
        const auto q = place(f.quad);
        // The sign of the cross product of the hinge line `d` and the line `e` to the quad's
        // middle tells on which side of the hinge the face lies.
        const QPointF mid = (q[0] + q[1] + q[2] + q[3]) / 4, d = bottom - top, e = mid - top;
        return d.x() * e.y() - d.y() * e.x() > 0;
    };
    // An outline edge may be partly transparent from smoothing without being a seam, so this case
    // reports full opacity and the callers' check passes.
    if (side(faces[0]) == side(faces[1])) return 255;
    int least = 255;
    for (int i = 0; i <= 50; ++i) {
        // 51 samples run from 10% to 90% of the hinge: i = 0 gives 0.1, i = 25 gives 0.5 and i =
        // 50 gives 0.9.
        const QPointF p = top + (bottom - top) * (0.1 + 0.8 * i / 50.0);
        // Picture space has y pointing up while image rows count from the top, so y 240 on a
        // canvas 480 high is row 239.
        least = std::min(least, qAlpha(image.pixel(int(p.x()), image.height() - 1 - int(p.y()))));
    }
    return least;
}

// GoogleTest builds a new fixture for each test, so the cache counts start from an empty composer.
// Members are destroyed in reverse order: with `dir` declared first, the folder outlives the
// composer that was given its path.
class DuoRendering : public ::testing::Test {
protected:
    void SetUp() override { composer.useCatalogue(duoCatalogue(), dir.path()); }
    QTemporaryDir dir;
    Composer composer;
};

} // namespace

TEST_F(DuoRendering, FitScaleKeepsEveryPoseInsideTheCanvas) {
    const CadrionProject p = duoProject(DuoPose::Open);
    // One scale is taken from the project once and has to suit all the poses below, so the device
    // keeps its size when it folds from one pose to another.
    const double s = rigScale(composer, p, kCanvas);
    double fullest = 0;
    for (DuoPose pose : {DuoPose::Closed, DuoPose::Book, DuoPose::Open, DuoPose::OpenPortrait,
                         DuoPose::Handheld, DuoPose::Tabletop, DuoPose::Tent}) {
        const auto layer = rigLayer(composer, p, pose, kCanvas);
        ASSERT_TRUE(layer);
        EXPECT_EQ(layer->textureScale, rigTextureScale(s));
        std::vector<QPointF> corners;
        for (const auto& f : layer->faces)
            corners.insert(corners.end(), f.quad.begin(), f.quad.end());
        // The bounds are taken over the corners of both faces together, since the fit concerns the
        // outline of the whole device and not of one half.
        const QRectF r = boundsOf(std::span<const QPointF>(corners));
        EXPECT_NEAR(r.center().x(), 320, 1e-9);
        EXPECT_NEAR(r.center().y(), 240, 1e-9);
        EXPECT_LE(r.width(), 640 * 0.9 + 1e-9) << rawValue(pose).toStdString();
        EXPECT_LE(r.height(), 480 * 0.9 + 1e-9) << rawValue(pose).toStdString();
        // Keeps the tightest fit seen over all poses, as a share of the allowed 576 × 432. The
        // checks above alone would also pass for a scale that is far too small; this one must
        // reach 1.
        fullest = std::max({fullest, r.width() / (640 * 0.9), r.height() / (480 * 0.9)});
    }
    EXPECT_NEAR(fullest, 1, 1e-9); // the largest outline just fits
    // The scale is shared by all poses on one canvas size, while each of the seven poses has its
    // own rig entry.
    EXPECT_EQ(composer.cacheSizes().rigScales, 1);
    EXPECT_EQ(composer.cacheSizes().rigs, 7);
}

TEST_F(DuoRendering, WithoutTheOpenPictureNothingIsDrawnOrCached) {
    composer.useCatalogue(BezelCatalogue(), dir.path());
    const CadrionProject p = duoProject(DuoPose::Open);
    EXPECT_EQ(rigScale(composer, p, kCanvas), 0.5);
    // Asked twice because the fallback of 0.5 must not be kept: a stored one would show as a count
    // of 1 below.
    EXPECT_EQ(rigScale(composer, p, kCanvas), 0.5);
    EXPECT_FALSE(rigLayer(composer, p, DuoPose::Open, kCanvas));
    EXPECT_FALSE(duoScreenLayers(composer, p, 0.5));
    EXPECT_TRUE(composer.foreground(kWide, std::nullopt, p, 0, kCanvas, std::nullopt).isEmpty());
    EXPECT_EQ(composer.cacheSizes().rigScales, 0);
    EXPECT_EQ(composer.cacheSizes().rigs, 0);
}

TEST_F(DuoRendering, FourteenthRigKeyEmptiesTheCache) {
    const CadrionProject p = duoProject(DuoPose::Open);
    // The canvas widths 100 to 112 give 13 different keys, and each size needs a scale of its own,
    // so both caches grow together.
    for (int i = 0; i < 13; ++i)
        ASSERT_TRUE(rigLayer(composer, p, DuoPose::Open, QSize(100 + i, 100)));
    EXPECT_EQ(composer.cacheSizes().rigs, 13);
    EXPECT_EQ(composer.cacheSizes().rigScales, 13);
    ASSERT_TRUE(rigLayer(composer, p, DuoPose::Open, QSize(200, 100)));
    // The new entry is stored after the emptying, so it is the one that remains. The lookup below
    // confirms that it can be found under its own key.
    EXPECT_EQ(composer.cacheSizes().rigs, 1);
    EXPECT_EQ(composer.cacheSizes().rigScales, 1);
    EXPECT_TRUE(composer.cachedRig(rigLayerKey(p, DuoPose::Open, QSize(200, 100))));
}

TEST_F(DuoRendering, ScreenLayersFillTheirOwnCanvas) {
    // The whole device is 1200 × 840, so a texture scale of 0.55 gives 660 × 462, and the right
    // half starts at x 330. Both layers share this size, although the cover takes up only part of
    // the outer one.
    const auto layers = duoScreenLayers(composer, duoProject(DuoPose::Open), 0.55);
    ASSERT_TRUE(layers);
    EXPECT_EQ(layers->inner.bezel.extent(), QRectF(0, 0, 660, 462));
    EXPECT_EQ(layers->outer.bezel.extent(), QRectF(0, 0, 660, 462));
    // The cover opening of the back picture lies on its right half.
    EXPECT_GT(layers->outer.screen.left(), 330);
    EXPECT_LT(layers->inner.screen.left(), 30);
}

TEST_F(DuoRendering, StillPosesShowTheirScreensWithoutSeams) {
    struct Case {
        DuoPose pose;
        bool showsInner, showsCover;
    };
    // Open and Book turn the inner screen with the green recording to the viewer, Closed and Tent
    // the cover screen with the red video. Each case also demands that the other colour is
    // missing.
    for (const Case c : {Case{DuoPose::Open, true, false}, Case{DuoPose::Closed, false, true},
                         Case{DuoPose::Book, true, false}, Case{DuoPose::Tent, false, true}}) {
        SCOPED_TRACE(rawValue(c.pose).toStdString());
        const QImage image =
            render(composer.foreground(kWide, kCover, duoProject(c.pose), 0, kCanvas, std::nullopt));
        keep(image, "still-" + rawValue(c.pose));
        const Counts counts = countColours(image);
        // The limit of 1000 out of 307200 pixels leaves room for a few stray edge pixels while
        // still proving that a screen is there or not.
        EXPECT_EQ(counts.green > 1000, c.showsInner);
        EXPECT_EQ(counts.red > 1000, c.showsCover);
        const DuoRig rig = DuoRig::forPose(c.pose);
        EXPECT_EQ(
            hingeOpacity(image, rig, rig.centre(600, 840), rigScale(composer, duoProject(c.pose), kCanvas)),
            255);
    }
    // Open and face-on, the hinge column is as opaque as the screens beside it.
    const QImage open = render(composer.foreground(kWide, kCover, duoProject(DuoPose::Open), 0, kCanvas, {}));
    // The block covers the middle third of the rows and four pixels on either side of the centre
    // column 320. ASSERT stops at the first gap instead of reporting each pixel.
    for (int y = 160; y < 320; ++y)
        for (int x = 316; x <= 324; ++x)
            ASSERT_EQ(qAlpha(open.pixel(x, y)), 255) << x << "," << y;
    // Without a cover video the recording is on the cover screen.
    const QImage closed = render(composer.foreground(kWide, {}, duoProject(DuoPose::Closed), 0, kCanvas, {}));
    EXPECT_GT(countColours(closed).green, 1000);
}

TEST_F(DuoRendering, FoldFramesStayWhole) {
    const CadrionProject p = duoProject(DuoPose::Open);
    for (auto [from, to] :
         {std::pair{DuoPose::Closed, DuoPose::Open}, std::pair{DuoPose::Open, DuoPose::Tent},
          std::pair{DuoPose::Book, DuoPose::Handheld}}) {
        // The move begins at 0, so the time given to foreground is the same time that m.frame
        // takes below.
        const DuoPreviewMove move{DuoPreviewMove::Origin::pose(from), to, 0};
        for (double t : {0.2, 0.5, 0.8}) {
            SCOPED_TRACE(rawValue(from).toStdString() + " to " + rawValue(to).toStdString() + " at " +
                         std::to_string(t));
            const QImage image = render(composer.foreground(kWide, kCover, p, t, kCanvas, PreviewMove(move)));
            keep(image, "fold-" + rawValue(from) + "-" + rawValue(to) + "-" + QString::number(t));
            // The colours are added up because either screen, or both, may face the viewer in the
            // middle of a fold.
            EXPECT_GT(countColours(image).green + countColours(image).red, 1000);
            // The motion is worked out again here, apart from the drawing, to learn where the
            // hinge lies at this moment. The frame's own centre is used, as it belongs to the
            // moving rig and not to a resting pose.
            const DuoMotion m = duoMotion(move.from, to, true, 600, 840);
            const DuoMotion::Frame f = m.frame(t);
            EXPECT_EQ(hingeOpacity(image, f.rig, f.centre, rigScale(composer, p, kCanvas)), 255);
        }
    }
}

TEST_F(DuoRendering, ShadeNeedsAnEffectAboveAThousandth) {
    const CadrionProject p = duoProject(DuoPose::Open);
    const DuoMotion m =
        duoMotion(DuoPreviewMove::Origin::pose(DuoPose::Closed), DuoPose::Open, true, 600, 840);
    DuoMotion::Frame f = m.frame(0.75); // inner side toward the viewer
    // The effects are cleared so that innerEffect is the only thing that differs between the
    // drawings compared below.
    f.still = 0;
    f.coverEffect = 0;
    f.innerEffect = 0;
    auto draw = [&](const DuoMotion::Frame& frame, QPointF offset = {}) {
        return duoFrame(composer, kWide, kCover, m, frame, offset, p, 0, kCanvas);
    };
    const QImage plain = render(draw(f));
    // Just under the limit of 0.001, the drawing must match the plain one pixel for pixel, not
    // merely look alike.
    f.innerEffect = 0.0009;
    EXPECT_EQ(render(draw(f)), plain);
    f.innerEffect = 0.8;
    const QImage shaded = render(draw(f));
    EXPECT_NE(shaded, plain);
    // The shade may change colours but must not thin out the join between the halves.
    EXPECT_EQ(hingeOpacity(shaded, f.rig, f.centre, rigScale(composer, p, kCanvas)), 255);
    // The offset moves everything, shade included.
    EXPECT_EQ(draw(f, QPointF(10, -20)).extent(), draw(f).extent().translated(10, -20));
}

TEST_F(DuoRendering, FoldShadeDarkensTowardTheEdge) {
    // The hinge is at x 0 and the far edge at x 200. Picture and canvas have the same size, so the
    // columns read below are also positions along the fold.
    const Picture white = colour(Qt::white, 200, 20);
    const auto at = [](const QImage& image, int x) { return qRed(image.pixel(x, 10)); };
    const QImage none = render(foldShade(white, 0, 200, 0), QSize(200, 20));
    EXPECT_EQ(none, render(white, QSize(200, 20)));
    const QImage full = render(foldShade(white, 0, 200, 1), QSize(200, 20));
    // The darkness sets in a fifth of the way out, at x 40 here (see wholeShade), so column 10 is
    // still white.
    EXPECT_GT(at(full, 10), 240); // the hinge line stays bright
    EXPECT_LT(at(full, 190), 10); // the far edge goes black
    EXPECT_GT(at(full, 60), at(full, 120));
    // Shading darkens the colour and leaves the opacity alone, even in the last column.
    EXPECT_EQ(qAlpha(full.pixel(199, 10)), 255);
    // The ramp stays dark longer than a straight line.
    const QImage ramp = render(foldGradient(0, 200).cropped(QRectF(0, 0, 200, 20)), QSize(200, 20));
    EXPECT_LT(at(ramp, 100), 128);
    EXPECT_EQ(at(ramp, 0), 0);
    EXPECT_GT(at(ramp, 199), 250);
}

// The shade as one masked variable blur of the whole picture, then a darkness blend: what the shade worked
// out by columns must draw.
Picture wholeShade(const Picture& picture, double x0, double x1, double amount) {
    const QRectF extent = picture.extent();
    // Clamping repeats the border pixels outward, so the blur does not mix in transparency at the
    // edges; the crop then removes the extra area. The radius grows with amount and length: 0.5
    // over 160 pixels gives 0.5 × 160 × 0.09 = 7.2. The absolute value is needed because x1 may
    // lie left of x0.
    const Picture blurred = picture.clampedToExtent()
                                .maskedVariableBlur(foldGradient(x0, x1), amount * std::abs(x1 - x0) * 0.09)
                                .cropped(extent);
    // Doubling lets the darkness reach full black at the far end from an amount of 0.5 on; at 0.8
    // the factor is 1.6 and black is reached earlier. The clamp below keeps the mask within 0 to
    // 1.
    const float k = float(2 * amount);
    const Picture darkness = foldGradient(x0 + (x1 - x0) * 0.2, x1)
                                 .colorMatrix({k, 0, 0, 0}, {0, k, 0, 0}, {0, 0, k, 0}, {0, 0, 0, 1})
                                 .colorClamp();
    // Black shows where the mask is bright and the blurred picture where it is dark. A solid has
    // no edges of its own, so the result is cropped to the picture.
    return Picture::solid(Qt::black).blendWithMask(blurred, darkness).cropped(extent);
}

// Coloured stripes of every width, so that each blur level shows.
Picture stripes(const QRect& area) {
    QImage image(area.size(), QImage::Format_RGBA8888_Premultiplied);
    image.fill(QColor(250, 250, 245));
    QPainter painter(&image);
    // Widths cycle from 1 to 9, each stripe followed by a gap as wide as itself. The step uses the
    // old width before it changes, so the first stripes start at x 0, 2, 6 and 12.
    for (int x = 0, w = 1; x < area.width(); x += 2 * w, w = w % 9 + 1)
        painter.fillRect(QRect(x, 0, w, area.height()), QColor::fromHsv(x * 37 % 360, 200, 200));
    painter.fillRect(QRect(0, area.height() / 3, area.width(), 3), Qt::black);
    // Painting has to be finished before the image is handed over to a Picture.
    painter.end();
    return Picture::fromImage(image, area.topLeft());
}

TEST_F(DuoRendering, FoldShadeByColumnsDrawsTheWholeShade) {
    struct Case {
        const char* name;
        QRect area;
        double x0, x1, amount;
    };
    // The hinge is at x0 and the far edge at x1, so x1 < x0 folds toward the left. The weak case
    // has a blur radius of only 0.004 × 120 × 0.09 = 0.0432 pixels, and the one with x0 equal to
    // x1 has a radius of 0.
    const Case cases[] = {
        {"toward the right, light", {10, 5, 180, 60}, 30, 190, 0.2},
        {"toward the right, half", {10, 5, 180, 60}, 30, 190, 0.5},
        {"toward the left, strong", {-40, 0, 200, 50}, 150, -40, 0.8},
        {"toward the left, full", {-40, 0, 200, 50}, 150, -40, 1},
        {"hinge outside the picture", {0, 0, 120, 40}, -30, 120, 0.6},
        {"too weak to blur", {0, 0, 120, 40}, 0, 120, 0.004},
        {"no shade", {0, 0, 120, 40}, 0, 120, 0},
        {"a ramp without length", {0, 0, 120, 40}, 60, 60, 0.7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Picture picture = stripes(c.area);
        // Eight pixels more on each side, so that anything drawn beyond the picture counts as a
        // difference as well.
        const QRect region = c.area.adjusted(-8, -8, 8, 8);
        const std::vector<float> whole = renderFloat(wholeShade(picture, c.x0, c.x1, c.amount), region);
        const std::vector<float> columns = renderFloat(foldShade(picture, c.x0, c.x1, c.amount), region);
        // Compared as floats, because one 8-bit level is about 0.0039 and rounding to it would
        // hide differences near this limit.
        EXPECT_LT(float_render::largestDifference(whole, columns), 1e-4f);
    }
}

TEST_F(DuoRendering, ClipChangeFoldsOnlyBetweenDifferentPoses) {
    auto project = [](const QString& first, const QString& second) {
        CadrionProject p = duoProject(DuoPose::Open);
        // The two clips meet at 3, and each carries its own pose as text. Videos of one flat
        // colour keep the frames from changing for any reason but the pose.
        p.clipList = QList<Clip>{Clip{QUuid::createUuid(), "recording.mp4", 0, 3, 10, first, {}},
                                 Clip{QUuid::createUuid(), "recording.mp4", 3, 6, 10, second, {}}};
        return p;
    };
    const CadrionProject changing = project("closed", "open");
    auto frameAt = [&](const CadrionProject& p, double t) {
        return render(composer.foreground(kWide, kCover, p, t, kCanvas, std::nullopt));
    };
    const QImage stillOpen = frameAt(changing, 5);
    EXPECT_NE(frameAt(changing, 3.0), stillOpen); // starts closed
    EXPECT_NE(frameAt(changing, 3.6), stillOpen);
    EXPECT_NE(frameAt(changing, 4.1), stillOpen);
    // The fold begins at the cut and is over between 4.1 and 4.2. From then on the frame must
    // equal the resting one exactly, with nothing left over from the motion.
    EXPECT_EQ(frameAt(changing, 4.2), stillOpen);
    EXPECT_EQ(countColours(frameAt(changing, 3.0)).red > 1000, true);

    const CadrionProject same = project("book", "book");
    const QImage stillBook = frameAt(same, 5);
    // With equal poses on both sides, the frames just before and just after the cut match the
    // resting one, so no fold was started.
    EXPECT_EQ(frameAt(same, 3.3), stillBook);
    EXPECT_EQ(frameAt(same, 2.9), stillBook);
}

TEST_F(DuoRendering, PickerThumbnail) {
    CadrionProject p = duoProject(DuoPose::Open);
    p.device = "iPhone 17 Pro"; // the thumbnail always shows the foldable
    p.deviceX = 0.3;
    const auto white = duoThumbnail(composer, p, Qt::white, QSize(228, 174));
    ASSERT_TRUE(white);
    EXPECT_EQ(white->size(), QSize(228, 174));
    // 228 / 76 and 174 / 58 both give 3, so the image carries a device pixel ratio of 3.
    EXPECT_EQ(white->deviceIndependentSize(), QSizeF(76, 58));
    // The middle of the image is at (114, 87), so this point lies left of the hinge at half the
    // height.
    EXPECT_EQ(white->pixelColor(70, 87), QColor(Qt::white)); // left screen, centred despite deviceX

    const auto blue = duoThumbnail(composer, p, QColor("#1E2B38"), QSize(228, 174));
    ASSERT_TRUE(blue);
    // Both points share a column on the left screen and differ only in height, so the comparison
    // shows the colour growing darker downward.
    const QColor top = blue->pixelColor(70, 55), bottom = blue->pixelColor(70, 120);
    EXPECT_GT(top.lightnessF(), bottom.lightnessF());
    EXPECT_GT(top.blue(), top.red());
    EXPECT_FALSE(duoThumbnail(composer, p, Qt::white, QSize(0, 10)));
}

TEST_F(DuoRendering, OpenFacesShowTheirTextureAsOnePicture) {
    // Squares of 16 pixels: a half squeezed or moved by a fraction of a pixel shows at every edge.
    QImage board(1920, 1080, QImage::Format_RGB32);
    for (int y = 0; y < board.height(); ++y)
        for (int x = 0; x < board.width(); ++x)
            board.setPixel(x, y, ((x / 16 + y / 16) % 2) ? 0xffffffff : 0xff202020);
    const Picture recording = Picture::fromImage(board);
    const CadrionProject p = duoProject(DuoPose::Open);

    // Face-on, the two faces are one rectangle: the whole texture warped onto it once, or (at rest) the
    // whole device drawn straight onto it once.
    const auto rig = rigLayer(composer, p, DuoPose::Open, kCanvas);
    const auto layers = duoScreenLayers(composer, p, rig->textureScale);
    ASSERT_TRUE(rig && layers);
    ASSERT_EQ(rig->faces.size(), 2u);
    auto centreX = [](const RigLayer::PlacedFace& f) { return (f.quad[0].x() + f.quad[1].x()) / 2; };
    // The faces come in drawing order, which does not say which is on the left. Both names are
    // references into rig->faces, and that is why comparing addresses on the next line finds the
    // other face.
    const auto& left = centreX(rig->faces[0]) < centreX(rig->faces[1]) ? rig->faces[0] : rig->faces[1];
    const auto& right = &left == &rig->faces[0] ? rig->faces[1] : rig->faces[0];
    const Picture texture = composer.duoScreenTexture(layers->inner, recording, 0, p, 0);
    // foreground shifts the device by this offset, so both reference drawings need the same shift
    // to line up.
    const QPointF offset = Composer::deviceOffset(p, kCanvas);
    // The outer corners of the two halves span the whole device; the corners at the hinge, where
    // the halves overlap, are left out.
    const QImage warped =
        render(texture.perspective(texture.extent(), left.quad[0], right.quad[1], right.quad[2], left.quad[3])
                   .translated(offset.x(), offset.y()));
    const QRectF t = texture.extent();
    const double sx = (right.quad[2].x() - left.quad[0].x()) / t.width();
    const double sy = (left.quad[0].y() - right.quad[2].y()) / t.height();
    // With y pointing up, texture y 0 must land on the lower edge, which is the top corner's y
    // less the scaled height. Texture y t.height() then lands on the top edge.
    const QTransform toCanvas(sx, 0, 0, sy, left.quad[0].x(), left.quad[0].y() - sy * t.height());
    const QImage straight =
        render(composer.duoFaceOnCanvas(layers->inner, layers->innerKey, recording, 0, p, 0, t, toCanvas)
                   .translated(offset.x(), offset.y()));

    const DuoPreviewMove fold{DuoPreviewMove::Origin::pose(DuoPose::Open), DuoPose::Tent, 0};
    // At rest the device is drawn straight onto the canvas, while a fold goes through the warp
    // even at its first moment, when the pose is still flat. Each case is compared with the
    // reference made in its own way.
    for (const auto& [name, move, whole] :
         {std::tuple{"still", std::optional<PreviewMove>(), straight},
          std::tuple{"fold at its start", std::optional<PreviewMove>(fold), warped}}) {
        SCOPED_TRACE(name);
        const QImage image = render(composer.foreground(recording, kCover, p, 0, kCanvas, move));
        // Only the near face's edge along the hinge, drawn over the far face, may differ by more than the
        // dither: a squeezed half differs at every square's edge across the face.
        std::set<int> columns;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QRgb a = image.pixel(x, y), b = whole.pixel(x, y);
                // Pixels along the outline are partly transparent and depend on smoothing, so only
                // those opaque in both images are compared.
                if (qAlpha(a) < 255 || qAlpha(b) < 255) continue;
                if (std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                              std::abs(qBlue(a) - qBlue(b))}) > 2)
                    columns.insert(x);
            }
        EXPECT_LE(columns.size(), 1u) << (columns.empty() ? 0 : *columns.begin()) << " to "
                                      << (columns.empty() ? 0 : *columns.rbegin());
    }
}
