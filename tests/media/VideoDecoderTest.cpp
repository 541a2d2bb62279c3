#include "Cadrion/media/VideoDecoder.h"

#include "media/MovieFixtures.h"

#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

using namespace brisma;
using namespace brisma::test;

namespace {

QColor averageColour(const QImage& image, const QRect& r) {
    long red = 0, green = 0, blue = 0, n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x) {
            const QRgb p = image.pixel(x, y);
            red += qRed(p), green += qGreen(p), blue += qBlue(p), ++n;
        }
    return QColor(int(red / n), int(green / n), int(blue / n));
}

std::unique_ptr<VideoDecoder> openFirst(const QString& path, const VideoDecoderOptions& options = {}) {
    const AssetPtr asset = Asset::load(path);
    if (!asset || !asset->hasVideo()) return nullptr;
    return VideoDecoder::open(asset, asset->firstTrack(MediaType::Video)->trackID, options);
}

} // namespace

class VideoDecoderTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
};

TEST_F(VideoDecoderTest, FrameAtLandsOnTheExactFrame) {
    struct Case {
        const char* name;
        MovieSpec recipe;
    };
    const Case cases[] = {
        {"h264-30.mp4", {.fps = 30, .seconds = 2}},
        {"hevc-60.mp4", {.fps = 60, .seconds = 2, .codec = "libx265"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto decoder = openFirst(makeMovie(dir.path(), c.name, c.recipe));
        ASSERT_TRUE(decoder);
        // Forward, backward (a seek), the exact start of a frame, just before the next one, and past the end.
        const double times[] = {0.0, 1.0, 0.5, 1.5, 1.0 + 0.999 / c.recipe.fps, 0.25, 5.0};
        for (double t : times) {
            SCOPED_TRACE(t);
            const auto frame = decoder->frameAt(MediaTime::fromSeconds(t, 90000));
            ASSERT_TRUE(frame);
            const int expected =
                std::min(int(std::floor(t * c.recipe.fps + 1e-9)), int(c.recipe.seconds * c.recipe.fps) - 1);
            EXPECT_EQ(frameNumberOf(frame->image), expected);
            EXPECT_EQ(frame->image.size(), QSize(c.recipe.width, c.recipe.height));
            EXPECT_EQ(frame->image.format(), QImage::Format_RGBA8888_Premultiplied);
        }
    }
}

TEST_F(VideoDecoderTest, VariableFrameRateHoldsTheFrameOverAGap) {
    auto decoder =
        openFirst(makeMovie(dir.path(), "vfr.mp4", {.fps = 60, .seconds = 2, .dropFrom = 20, .dropTo = 80}));
    ASSERT_TRUE(decoder);
    EXPECT_EQ(frameNumberOf(decoder->frameAt(MediaTime::fromSeconds(19 / 60.0, 60))->image), 19);
    EXPECT_EQ(frameNumberOf(decoder->frameAt(MediaTime::fromSeconds(1.0))->image), 19); // inside the gap
    const auto after = decoder->frameAt(MediaTime::fromSeconds(81 / 60.0, 60));
    EXPECT_EQ(frameNumberOf(after->image), 81);
    // Sequential reading gives each frame once, the gap as one long frame.
    decoder->seek(MediaTime::fromSeconds(18 / 60.0, 60));
    auto f18 = decoder->nextFrame();
    auto f19 = decoder->nextFrame();
    auto f81 = decoder->nextFrame();
    ASSERT_TRUE(f18 && f19 && f81);
    EXPECT_EQ(frameNumberOf(f18->image), 18);
    EXPECT_EQ(frameNumberOf(f19->image), 19);
    EXPECT_EQ(frameNumberOf(f81->image), 81);
    EXPECT_NEAR(f19->duration.seconds(), 62 / 60.0, 1e-3);
    int count = 3;
    while (decoder->nextFrame())
        ++count;
    EXPECT_EQ(count, 120 - 61 - 18);
}

TEST_F(VideoDecoderTest, PreferredTransformMatchesFfmpegsOwnRotation) {
    for (int degrees : {90, 270}) {
        SCOPED_TRACE(degrees);
        const QString path = makeMovie(dir.path(), QStringLiteral("rot%1.mp4").arg(degrees),
                                       {.width = 320, .height = 240, .seconds = 0.5, .rotate = degrees});
        const QString png = dir.filePath(QStringLiteral("rot%1.png").arg(degrees));
        run("ffmpeg", {"-v", "error", "-y", "-i", path, "-frames:v", "1", png}); // ffmpeg turns by default
        const QImage reference(png);
        ASSERT_FALSE(reference.isNull());
        auto decoder = openFirst(path, {.applyPreferredTransform = true});
        ASSERT_TRUE(decoder);
        const auto frame = decoder->frameAt(MediaTime::zero());
        ASSERT_TRUE(frame);
        ASSERT_EQ(frame->image.size(), reference.size());
        ASSERT_EQ(frame->image.size(), QSize(240, 320));
        for (const QRect& r :
             {QRect(0, 0, 30, 30), QRect(210, 290, 30, 30), QRect(0, 290, 30, 30), QRect(210, 0, 30, 30)}) {
            const QColor ours = averageColour(frame->image, r), theirs = averageColour(reference, r);
            EXPECT_NEAR(ours.red(), theirs.red(), 12);
            EXPECT_NEAR(ours.blue(), theirs.blue(), 12);
        }
        // Unturned, the frame keeps its coded shape and its number reads as encoded.
        auto raw = openFirst(path);
        EXPECT_EQ(raw->frameAt(MediaTime::zero())->image.size(), QSize(320, 240));
        EXPECT_EQ(frameNumberOf(raw->frameAt(MediaTime::zero())->image), 0);
    }
}

TEST_F(VideoDecoderTest, ColourMatrixAndRangeAreHonoured) {
    struct Case {
        const char* name;
        QString matrix;
        bool full;
        QString codec;
    };
    const Case cases[] = {
        {"709-tv.mp4", "bt709", false, "libx264"},
        {"601-tv.mp4", "bt470bg", false, "libx264"},
        {"709-pc.mp4", "bt709", true, "libx264"},
        {"601-pc-hevc.mp4", "bt470bg", true, "libx265"},
    };
    const QImage expected = fixtureFrame(320, 240, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto decoder = openFirst(makeMovie(
            dir.path(), c.name, {.seconds = 0.2, .codec = c.codec, .fullRange = c.full, .matrix = c.matrix}));
        ASSERT_TRUE(decoder);
        const QImage image = decoder->frameAt(MediaTime::zero())->image;
        for (const QRect& r : {QRect(5, 170, 20, 20), QRect(290, 210, 20, 20), QRect(150, 120, 20, 20)}) {
            const QColor ours = averageColour(image, r), truth = averageColour(expected, r);
            EXPECT_NEAR(ours.red(), truth.red(), 6) << r.x();
            EXPECT_NEAR(ours.green(), truth.green(), 6) << r.x();
            EXPECT_NEAR(ours.blue(), truth.blue(), 6) << r.x();
        }
    }
}

TEST_F(VideoDecoderTest, HdrIsToneMappedToSdr) {
    for (const char* hdr : {"hlg", "pq"}) {
        SCOPED_TRACE(hdr);
        auto decoder =
            openFirst(makeMovie(dir.path(), QStringLiteral("%1.mp4").arg(hdr), {.seconds = 0.2, .hdr = hdr}));
        ASSERT_TRUE(decoder);
        EXPECT_TRUE(decoder->track().color.isHDR());
        const QImage image = decoder->frameAt(MediaTime::zero())->image;
        // The code row survives (white stays bright, black stays dark) and the red corner stays red.
        EXPECT_EQ(frameNumberOf(image), 0);
        const QColor red = averageColour(image, QRect(5, 170, 20, 20));
        EXPECT_GT(red.red(), 2 * red.green());
        EXPECT_GT(red.red(), 2 * red.blue());
    }
}

// SDR content carried at HDR reference white, as a phone's HDR mode carries an ordinary scene, comes back
// as its SDR twin shows it: white stays white, yellow stays yellow, the grey ramp keeps its steps. Bars
// are compared in light, since a saturated primary's zero components come back a few levels above zero
// from any 10-bit BT.2020 round trip; the greys in code values.
TEST_F(VideoDecoderTest, SdrContentInsideHdrMatchesItsSdrTwin) {
    const int width = 320, height = 240;
    // Finely coded, so what differs is the conversion and not the encoders' loss on saturated colours.
    const QStringList fine{"-crf", "8"};
    auto sdr = openFirst(makeMovie(dir.path(), "sdr.mp4", {.seconds = 0.2, .extraArgs = fine, .bars = true}));
    ASSERT_TRUE(sdr);
    const QImage twin = sdr->frameAt(MediaTime::zero())->image;
    const auto light = [](int code) { return std::pow(code / 255.0, 2.4); };
    for (const char* hdr : {"hlg", "pq"}) {
        SCOPED_TRACE(hdr);
        auto decoder = openFirst(makeMovie(dir.path(), QStringLiteral("bars-%1.mp4").arg(hdr),
                                           {.seconds = 0.2, .hdr = hdr, .extraArgs = fine, .bars = true}));
        ASSERT_TRUE(decoder);
        const QImage image = decoder->frameAt(MediaTime::zero())->image;
        ASSERT_EQ(image.size(), twin.size());
        const auto patch = [](QPoint at) { return QRect(at - QPoint(4, 4), QSize(9, 9)); };
        for (int i = 0; i < 8; ++i) {
            SCOPED_TRACE(testing::Message() << "bar " << i);
            const QRect bar = patch(barCentre(width, height, i));
            const QColor ours = averageColour(image, bar), theirs = averageColour(twin, bar);
            EXPECT_NEAR(light(ours.red()), light(theirs.red()), 0.03);
            EXPECT_NEAR(light(ours.green()), light(theirs.green()), 0.03);
            EXPECT_NEAR(light(ours.blue()), light(theirs.blue()), 0.03);
        }
        for (int i = 0; i < 8; ++i) {
            SCOPED_TRACE(testing::Message() << "step " << i);
            const QRect step = patch(rampCentre(width, height, i));
            const QColor ours = averageColour(image, step), theirs = averageColour(twin, step);
            EXPECT_NEAR(ours.red(), theirs.red(), 10);
            EXPECT_NEAR(ours.green(), theirs.green(), 10);
            EXPECT_NEAR(ours.blue(), theirs.blue(), 10);
        }
        const QColor white = averageColour(image, patch(barCentre(width, height, 0)));
        EXPECT_GE(std::min({white.red(), white.green(), white.blue()}), 245);
    }
}

TEST_F(VideoDecoderTest, MaximumSizeKeepsTheShape) {
    auto decoder = openFirst(
        makeMovie(dir.path(), "big.mp4", {.width = 640, .height = 480, .seconds = 0.2, .rotate = 90}),
        {.applyPreferredTransform = true, .maximumSize = QSize(120, 400)});
    ASSERT_TRUE(decoder);
    EXPECT_EQ(decoder->outputSize(), QSize(120, 160));
    EXPECT_EQ(decoder->frameAt(MediaTime::zero())->image.size(), QSize(120, 160));
}

// Movies with unreferenced B pictures (x264 and x265 both make them), and every frame of each read in order:
// what any seek must show, pixel for pixel.
struct ReorderedMovie {
    const char* name;
    MovieSpec recipe;
};
const ReorderedMovie kReorderedMovies[] = {
    {"h264-bframes.mp4", {.fps = 30, .seconds = 2, .extraArgs = {"-g", "30", "-bf", "3"}}},
    {"hevc-bframes.mp4",
     {.fps = 30,
      .seconds = 2,
      .codec = "libx265",
      .extraArgs = {"-x265-params", "log-level=error:keyint=30:bframes=4"}}},
};

std::vector<QImage> everyFrameInOrder(const QString& path) {
    std::vector<QImage> frames;
    auto sequential = openFirst(path);
    while (sequential)
        if (const auto frame = sequential->nextFrame())
            frames.push_back(frame->image);
        else
            break;
    return frames;
}

QImage imageAt(VideoDecoder& decoder, int n, int fps, VideoDecoder::Seek seek = VideoDecoder::Seek::ReadOn) {
    const auto frame = decoder.frameAt(MediaTime(n, fps), seek);
    return frame ? frame->image : QImage();
}

QImage nextImage(VideoDecoder& decoder) {
    const auto frame = decoder.nextFrame();
    return frame ? frame->image : QImage();
}

// A seek decodes only the pictures the wanted frame rests on; what it shows must be the very pixels a
// decoder reading every frame in order shows, for targets all over a group of pictures and for a clip read
// at double speed.
TEST_F(VideoDecoderTest, SkippingUnreferencedPicturesChangesNoPixel) {
    for (const ReorderedMovie& c : kReorderedMovies) {
        SCOPED_TRACE(c.name);
        const QString path = makeMovie(dir.path(), c.name, c.recipe);
        const std::vector<QImage> frames = everyFrameInOrder(path);
        ASSERT_EQ(int(frames.size()), int(c.recipe.seconds * c.recipe.fps));
        for (int n : {29, 3, 17, 58, 31, 44, 8}) {
            SCOPED_TRACE(n);
            auto decoder = openFirst(path); // a fresh decoder: a seek from the key frame
            ASSERT_TRUE(decoder);
            EXPECT_EQ(imageAt(*decoder, n, c.recipe.fps), frames[size_t(n)]);
        }
        auto fast = openFirst(path);
        for (int n = 0; n < int(frames.size()); n += 2) {
            SCOPED_TRACE(n);
            EXPECT_EQ(imageAt(*fast, n, c.recipe.fps), frames[size_t(n)]);
        }
    }
}

// A seek that stops at its frame sends only what the frame rests on and drains the decoder; the frame must
// still be exact, and reading on from it (at once, after getting ready at rest, by a step, or after an
// interrupted preparation) must give the very frames that follow.
TEST_F(VideoDecoderTest, ASeekStoppingAtItsFrameIsExactAndReadsOnExactly) {
    using Seek = VideoDecoder::Seek;
    enum class Then { NextFrames, PrepareThenNext, StepForward, InterruptedThenNext, InterruptedMidwayThenNext };
    for (const ReorderedMovie& c : kReorderedMovies) {
        SCOPED_TRACE(c.name);
        const int fps = c.recipe.fps;
        const QString path = makeMovie(dir.path(), c.name, c.recipe);
        const std::vector<QImage> frames = everyFrameInOrder(path);
        const int count = int(frames.size());
        ASSERT_EQ(count, int(c.recipe.seconds * fps));
        for (int n : {0, 29, 3, 17, 31, 44, 8, 56}) {
            for (Then then : {Then::NextFrames, Then::PrepareThenNext, Then::StepForward, Then::InterruptedThenNext,
                              Then::InterruptedMidwayThenNext}) {
                SCOPED_TRACE(testing::Message() << "frame " << n << ", then " << int(then));
                auto decoder = openFirst(path);
                ASSERT_TRUE(decoder);
                const auto frame = decoder->frameAt(MediaTime(n, fps), Seek::StopAtFrame);
                ASSERT_TRUE(frame);
                EXPECT_EQ(frame->image, frames[size_t(n)]);
                EXPECT_EQ(frame->duration, MediaTime(1, fps));
                switch (then) {
                case Then::NextFrames:
                    break;
                case Then::PrepareThenNext:
                    EXPECT_TRUE(decoder->prepareToReadOn());
                    break;
                case Then::StepForward:
                    EXPECT_EQ(imageAt(*decoder, n + 1, fps, Seek::StopAtFrame), frames[size_t(n + 1)]);
                    ++n;
                    break;
                case Then::InterruptedThenNext:
                    EXPECT_FALSE(decoder->prepareToReadOn([] { return true; }));
                    EXPECT_EQ(imageAt(*decoder, n, fps, Seek::StopAtFrame), frames[size_t(n)]);
                    break;
                case Then::InterruptedMidwayThenNext:
                    decoder->prepareToReadOn([asked = 0]() mutable { return ++asked > 2; });
                    EXPECT_EQ(imageAt(*decoder, n, fps, Seek::StopAtFrame), frames[size_t(n)]);
                    break;
                }
                for (int k = n + 1; k < std::min(n + 4, count); ++k)
                    EXPECT_EQ(nextImage(*decoder), frames[size_t(k)]) << "frame " << k;
                if (then == Then::StepForward) --n;
            }
        }
        // One decoder seeking back and forth, before the start (the first frame), and past the end (the last
        // frame, a nominal frame long).
        auto decoder = openFirst(path);
        for (int n : {40, 10, 11, 50, 5, 31, 30, -2}) {
            SCOPED_TRACE(n);
            EXPECT_EQ(imageAt(*decoder, n, fps, Seek::StopAtFrame), frames[size_t(std::max(n, 0))]);
        }
        EXPECT_EQ(nextImage(*decoder), frames[1]);
        const auto last = decoder->frameAt(MediaTime(5, 1), Seek::StopAtFrame);
        ASSERT_TRUE(last);
        EXPECT_EQ(last->image, frames.back());
        EXPECT_EQ(last->duration, MediaTime(1, fps));
        EXPECT_FALSE(decoder->nextFrame());
    }
}

// Inside a gap the seek's frame lasts until the next frame after the gap, which it never decoded.
TEST_F(VideoDecoderTest, ASeekStoppingInsideAGapKnowsWhenTheNextFrameComes) {
    auto decoder =
        openFirst(makeMovie(dir.path(), "vfr.mp4", {.fps = 60, .seconds = 2, .dropFrom = 20, .dropTo = 80}));
    ASSERT_TRUE(decoder);
    const auto held = decoder->frameAt(MediaTime::fromSeconds(1.0), VideoDecoder::Seek::StopAtFrame);
    ASSERT_TRUE(held);
    EXPECT_EQ(frameNumberOf(held->image), 19);
    EXPECT_NEAR(held->duration.seconds(), 62 / 60.0, 1e-3);
    EXPECT_EQ(frameNumberOf(nextImage(*decoder)), 81);
}
