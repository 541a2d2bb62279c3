// The foldable's screen texture drawn with its recording upright, against the turned texture it stands for:
// the same pixels turned back, and the still faces of the turned poses showing the turned texture.

#include "Cadrion/engine/DuoRendering.h"
#include "Cadrion/model/BezelInfo.h"
#include "Cadrion/model/CadrionProject.h"
#include "tests/engine/DuoFixtures.h"
#include "tests/support/FloatRender.h"

#include <QImage>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

using namespace brisma;
using brisma::testing::duoCatalogue;
using brisma::testing::duoProject;
using float_render::largestDifference;
using float_render::renderFloat;

namespace {

// A portrait recording of the phone's proportions (so that its status bar is cleaned) whose every pixel
// differs from its neighbours: a sample read from the wrong place shows.
Picture noise(int w, int h) {
    QImage image(w, h, QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const unsigned n = unsigned(x * 7919 + y * 104729) * 2654435761u;
            image.setPixel(x, y, qRgba(n >> 24, (n >> 16) & 255, 60 + (n >> 10) % 120, 255));
        }
    return Picture::fromImage(image);
}

// Large squares: resampled through two filters they still differ only along their edges.
Picture squares(int w, int h) {
    QImage image(w, h, QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y,
                           ((x / 48 + y / 48) % 2) ? qRgba(250, 250, 250, 255) : qRgba(30, 60, 200, 255));
    return Picture::fromImage(image);
}

class DuoStillTexture : public ::testing::Test {
protected:
    void SetUp() override { composer.useCatalogue(duoCatalogue({"Black", "Silver"}), dir.path()); }

    QTemporaryDir dir;
    Composer composer;
};

} // namespace

TEST_F(DuoStillTexture, TheUprightTextureIsTheTurnedTextureTurnedBack) {
    const Picture recording = noise(393, 852);
    for (const bool fill : {false, true})
        for (const QString color : {"Black", "Silver"})
            for (int q = -1; q <= 3; ++q) {
                SCOPED_TRACE(
                    QStringLiteral("%1 %2 turns %3").arg(fill ? "fill" : "fit", color).arg(q).toStdString());
                CadrionProject p = duoProject(DuoPose::OpenPortrait, true);
                p.duoFill = fill;
                p.color = color;
                const auto layers = duoScreenLayers(composer, p, 0.4);
                ASSERT_TRUE(layers);
                QRectF content;
                const Picture turned = composer.duoScreenTexture(layers->inner, recording, q, p, 1, &content);
                const Composer::UprightTexture upright =
                    composer.duoUprightTexture(layers->inner, layers->innerKey, recording, q, p, 1);
                const QRect all = turned.pixelExtent();
                EXPECT_LE(largestDifference(renderFloat(upright.picture.transformed(upright.toTexture), all),
                                            renderFloat(turned, all)),
                          1e-5f);
                EXPECT_EQ(upright.toTexture.mapRect(upright.content), content);
                // The frame and mask turned back are kept, one pair at a time.
                EXPECT_LE(composer.cacheSizes().duoTurned, 3);
            }
}

namespace {

// The still rig's faces each warped from its half of the screen texture the recording is turned into,
// as the faces were drawn before a face's own frame: the path the still faces stand for.
Picture texturedFaces(Composer& composer, const CadrionProject& p, DuoPose pose, QSize canvas,
                      const Picture& recording) {
    const auto rig = rigLayer(composer, p, pose, canvas);
    const auto layers = duoScreenLayers(composer, p, rig->textureScale);
    const double bezelWidth = composer.lookupBezel(p.device, p.color, kDuoInnerScreen)->width;
    const bool turned =
        pose == DuoPose::OpenPortrait || pose == DuoPose::Handheld || pose == DuoPose::Tabletop;
    const int innerTurns = turned ? 3 : 0, outerTurns = pose == DuoPose::Tent ? 1 : 0;
    Picture whole;
    for (const RigLayer::PlacedFace& placed : rig->faces) {
        const bool outer = placed.face.outer;
        const Picture texture = composer.duoScreenTexture(outer ? layers->outer : layers->inner, recording,
                                                          outer ? outerTurns : innerTurns, p, 1);
        const double w = texture.extent().width(), h = texture.extent().height(), v = 2 * w / bezelWidth;
        const bool left = (placed.face.half == DuoRig::Half::Left) != outer;
        const QRectF half = left ? QRectF(0, 0, w / 2 + v, h) : QRectF(w / 2 - v, 0, w - w / 2 + v, h);
        const QRectF pixels(std::floor(half.left()), 0, std::ceil(half.right()) - std::floor(half.left()), h);
        const auto& q = placed.quad;
        whole = texture.cropped(pixels).perspective(half, q[0], q[1], q[2], q[3]).over(whole);
    }
    return whole;
}

// Of the pixels opaque in both, how many and how many differ by more than 24 levels.
std::pair<int, int> farPixels(const QImage& expected, const QImage& shown) {
    int face = 0, far = 0;
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x) {
            const uchar* a = expected.constScanLine(y) + 4 * x;
            const uchar* b = shown.constScanLine(y) + 4 * x;
            if (a[3] < 255 || b[3] < 255) continue;
            ++face;
            int most = 0;
            for (int c = 0; c < 3; ++c)
                most = std::max(most, std::abs(int(a[c]) - int(b[c])));
            far += most > 24;
        }
    return {face, far};
}

} // namespace

TEST_F(DuoStillTexture, TheStillFacesOfATurnedScreenShowTheTurnedTexture) {
    const Picture recording = squares(393, 852);
    const QSize canvas(640, 480);
    for (const DuoPose pose : {DuoPose::OpenPortrait, DuoPose::Handheld, DuoPose::Tabletop, DuoPose::Tent}) {
        SCOPED_TRACE(rawValue(pose).toStdString());
        const CadrionProject p = duoProject(pose, true);
        const QImage expected =
            texturedFaces(composer, p, pose, canvas, recording).toImage(QRect(QPoint(0, 0), canvas));
        const QImage shown =
            composer.foreground(recording, {}, p, 1, canvas, {}).toImage(QRect(QPoint(0, 0), canvas));
        // The upright texture is resampled by another filter only where the two paths pick different
        // ones (a face square to the canvas is drawn straight from the recording, not sampled through
        // its footprint): the squares' edges differ, never their insides, as a turned or mirrored half
        // would.
        const auto [face, far] = farPixels(expected, shown);
        EXPECT_GT(face, canvas.width() * canvas.height() / 8);
        EXPECT_LT(far, face / 100) << far << " of " << face;
    }
}

// A face square to the canvas is drawn straight from the recording, once, instead of through its
// texture: it shows the texture it stands for in every look, with its frame and mask kept per look.
TEST_F(DuoStillTexture, SquareFacesDrawnStraightShowTheirTexture) {
    const Picture recording = squares(393, 852);
    for (const QSize canvas : {QSize(640, 480), QSize(400, 640)})
        for (const DuoPose pose : {DuoPose::Closed, DuoPose::Open, DuoPose::OpenPortrait, DuoPose::Handheld})
            for (const bool fill : {false, true})
                for (const QString color : {"Black", "Silver"}) {
                    SCOPED_TRACE(QStringLiteral("%1 %2 %3 %4x%5")
                                     .arg(rawValue(pose), fill ? "fill" : "fit", color)
                                     .arg(canvas.width())
                                     .arg(canvas.height())
                                     .toStdString());
                    CadrionProject p = duoProject(pose, true);
                    p.duoFill = fill;
                    p.color = color;
                    const QRect all(QPoint(0, 0), canvas);
                    const QImage expected = texturedFaces(composer, p, pose, canvas, recording).toImage(all);
                    const QImage shown = composer.foreground(recording, {}, p, 1, canvas, {}).toImage(all);
                    const auto [face, far] = farPixels(expected, shown);
                    EXPECT_GT(face, canvas.width() * canvas.height() / 10);
                    // One resample instead of two moves the squares' edges by a few levels, more where
                    // the recording is enlarged; the glyphs of a clean status bar are drawn sharp.
                    EXPECT_LT(far, face / 30) << far << " of " << face;
                    EXPECT_LE(composer.cacheSizes().duoOnCanvas, 7);
                }
}
