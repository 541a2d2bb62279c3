#include "Cadrion/media/FrameConverter.h"

#include "Cadrion/media/AvSupport.h"

extern "C" {
#include <libswscale/swscale.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>
#include <gtest/gtest.h>
#include <string>

using namespace brisma;

namespace {

// Blocks of one colour, 4 × 4 pixels and aligned, so chroma subsampling keeps each block's colour: a
// saturated and a pale colour of each primary, black, white and greys, which also reach the clamps.
const QRgb kColours[] = {0xff0000, 0x00ff00, 0x0000ff, 0xffffff, 0x000000, 0x808080, 0xffff00,
                         0x00ffff, 0xff00ff, 0xf0a0a0, 0xa0f0a0, 0xa0a0f0, 0x202020, 0xe0e0e0};
constexpr int kBlock = 4;

QImage colourBlocks(QSize size) {
    QImage image(size, QImage::Format_RGBA8888);
    int n = 0;
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x) {
            n = (x / kBlock + 5 * (y / kBlock)) % int(std::size(kColours));
            image.setPixel(x, y, 0xff000000u | kColours[n]);
        }
    return image;
}

// The picture as the given YUV format, encoded by swscale (the reference) with the matrix and range.
av::FramePtr encoded(const QImage& rgba, AVPixelFormat format, int swsMatrix, int avMatrix, bool full) {
    av::FramePtr frame = av::makeFrame();
    frame->format = format;
    frame->width = rgba.width();
    frame->height = rgba.height();
    frame->colorspace = AVColorSpace(avMatrix);
    frame->color_range = full ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
    if (av_frame_get_buffer(frame.get(), 0) < 0) return nullptr;
    SwsContext* sws =
        sws_getContext(rgba.width(), rgba.height(), AV_PIX_FMT_RGBA, rgba.width(), rgba.height(), format,
                       SWS_POINT | SWS_ACCURATE_RND, nullptr, nullptr, nullptr);
    if (!sws) return nullptr;
    sws_setColorspaceDetails(sws, sws_getCoefficients(SWS_CS_DEFAULT), 1, sws_getCoefficients(swsMatrix),
                             full ? 1 : 0, 0, 1 << 16, 1 << 16);
    const uint8_t* source[4] = {rgba.constBits(), nullptr, nullptr, nullptr};
    const int strides[4] = {int(rgba.bytesPerLine()), 0, 0, 0};
    sws_scale(sws, source, strides, 0, rgba.height(), frame->data, frame->linesize);
    sws_freeContext(sws);
    return frame;
}

} // namespace

// Decoded pictures at their own size take the direct conversion; every format, matrix and range must give
// back the colours swscale encoded, within the rounding of two conversions.
TEST(FrameConverterTest, PlanarYuvAtItsOwnSizeComesBackAsItsColours) {
    struct Case {
        const char* name;
        AVPixelFormat format;
        int swsMatrix;
        int avMatrix;
        bool full;
        QSize size;
    };
    const Case cases[] = {
        {"4:2:0 BT.709 limited", AV_PIX_FMT_YUV420P, SWS_CS_ITU709, AVCOL_SPC_BT709, false, {64, 48}},
        {"4:2:0 BT.601 full, odd width",
         AV_PIX_FMT_YUV420P,
         SWS_CS_ITU601,
         AVCOL_SPC_BT470BG,
         true,
         {37, 24}},
        {"4:2:2 BT.709 full", AV_PIX_FMT_YUV422P, SWS_CS_ITU709, AVCOL_SPC_BT709, true, {48, 40}},
        {"4:4:4 BT.709 limited, odd width",
         AV_PIX_FMT_YUV444P,
         SWS_CS_ITU709,
         AVCOL_SPC_BT709,
         false,
         {59, 36}},
        {"4:4:4 BT.601 limited", AV_PIX_FMT_YUV444P, SWS_CS_ITU601, AVCOL_SPC_SMPTE170M, false, {40, 40}},
        {"4:4:4 BT.2020 full", AV_PIX_FMT_YUV444P, SWS_CS_BT2020, AVCOL_SPC_BT2020_NCL, true, {32, 32}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Encoded a column wider and shown without it: swscale's chroma for a lone last column is not its
        // colour, whereas a decoder must read it as it stands.
        const QSize even((c.size.width() + 1) & ~1, c.size.height());
        const QImage original = colourBlocks(even);
        const av::FramePtr frame = encoded(original, c.format, c.swsMatrix, c.avMatrix, c.full);
        ASSERT_TRUE(frame);
        frame->width = c.size.width();
        FrameConverter converter(VideoColor{}, c.size, QTransform(), 4);
        const QImage back = converter.convert(frame.get());
        ASSERT_EQ(back.size(), c.size);
        int worst = 0;
        QPoint at;
        for (int y = 0; y < c.size.height(); ++y)
            for (int x = 0; x < c.size.width(); ++x) {
                const QRgb a = original.pixel(x, y), b = back.pixel(x, y);
                const int d = std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                                        std::abs(qBlue(a) - qBlue(b)), std::abs(255 - qAlpha(b))});
                if (d > worst) worst = d, at = QPoint(x, y);
            }
        EXPECT_LE(worst, 3) << "the colour at (" << at.x() << ", " << at.y() << ") came back " << std::hex
                            << back.pixel(at) << " instead of " << original.pixel(at);
    }
}

namespace {

// Every pixel its own colour, so a 2 × 2 chroma block mixes four.
QImage speckled(QSize size, int seed) {
    QImage image(size, QImage::Format_RGBA8888_Premultiplied);
    for (int y = 0; y < size.height(); ++y)
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y,
                           qRgb((x * 37 + y * 11 + seed) & 255, (x * 5 + y * 53 + 2 * seed) & 255,
                                (x * y + 3 * seed) & 255));
    return image;
}

av::FramePtr yuvFrame(QSize size) {
    av::FramePtr frame = av::makeFrame();
    frame->format = AV_PIX_FMT_YUV420P;
    frame->width = size.width();
    frame->height = size.height();
    if (av_frame_get_buffer(frame.get(), 64) < 0) return nullptr;
    return frame;
}

// The first row and plane where two frames differ, or an empty text.
std::string firstDifference(const AVFrame* a, const AVFrame* b) {
    for (int i = 0; i < 3; ++i) {
        const int shift = i == 0 ? 0 : 1;
        for (int y = 0; y < a->height >> shift; ++y)
            if (std::memcmp(a->data[i] + y * a->linesize[i], b->data[i] + y * b->linesize[i],
                            size_t(a->width >> shift)) != 0)
                return "plane " + std::to_string(i) + " row " + std::to_string(y);
    }
    return {};
}

} // namespace

// A frame given as a part over a still must come out as the whole picture converted, wherever the part
// lies, and a new still must replace the one converted before.
TEST(FrameConverterTest, APartOverAStillIsTheWholePictureConverted) {
    const QSize size(64, 48);
    const QImage stills[] = {speckled(size, 0), speckled(size, 90)};
    struct Case {
        const char* name;
        int still;
        QRect part;
    };
    const Case cases[] = {
        {"inside", 0, QRect(10, 6, 30, 20)},
        {"at the top-left corner", 0, QRect(0, 0, 8, 10)},
        {"at the bottom-right corner", 0, QRect(40, 30, 24, 18)},
        {"another still", 1, QRect(10, 6, 30, 20)},
        {"the whole frame", 1, QRect(QPoint(0, 0), size)},
        {"back to the first still", 0, QRect(2, 2, 60, 44)},
    };
    EncoderFrameConverter over(size, AV_PIX_FMT_YUV420P, 4), whole(size, AV_PIX_FMT_YUV420P, 4);
    const av::FramePtr got = yuvFrame(size), expected = yuvFrame(size);
    ASSERT_TRUE(got && expected);
    int seed = 200;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage part = speckled(c.part.size(), seed += 17);
        QImage pasted = stills[c.still].copy();
        for (int y = 0; y < part.height(); ++y)
            for (int x = 0; x < part.width(); ++x)
                pasted.setPixel(c.part.topLeft() + QPoint(x, y), part.pixel(x, y));
        ASSERT_TRUE(over.convertOver(stills[c.still], part, c.part.topLeft(), got.get()));
        ASSERT_TRUE(whole.convert(pasted, expected.get()));
        EXPECT_EQ(firstDifference(got.get(), expected.get()), "");
    }
}

TEST(FrameConverterTest, APartThatSplitsChromaBlocksOrLeavesTheFrameIsRefused) {
    const QSize size(64, 48);
    const QImage still = speckled(size, 0);
    EncoderFrameConverter converter(size, AV_PIX_FMT_YUV420P, 4);
    const av::FramePtr frame = yuvFrame(size);
    ASSERT_TRUE(frame);
    const struct {
        const char* name;
        QRect part;
    } cases[] = {{"odd column", QRect(3, 4, 10, 10)},    {"odd row", QRect(4, 3, 10, 10)},
                 {"odd width", QRect(4, 4, 11, 10)},     {"odd height", QRect(4, 4, 10, 9)},
                 {"past the right", QRect(60, 4, 8, 8)}, {"past the bottom", QRect(4, 44, 8, 8)}};
    for (const auto& c : cases)
        EXPECT_FALSE(converter.convertOver(still, speckled(c.part.size(), 1), c.part.topLeft(), frame.get()))
            << c.name;
    EXPECT_FALSE(converter.convertOver(speckled(QSize(62, 48), 0), speckled(QSize(8, 8), 1), QPoint(0, 0),
                                       frame.get()))
        << "a still of another size";
}

namespace {

// Weights of one axis: output position i reads `n` source pixels from about i · step + shift on, with
// uneven weights that sum to 1, less at the first and last positions (they cover part of the source).
ResampleTaps someTaps(int count, double step, double shift, int n, int size) {
    ResampleTaps taps;
    taps.n = n;
    for (int i = 0; i < count; ++i) {
        const int first = int(i * step + shift);
        double sum = 0;
        std::vector<double> w(static_cast<size_t>(n));
        for (int k = 0; k < n; ++k)
            sum += w[size_t(k)] = 1 + (i * 7 + k * 3) % 5;
        const double cover = i == 0 ? 0.4 : (i == count - 1 ? 0.7 : 1.0);
        for (int k = 0; k < n; ++k) {
            taps.index.push_back(std::clamp(first + k, 0, size - 1));
            taps.weight.push_back(float(w[size_t(k)] / sum * cover));
        }
    }
    return taps;
}

} // namespace

// Converted at the size it is drawn, a frame is its whole-size conversion weighted by the taps, each
// output pixel premultiplied by the coverage the weights sum to: the rows are converted once each and
// kept while the output rows that weigh them pass, in bands over several threads.
TEST(FrameConverterTest, AFrameConvertedAtTheSizeDrawnIsTheWholePictureWeighted) {
    struct Case {
        const char* name;
        AVPixelFormat format;
        QSize size;
        QSize drawn;
        int taps;
    };
    const Case cases[] = {
        {"4:2:0, odd width, five taps", AV_PIX_FMT_YUV420P, {181, 390}, {110, 238}, 5},
        {"4:2:2, three taps", AV_PIX_FMT_YUV422P, {120, 260}, {100, 200}, 3},
        {"4:4:4, odd width, more taps than unrolled", AV_PIX_FMT_YUV444P, {177, 301}, {40, 70}, 11},
        {"4:4:4, one output row and column", AV_PIX_FMT_YUV444P, {64, 64}, {1, 1}, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QSize even((c.size.width() + 1) & ~1, c.size.height());
        const av::FramePtr frame = encoded(speckled(even, 3), c.format, SWS_CS_ITU709, AVCOL_SPC_BT709, false);
        ASSERT_TRUE(frame);
        frame->width = c.size.width();
        FrameConverter converter(VideoColor{}, c.size, QTransform(), 4);
        const QImage whole = converter.convert(frame.get());
        ASSERT_EQ(whole.size(), c.size);

        DrawnSource drawn;
        drawn.sourceSize = c.size;
        drawn.rect = QRect(QPoint(7, 3), c.drawn);
        const double stepX = double(c.size.width() - c.taps) / std::max(1, c.drawn.width() - 1);
        const double stepY = double(c.size.height() - c.taps) / std::max(1, c.drawn.height() - 1);
        drawn.columns = someTaps(c.drawn.width(), stepX, 0.3, c.taps, c.size.width());
        drawn.rows = someTaps(c.drawn.height(), stepY, 0.6, c.taps, c.size.height());
        const QImage shrunk = converter.convertDrawn(frame.get(), drawn);
        ASSERT_EQ(shrunk.size(), c.drawn);

        int worst = 0;
        for (int j = 0; j < c.drawn.height(); ++j)
            for (int i = 0; i < c.drawn.width(); ++i) {
                double sum[4] = {0, 0, 0, 0};
                for (int k = 0; k < c.taps; ++k)
                    for (int l = 0; l < c.taps; ++l) {
                        const double w = double(drawn.rows.weight[size_t(j * c.taps + k)]) *
                                         drawn.columns.weight[size_t(i * c.taps + l)];
                        const QRgb p = whole.pixel(drawn.columns.index[size_t(i * c.taps + l)],
                                                   drawn.rows.index[size_t(j * c.taps + k)]);
                        sum[0] += w * qRed(p), sum[1] += w * qGreen(p), sum[2] += w * qBlue(p),
                            sum[3] += w * qAlpha(p);
                    }
                const uchar* got = shrunk.constScanLine(j) + 4 * i;
                for (int ch = 0; ch < 4; ++ch)
                    worst = std::max(worst, std::abs(int(got[ch]) - int(std::lround(sum[ch]))));
            }
        EXPECT_LE(worst, 1);
    }
    // Taps reaching outside the picture, or a frame of another size, are refused.
    const av::FramePtr frame = encoded(speckled({32, 32}, 1), AV_PIX_FMT_YUV444P, SWS_CS_ITU709, AVCOL_SPC_BT709, false);
    ASSERT_TRUE(frame);
    FrameConverter converter(VideoColor{}, {32, 32}, QTransform(), 2);
    DrawnSource outside;
    outside.sourceSize = {32, 32};
    outside.rect = QRect(0, 0, 4, 4);
    outside.columns = someTaps(4, 8, 0, 3, 32);
    outside.rows = someTaps(4, 8, 0, 3, 32);
    outside.columns.index.back() = 32;
    EXPECT_TRUE(converter.convertDrawn(frame.get(), outside).isNull());
    DrawnSource other = outside;
    other.columns = someTaps(4, 8, 0, 3, 32);
    other.sourceSize = {64, 32};
    EXPECT_TRUE(converter.convertDrawn(frame.get(), other).isNull());
    other.sourceSize = {32, 32};
    EXPECT_FALSE(converter.convertDrawn(frame.get(), other).isNull());
}
